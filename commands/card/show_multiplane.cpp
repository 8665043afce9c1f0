#include "commands/card/show_multiplane.h"

#include "commands/cmd_not_available.h"

int ShowMultiplaneStatusCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
