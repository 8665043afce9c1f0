#include "commands/card/show_card_stats.h"

#include "commands/cmd_not_available.h"

using Cobalt::detail::Command;

int ShowCardStatsCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
