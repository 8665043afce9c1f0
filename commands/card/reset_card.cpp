#include "commands/card/reset_card.h"

#include "commands/cmd_not_available.h"

int ResetCardCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
