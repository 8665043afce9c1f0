#include "commands/debug/debug_update_card.h"

#include "api/jvx_card.h"
#include "app/runtime/card_flags.h"
#include "app/runtime/card_run.h"
#include "sdk/include/sdk/store_write.h"
#include "sdk/platform/pal/src/ipc/boardcfg_ipc.h"

using Cobalt::detail::Command;

namespace {

// Erasing is the command's only action so far; the message names the other
// one it is meant to get.
constexpr Cobalt::FlagRule k_rules[] = {
    Cobalt::Required("erase", "ERROR - Either \"--erase\" or \"--mode\" flag is mandatory\n").Help(),
};

}  // namespace


void DebugUpdateCardHardwareConfigCommand::RegisterFlags() {
    register_card_flags(this, {.kind = CARD_FLAGS_OWN});
    Command::AddFlag(this, &erase, "erase", {.usage = "Erase configuration on the NIC"});
    Command::AddFlagRules(this, k_rules);
}

void handle_card_config_update_cb(card_config_update_ctxt_s& ctxt) {
    ctxt.status = 0;
    // The store of this card, on its own IPC function: never the one the
    // environment names for the process, nor another worker's channel.
    jvx_card_get_req_s req{ctxt.handle};
    jvx_card_get_rsp_s card;
    boardcfg_ipc_chan_s ch;
    uint32_t nparts = 0;
    if (jvx_card_get(&req, &card) != JVX_STATUS_OK || boardcfg_ipc_chan_open(&ch, card.grell_bdf.c_str()) != 0 ||
        boardcfg_ipc_chan_nparts(&ch, &nparts) != 0) {
        ctxt.status = -1;
        ctxt.error = "Failed find number of board config parts\n";
        return;
    }
    for (uint32_t part = 0; part < nparts; part++) {
        // A part is erased whole whatever signal comes; none begins once the
        // command was asked to stop, and the card's text says what is left.
        sdk::store_write_scope erasing;
        if (!erasing.begun()) {
            ctxt.status = -1;
            ctxt.error = "Board config erase interrupted, part ids " + std::to_string(part) + " to " +
                         std::to_string(nparts - 1) + " not erased\n";
            return;
        }
        if (boardcfg_ipc_chan_erase(&ch, part) != 0) {
            ctxt.status = -1;
            ctxt.error = "Failed to erase board config for part id " + std::to_string(part) + "\n";
            return;
        }
    }
}

int DebugUpdateCardHardwareConfigCommand::Run(const std::vector<std::string>& args) {
    return card_action_run<card_config_update_ctxt_s>(this, {
        .work = {.cb = handle_card_config_update_cb,
                 .timeout_s = 10,
                 .bus_scan_shared = true,
                 .interrupt = [](card_config_update_ctxt_s& c) { c.interrupted.store(true); }},
        .line = [](const card_config_update_ctxt_s& c) {
            std::string line = card_action_line(c.handle, c.status);
            if (c.interrupted.load()) line.insert(line.size() - 1, " (interrupted)");
            return line;
        },
    });
}
