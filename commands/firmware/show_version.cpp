#include "commands/firmware/show_version.h"

#include "commands/cmd_not_available.h"

int ShowVersionCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
