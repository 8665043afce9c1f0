#include "commands/firmware/show_trovek.h"

#include "commands/cmd_not_available.h"

int ShowRVKCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
