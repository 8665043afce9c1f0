/*
 * Reads each card's LIF properties host-to-switch table one row per request and prints it as a
 * table. lif_properties_h2s_get_cb opens one IPC channel and asks for rows in order, appending
 * each response entry to ctxt.entries. A failed exchange or an abandoned worker sets status to -1
 * and stops the loop, keeping the rows already fetched. Run hands the callback and printer to
 * pipeline_table_deadline_run with an empty legend. pipeline_mac_text is also used by the MAC/VLAN
 * filter view.
 */
#include "commands/pipeline/show_internal_table_lif_properties_h2s.h"

#include <cstdio>

#include "app/runtime/card_flags.h"
#include "app/runtime/card_ipc.h"
#include "app/runtime/output.h"
#include "app/runtime/runtime.h"

namespace {

// Sum of the column widths below: 10+8+20+10+8+6+12+12 = 86.
constexpr int k_frame = 86;

}  // namespace

void ShowPipelineInternalTableLifPropertiesH2s::RegisterFlags() { register_card_flags(this, {.kind = CARD_FLAGS_OWN}); }

void lif_properties_h2s_get_cb(lif_properties_h2s_ctxt_s& ctxt) {
    card_ipc_channel_s ch;
    // Without a channel the callback returns at once and adds no entries.
    if (!card_ipc_open_for(&ch, ctxt)) return;
    for (uint32_t row = 0; row < LIF_PROPERTIES_H2S_TABLE_ROWS; row++) {
        // Given up on: nobody reads the table any more.
        if (card_worker_abandoned()) {
            ctxt.status = -1;
            return;
        }
        // Zero-initialized, so any field the card leaves unfilled reads as 0.
        lif_properties_h2s_rsp_s rsp{};
        ctxt.error = card_ipc_exchange(&ch, ctxt.card, k_lif_properties_h2s_table_get_msg, pipeline_table_req_s{row},
                                       &rsp);
        // Any non-empty error string is a failure; earlier rows stay in entries.
        if (!ctxt.error.empty()) {
            ctxt.status = -1;
            return;
        }
        ctxt.entries.push_back(rsp.entry);
    }
}

std::string pipeline_mac_text(const uint8_t (&mac)[6]) {
    char b[18];
    // Index 5 is printed first. For example, bytes {0x66,0x55,0x44,0x33,0x22,0x11} print as
    // 11:22:33:44:55:66. Seventeen characters plus the terminating NUL fill b[18].
    snprintf(b, sizeof(b), "%02x:%02x:%02x:%02x:%02x:%02x", mac[5], mac[4], mac[3], mac[2], mac[1], mac[0]);
    return b;
}

void lif_properties_h2s_table_print(const lif_properties_h2s_ctxt_s& ctxt) {
    table_s table{.frame = k_frame,
                  .cols = {{"Index", -10},
                           {"Valid", -8},
                           {"Station MAC", -20},
                           {"Uplink", -10},
                           {"VLAN", -8},
                           {"PCP", -6},
                           {"is_dot1ad", -12},
                           {"SpoofChkEn", -12}}};
    table_header(table);
    for (const lif_properties_h2s_entry_s& e : ctxt.entries) {
        table_row(table, {std::to_string(e.index), std::to_string(e.valid), pipeline_mac_text(e.mac),
                          std::to_string(e.uplink), std::to_string(e.vlan), std::to_string(e.pcp),
                          std::to_string(e.is_dot1ad), std::to_string(e.spoof_chk_en)});
    }
    // Closes the table with a frame line after the last row.
    print_separator(k_frame, stdout);
}

int ShowPipelineInternalTableLifPropertiesH2s::Run(const std::vector<std::string>& args) {
    return pipeline_table_deadline_run<lif_properties_h2s_ctxt_s, lif_properties_h2s_get_cb>(
        this, "", lif_properties_h2s_table_print);
}
