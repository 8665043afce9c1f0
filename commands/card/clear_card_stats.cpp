/*
 * Clears packet-buffer statistics on each selected card in a forked child; the parent node clears
 * drop, summary and queue together, and each child node clears one kind.
 */
#include "commands/card/clear_card_stats.h"

#include "app/card_run.h"
#include "commands/qos/pb_stats.h"

using Cobalt::detail::Command;
using Cobalt::detail::Convert;

namespace {

// The four nodes differ only in what each card's child clears.
template <class X>
int pb_clear_run(X* cmd, uint8_t drop, uint8_t summary, uint8_t queue) {
    // Only fill and fork are given: fill copies the three flags, captured by value, into each
    // card's context, and the per-card work is k_card_pb_clear_fork.
    return card_action_run<card_pb_clear_ctxt_s>(cmd, {.work = {.fill =
                                                                    [=](auto& c) {
                                                                        c.drop = drop;
                                                                        c.summary = summary;
                                                                        c.queue = queue;
                                                                    },
                                                                .fork = k_card_pb_clear_fork}});
}

}  // namespace

void ClearCardStatisticsPBCommand::CreateChildren(std::shared_ptr<Command> node) {
    node->AddCommand(Convert<ClearCardStatisticsPBDropCommand>{}());
    node->AddCommand(Convert<ClearCardStatisticsPBSummaryCommand>{}());
    node->AddCommand(Convert<ClearCardStatisticsPBQueueCommand>{}());
}

// The parent node passes all three flags, so one run clears every kind; each child below sets only
// its own flag, e.g. summary passes 0, 1, 0.
int ClearCardStatisticsPBCommand::Run(const std::vector<std::string>& args) { return pb_clear_run(this, 1, 1, 1); }
int ClearCardStatisticsPBDropCommand::Run(const std::vector<std::string>& args) { return pb_clear_run(this, 1, 0, 0); }
int ClearCardStatisticsPBSummaryCommand::Run(const std::vector<std::string>& args) {
    return pb_clear_run(this, 0, 1, 0);
}
int ClearCardStatisticsPBQueueCommand::Run(const std::vector<std::string>& args) { return pb_clear_run(this, 0, 0, 1); }
