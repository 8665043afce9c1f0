#include "commands/port/debug_update_port.h"

#include "commands/cmd_not_available.h"

int DebugUpdatePortCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
