#include "commands/debug/debug_card.h"

#include "commands/cmd_not_available.h"

int DebugCardCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
