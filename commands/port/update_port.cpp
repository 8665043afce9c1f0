#include "commands/port/update_port.h"

#include "commands/cmd_not_available.h"

int UpdatePortCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
