#include "commands/card/show_card.h"

#include "commands/cmd_not_available.h"

int ShowCardCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
