#include "commands/card/clear_card.h"

#include "commands/cmd_not_available.h"

int ClearCardCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
