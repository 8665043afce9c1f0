#include "commands/card/update_card.h"

#include "commands/cmd_not_available.h"

int UpdateCardCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
