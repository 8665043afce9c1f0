#include "commands/card/clear_card_stats.h"

#include "commands/cmd_not_available.h"

using Cobalt::detail::Command;
using Cobalt::detail::Convert;

void ClearCardStatisticsPBCommand::CreateChildren(std::shared_ptr<Command> node) {
    node->AddCommand(Convert<ClearCardStatisticsPBDropCommand>{}());
    node->AddCommand(Convert<ClearCardStatisticsPBSummaryCommand>{}());
    node->AddCommand(Convert<ClearCardStatisticsPBQueueCommand>{}());
}

int ClearCardStatisticsPBCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
int ClearCardStatisticsPBDropCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
int ClearCardStatisticsPBSummaryCommand::Run(const std::vector<std::string>& args) {
    return cmd_not_available(talkback);
}
int ClearCardStatisticsPBQueueCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
