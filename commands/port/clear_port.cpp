#include "commands/port/clear_port.h"

#include "commands/cmd_not_available.h"

int ClearPortCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
