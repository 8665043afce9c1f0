/*
 * Holds the RDMA debug update nodes: the workaround and skip-data-copy switch, the ACK timeout
 * mode, and a Tx ACK coalesce node that always fails. Each working Run validates its input, then
 * card_action_run gives each selected card a worker whose fill copies the wanted settings into
 * that card's context, and the callback sends them to the card over IPC.
 */
#include "commands/pipeline/debug_update_internal_rdma.h"

#include <cstdio>

#include "app/runtime/card_flags.h"
#include "app/runtime/card_ipc.h"
#include "app/runtime/card_run.h"
#include "cardmsg/jvx_pipeline_msg.h"

using Cobalt::detail::Command;

void DebugUpdateInternalRDMACommand::RegisterFlags() {
    register_card_flags(this);
    // Each of the four string flags takes the word enable or disable; an empty string means the
    // flag was not given, which Run relies on.
    Command::AddFlag(this, &workaround, "workaround",
                     {.shorthand = "w",
                      .usage = "Enable or disable the RDMA workaround(s) - \"enable\" or \"disable\"",
                      .value_name = "workaround enable|disable"});
    Command::AddFlag(this, &skip_data_copy, "skip-data-copy",
                     {.shorthand = "s",
                      .usage = "Enable or disable RDMA skip data copy for both tx (sq) and rx (rq) - \"enable\" or "
                               "\"disable\"",
                      .value_name = "rdma-skip-data-copy"});
    Command::AddFlag(this, &skip_data_copy_tx, "skip-data-copy-tx",
                     {.usage = "Enable or disable RDMA skip data copy for tx (sq) only - \"enable\" or \"disable\"",
                      .value_name = "rdma-skip-data-copy-tx"});
    Command::AddFlag(this, &skip_data_copy_rx, "skip-data-copy-rx",
                     {.usage = "Enable or disable RDMA skip data copy for rx (rq) only - \"enable\" or \"disable\"",
                      .value_name = "rdma-skip-data-copy-rx"});
}

void DebugUpdateInternalAckTimeoutModeCommand::RegisterFlags() {
    Command::AddFlag(this, &mode, "mode",
                     {.shorthand = "m",
                      .usage = "ACK timeout mode - \"fixed\" or \"adaptive\"",
                      .value_name = "ack-timeout-mode fixed|adaptive"});
}

// --card and --bdf are rdma's, which this node shares.
void DebugUpdateInternalTxAckCoalesceCommand::RegisterFlags() {
    Command::AddFlag(this, &pkt_count, "pkt-count",
                     {.usage = "Tx ACK coalesce packet count threshold", .default_value = -1});
    Command::AddFlag(this, &pkt_size, "pkt-size", {.usage = "Tx ACK coalesce packet size threshold", .default_value = -1});
    Command::AddFlag(this, &wqe_diff_count, "wqe-diff-count",
                     {.usage = "Tx ACK coalesce WQE diff count threshold", .default_value = -1});
}

// Sends, over one channel, the workaround update first and the skip-data-copy update after it; any
// step that returns error text sets status -1 and stops the rest.
void rdma_workaround_upd_cb(rdma_workaround_upd_ctxt_s& ctxt) {
    ctxt.status = 0;
    card_ipc_channel_s ch;
    ctxt.error = card_ipc_open(&ch, ctxt.card);
    // Reports whether the last call left error text, and marks the card failed when it did.
    auto failed = [&] {
        if (ctxt.error.empty()) return false;
        ctxt.status = -1;
        return true;
    };
    if (failed()) return;
    if (ctxt.workaround_given) {
        pipeline_status_rsp_s rsp{};
        ctxt.error = card_ipc_exchange(&ch, ctxt.card, k_rdma_workaround_update_msg,
                                       rdma_workaround_update_req_s{static_cast<uint8_t>(ctxt.workaround & 1)}, &rsp);
        if (failed()) return;
    }
    // If neither direction is named, only the workaround is sent and the status stays 0.
    if (!ctxt.tx_given && !ctxt.rx_given) return;
    // When both directions are named, the wanted pair is written as it is, with no read first.
    rdma_data_copy_skip_s skip{ctxt.tx, ctxt.rx};
    if (!ctxt.tx_given || !ctxt.rx_given) {
        rdma_data_copy_skip_get_rsp_s cur{};
        // Reads the card's current pair so that one direction can change alone; for example, with
        // --skip-data-copy-tx enable and the card at tx 0, rx 1, the write sends tx 1, rx 1.
        ctxt.error = card_ipc_exchange(&ch, ctxt.card, k_rdma_data_copy_skip_get_msg, pipeline_knob_get_req_s{}, &cur);
        if (failed()) return;
        // The direction not named is written back as the card holds it.
        skip = cur.skip;
        if (ctxt.tx_given) skip.tx = ctxt.tx;
        if (ctxt.rx_given) skip.rx = ctxt.rx;
    }
    pipeline_status_rsp_s rsp{};
    ctxt.error = card_ipc_exchange(&ch, ctxt.card, k_rdma_data_copy_skip_update_msg, skip, &rsp);
    // The outcome of the last exchange decides the status.
    failed();
}

// Sends the mode that fill set; the status is -1 when the request returned text.
void ack_timeout_mode_upd_cb(ack_timeout_mode_ctxt_s& ctxt) {
    pipeline_status_rsp_s rsp{};
    ctxt.error = card_ipc_request(ctxt.card, k_ack_timeout_mode_update_msg, ack_timeout_mode_update_req_s{ctxt.mode},
                                  &rsp);
    ctxt.status = ctxt.error.empty() ? 0 : -1;
}

// The card's mode replaces ctxt.mode only on success, so a failed read keeps the earlier value.
void ack_timeout_mode_get_cb(ack_timeout_mode_ctxt_s& ctxt) {
    ack_timeout_mode_get_rsp_s rsp{};
    ctxt.error = card_ipc_request(ctxt.card, k_ack_timeout_mode_get_msg, pipeline_knob_get_req_s{}, &rsp);
    ctxt.status = ctxt.error.empty() ? 0 : -1;
    if (ctxt.status == 0) ctxt.mode = rsp.mode;
}

// Any value other than the two known modes prints as unknown.
const char* ack_timeout_mode_text(uint8_t mode) {
    switch (mode) {
        case ACK_TIMEOUT_MODE_FIXED: return "fixed";
        case ACK_TIMEOUT_MODE_ADAPTIVE: return "adaptive";
        default: return "unknown";
    }
}

namespace {

// The only words the switch flags accept.
constexpr std::string_view k_switch_words[] = {"enable", "disable"};
constexpr std::string_view k_workaround_flags[] = {"workaround", "skip-data-copy", "skip-data-copy-tx",
                                                   "skip-data-copy-rx"};

// Checked after the card selection.
constexpr Cobalt::FlagRule k_rdma_rules[] = {
    Cobalt::Choice("workaround", k_switch_words, "ERROR - Invalid option for \"--workaround\", refer to help string\n"),
    Cobalt::OneRequired(k_workaround_flags,
                        "ERROR - One of \"--workaround\", \"--skip-data-copy\", \"--skip-data-copy-tx\", or "
                        "\"--skip-data-copy-rx\" is mandatory\n"),
    Cobalt::Choice("skip-data-copy", k_switch_words,
                   "ERROR - Invalid option for \"--skip-data-copy\", refer to help string\n"),
    Cobalt::Choice("skip-data-copy-tx", k_switch_words,
                   "ERROR - Invalid option for \"--skip-data-copy-tx\", refer to help string\n"),
    Cobalt::Choice("skip-data-copy-rx", k_switch_words,
                   "ERROR - Invalid option for \"--skip-data-copy-rx\", refer to help string\n"),
};

}  // namespace

// The checks fill want, and every worker's fill reads it through a reference, so the checks must
// run before any fill.
int DebugUpdateInternalRDMACommand::Run(const std::vector<std::string>& args) {
    rdma_workaround_upd_ctxt_s want;
    return card_action_run<rdma_workaround_upd_ctxt_s>(
        this, {
                  .checks = [&]() -> int32_t {
                      // A failed rule ends the run before any field of want is set.
                      if (Cobalt::detail::CheckFlags(this, k_rdma_rules) != 0) return -1;
                      want.workaround_given = !workaround.empty();
                      // Any word other than enable becomes false, but the Choice rules have
                      // already limited it to enable or disable.
                      want.workaround = workaround == "enable";
                      want.tx_given = !skip_data_copy_tx.empty();
                      want.tx = skip_data_copy_tx == "enable";
                      want.rx_given = !skip_data_copy_rx.empty();
                      want.rx = skip_data_copy_rx == "enable";
                      // Both directions at once win over either one alone.
                      if (!skip_data_copy.empty()) {
                          // For example, --skip-data-copy disable --skip-data-copy-rx enable sends
                          // tx 0 and rx 0.
                          want.tx_given = want.rx_given = 1;
                          want.tx = want.rx = skip_data_copy == "enable";
                      }
                      return 0;
                  },
                  .work = {.cb = rdma_workaround_upd_cb,
                           .timeout_s = 10,
                           .fill =
                               [&](rdma_workaround_upd_ctxt_s& c) {
                                   c.workaround_given = want.workaround_given;
                                   c.workaround = want.workaround;
                                   c.tx_given = want.tx_given;
                                   c.tx = want.tx;
                                   c.rx_given = want.rx_given;
                                   c.rx = want.rx;
                               }},
                  .result_last_failed = true,
              });
}

int DebugUpdateInternalAckTimeoutModeCommand::Run(const std::vector<std::string>& args) {
    uint8_t value = 0;
    // The mode is checked before card_action_run is called, so a missing or bad mode touches no
    // card.
    if (mode.empty()) {
        fputs("ERROR - Specify --mode (fixed|adaptive)\n", stderr);
        return -1;
    }
    if (mode == "fixed") {
        value = ACK_TIMEOUT_MODE_FIXED;
    } else if (mode == "adaptive") {
        value = ACK_TIMEOUT_MODE_ADAPTIVE;
    } else {
        // The unrecognised word is echoed back in the error.
        fprintf(stderr, "ERROR - Invalid mode \"%s\", use fixed|adaptive\n", mode.c_str());
        return -1;
    }
    return card_action_run<ack_timeout_mode_ctxt_s>(
        this, {.work = {.cb = ack_timeout_mode_upd_cb, .timeout_s = 10, .fill = [value](auto& c) { c.mode = value; }},
               .result_last_failed = true});
}

int DebugUpdateInternalTxAckCoalesceCommand::Run(const std::vector<std::string>& args) {
    // Fails with -1 before any card is selected.
    fputs("ERROR - Not supported\n", stderr);
    return -1;
}
