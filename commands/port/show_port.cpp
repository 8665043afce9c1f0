#include "commands/port/show_port.h"

#include "commands/cmd_not_available.h"

int ShowPortCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
