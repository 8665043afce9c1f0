/*
 * Gives the statistics node its one child, the packet buffer statistics command.
 */
#include "commands/card/show_card_stats.h"

#include "commands/qos/show_card_pb_stats.h"

using Cobalt::detail::Command;
using Cobalt::detail::Convert;

void ShowCardStatsCommand::CreateChildren(std::shared_ptr<Command> node) {
    node->AddCommand(Convert<ShowCardPBStatsCommand>{}());
}
