#include "commands/debug/debug_update_card.h"

#include "commands/cmd_not_available.h"

int DebugUpdateCardCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
