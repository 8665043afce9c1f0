/*
 * Reads and changes each card's ATS setting by opening the card's IPC channel and exchanging one
 * message. Run gives the get callback a 10-second limit, the JSON row builder and the text
 * printer. The update callback is for the update command, which sets ats_enable before starting
 * its workers.
 */
#include "commands/pcie/pcie_ats.h"

#include <cstdio>

#include "app/runtime/card_flags.h"
#include "app/runtime/card_run.h"
#include "cardmsg/jvx_pcie_msg.h"

using Cobalt::detail::Command;

void ShowPcieATSCommand::RegisterFlags() {
    register_card_flags(this, {.kind = CARD_FLAGS_INHERITED, .json = "Show ATS configuration status in json format"});
}


// With line_feed false, a single trailing newline is dropped from the error; an empty result means
// the channel opened.
std::string pcie_ipc_open(card_ipc_channel_s* ch, const card_s& card, bool line_feed) {
    std::string err = card_ipc_open(ch, card);
    if (!line_feed && !err.empty() && err.back() == '\n') err.pop_back();
    return err;
}

// ats_enabled is written only on a successful exchange, so a failed card keeps 0, and its status
// follows whether any error text is left.
void handle_pcie_ats_get_cb(pcie_ats_get_ctxt_s& ctxt) {
    card_ipc_channel_s ch;
    ctxt.error = pcie_ipc_open(&ch, ctxt.card, false);
    if (ctxt.error.empty()) {
        pcie_ats_get_rsp_s rsp{};
        ctxt.error = card_ipc_exchange(&ch, ctxt.card, k_pcie_ats_get_msg, pcie_ats_get_req_s{}, &rsp);
        if (ctxt.error.empty()) ctxt.ats_enabled = rsp.ats_enabled;
    }
    ctxt.status = ctxt.error.empty() ? 0 : -1;
}

void handle_pcie_ats_update_cb(pcie_ats_update_ctxt_s& ctxt) {
    card_ipc_channel_s ch;
    ctxt.error = pcie_ipc_open(&ch, ctxt.card, false);
    if (ctxt.error.empty()) {
        pcie_status_rsp_s rsp{};
        // Only the exchange's error is used; nothing in the response is read.
        ctxt.error = card_ipc_exchange(&ch, ctxt.card, k_pcie_ats_update_msg, pcie_ats_update_req_s{ctxt.ats_enable},
                                       &rsp);
    }
    ctxt.status = ctxt.error.empty() ? 0 : -1;
}

void print_card_pcie_ats_info(const pcie_ats_get_ctxt_s& ctxt) {
    printf("NIC : %s (%s) : %s\n", ctxt.card.uuid.c_str(), ctxt.card.bdf.c_str(),
           ctxt.ats_enabled ? "Enabled" : "Disabled");
}

void generate_card_pcie_ats_json_output(out_fields_s& out, const pcie_ats_get_ctxt_s& ctxt) {
    out_field(out, nullptr, "id", ctxt.card.uuid);
    // Written as the strings "true" or "false", mapping any nonzero ats_enabled to "true".
    out_field(out, nullptr, "enabled", ctxt.ats_enabled ? "true" : "false");
}

int ShowPcieATSCommand::Run(const std::vector<std::string>& args) {
    return card_view_run<pcie_ats_get_ctxt_s>(this, {
        .work = {.cb = handle_pcie_ats_get_cb, .timeout_s = 10},
        .row = generate_card_pcie_ats_json_output,
        .text = print_card_pcie_ats_info,
    });
}
