#include "commands/card/clear_card_coredump.h"

#include "commands/cmd_not_available.h"

int ClearCardCoredumpCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
