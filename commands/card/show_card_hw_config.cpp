#include "commands/card/show_card_hw_config.h"

#include "commands/cmd_not_available.h"

using Cobalt::detail::Command;

int ShowCardHardwareConfigCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
