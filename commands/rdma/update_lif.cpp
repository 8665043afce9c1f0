/*
 * Registers and runs update lif. The flags pick cards and LIFs, --rdma-mtu is required and checked
 * against a fixed set of sizes, and each selected card's worker runs update_lif_cb with that
 * card's LIF UUIDs and the MTU.
 */
#include "commands/rdma/update_lif.h"

#include <cstdio>

#include "app/runtime/card_flags.h"
#include "app/runtime/card_run.h"
#include "app/runtime/lif_cmd.h"

using Cobalt::detail::Command;

void UpdateLifCommand::RegisterFlags() {
    register_card_flags(this);
    Command::AddPersistentFlag(this, &lif, "lif",
                               {.shorthand = "l",
                                .usage = "Specify lif UUIDs as comma seprated list",
                                .value_name = "lif-uuid1, lif-uuid2, ..."});
    // The default is the out-of-range k_lif_rdma_mtu_none because 0 is a real value, and the
    // Required rule below still insists the flag be given.
    Command::AddFlag(this, &rdma_mtu, "rdma-mtu",
                     {.usage = "RDMA payload MTU (0, 1024, 2048, 4096 or 8192)",
                      .value_name = "rdma-payload-mtu",
                      .default_value = k_lif_rdma_mtu_none,
                      .hidden = true,
                      .unset = Cobalt::Unset::kDefault});
    static constexpr Cobalt::FlagRule k_rules[] = {
        Cobalt::Required("rdma-mtu", "ERROR - Failed to specify required flag \"--rdma-mtu\"\n"),
    };
    Command::AddFlagRules(this, k_rules);
}

int UpdateLifCommand::Run(const std::vector<std::string>& args) {
    // 0 passes too, and is sent as it is, though the message lists it not.
    if (rdma_mtu != 0 && rdma_mtu != 1024 && rdma_mtu != 2048 && rdma_mtu != 4096 && rdma_mtu != 8192) {
        fputs("ERROR - Invalid value specified for \"--rdma-mtu\"; must be one of 1024, 2048, 4096 or 8192 bytes\n",
              stderr);
        return -1;
    }
    return card_action_run<update_lif_ctxt_s>(this, {
        .selection = {.form = CARD_SELECT_LIFS},
        .work = {.cb = update_lif_cb,
                 .timeout_s = 15,
                 .fill =
                     [this](update_lif_ctxt_s& c) {
                         // Filled per selected card: only the --lif UUIDs that lif_map places on
                         // this card, or none, which means every LIF.
                         c.lif_uuids = lif_card_uuids(lif_map, c.card.uuid);
                         c.rdma_mtu = rdma_mtu;
                     }},
    });
}
