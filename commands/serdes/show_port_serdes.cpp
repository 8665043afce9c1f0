#include "commands/serdes/show_port_serdes.h"

#include "commands/cmd_not_available.h"

int ShowPortSerdesCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
