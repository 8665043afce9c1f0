/*
 * Registers the clear lif group's flags and runs clear lif statistics through card_action_run,
 * which selects the LIFs' cards; each card's worker gets the UUIDs lif_card_uuids picks from
 * lif_map for that card's UUID, within a 15-second deadline.
 */
#include "commands/rdma/clear_lif.h"

#include "app/runtime/card_flags.h"
#include "app/runtime/card_run.h"
#include "app/runtime/lif_cmd.h"
#include "commands/rdma/lif_workers.h"

using Cobalt::detail::Command;

void ClearLifCommand::RegisterFlags() {
    register_card_flags(this);
    // Registered as persistent, so the statistics command below the group inherits --lif.
    Command::AddPersistentFlag(this, &lif, "lif",
                               {.shorthand = "l",
                                .usage = "Specify lif UUIDs as comma separated list",
                                .value_name = "lif-uuid1, lif-uuid2, ..."});
}

int ClearLifStatisticsCommand::Run(const std::vector<std::string>& args) {
    return card_action_run<lif_stats_clear_ctxt_s>(this, {
        .selection = {.form = CARD_SELECT_LIFS},
        .work = {.cb = clear_lif_stats_cb,
                 .timeout_s = 15,
                 .fill = [this](lif_stats_clear_ctxt_s& c) { c.lif_uuids = lif_card_uuids(lif_map, c.card.uuid); }},
    });
}
