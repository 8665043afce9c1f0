#include "commands/card/clear_card.h"

#include "app/card_flags.h"
#include "commands/card/clear_card_coredump.h"
#include "commands/card/clear_card_flash.h"
#include "commands/card/clear_card_interrupts.h"
#include "commands/card/clear_card_oper_set.h"
#include "commands/card/clear_card_stats.h"

using Cobalt::detail::Command;
using Cobalt::detail::Convert;

void ClearCardCommand::RegisterFlags() { register_card_flags(this); }

void ClearCardCommand::CreateChildren(std::shared_ptr<Command> node) {
    node->AddCommand(Convert<ClearCardCoredumpCommand>{}());
    node->AddCommand(Convert<ClearCardInterruptsCommand>{}());
    node->AddCommand(Convert<ClearCardStatisticsCommand>{}());
    node->AddCommand(Convert<ClearCardOperSetCommand>{}());
    node->AddCommand(Convert<ClearCardFlashCommand>{}());
}

void ClearCardStatisticsCommand::CreateChildren(std::shared_ptr<Command> node) {
    node->AddCommand(Convert<ClearCardStatisticsPBCommand>{}());
}
