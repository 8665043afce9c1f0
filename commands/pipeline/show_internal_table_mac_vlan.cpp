/*
 * Shows one entry of each card's MAC/VLAN filter table, or the whole table with --all.
 * mac_vlan_filter_get_cb chooses between a paged walk that ends at MAC_VLAN_FILTER_TABLE_SIZE and
 * a single get for table_index, based on the context's all flag. Run rejects an index outside
 * 0-1023 unless --all is given. It then copies both flags into each card's context and prints each
 * card's UUID and BDF before its table.
 */
#include "commands/pipeline/show_internal_table_mac_vlan.h"

#include <algorithm>
#include <cstdio>

#include "app/runtime/card_ipc.h"
#include "app/runtime/card_run.h"
#include "app/runtime/output.h"
#include "app/runtime/runtime.h"
#include "commands/pipeline/show_internal_table_lif_properties_h2s.h"

using Cobalt::detail::Command;

// Run's range check uses the command's constant while the walk uses the message header's size, so
// the two must agree.
static_assert(k_mac_vlan_table_size == MAC_VLAN_FILTER_TABLE_SIZE);

namespace {

// The walk's last page names the table's size as its next index; one above
// it, or one that does not move on, would have the walk ask without end.
constexpr pipeline_table_desc_s k_mac_vlan_walk{.msg = k_mac_vlan_filter_table_get_all_msg,
                                                .paging = PIPELINE_PAGING_END_AT,
                                                .bound = MAC_VLAN_FILTER_TABLE_SIZE};

constexpr int k_frame = 120;

void mac_vlan_filter_one_get(mac_vlan_filter_ctxt_s& ctxt) {
    card_ipc_channel_s ch;
    if (!card_ipc_open_for(&ch, ctxt)) return;
    mac_vlan_filter_rsp_s rsp{};
    // One exchange on a fresh channel, asking for the single index.
    ctxt.error = card_ipc_exchange(&ch, ctxt.card, k_mac_vlan_filter_table_get_msg,
                                   pipeline_table_req_s{ctxt.table_index}, &rsp);
    if (!ctxt.error.empty()) {
        ctxt.status = -1;
        return;
    }
    // The card's first entry; what else its count claims stays a row of zeros.
    const size_t n = std::min<size_t>(rsp.head.count, mac_vlan_filter_rsp_s::capacity);
    // For example, a count of 0 adds nothing. A count of 3 gives the card's entry followed by two
    // default rows, because resize grows entries to 3.
    if (n == 0) return;
    ctxt.entries.push_back(rsp.entries[0]);
    ctxt.entries.resize(n, mac_vlan_filter_entry_s{});
}

}  // namespace

void ShowPipelineInternalTableMacVlan::RegisterFlags() {
    // The default of 1024 is one past the last index, so a command line with neither --table-index
    // nor --all fails the check in Run.
    Command::AddFlag(
        this, &table_index, "table-index",
        {.shorthand = "i", .usage = "0-1023", .value_name = "table-index", .default_value = k_mac_vlan_table_size});
    Command::AddFlag(this, &all, "all", {.usage = "Display all the entries of mac vlan filter table"});
}

void mac_vlan_filter_get_cb(mac_vlan_filter_ctxt_s& ctxt) {
    // The flag comes from the context, copied in by fill, not from the command.
    if (ctxt.all) {
        pipeline_table_walk(ctxt, k_mac_vlan_walk);
    } else {
        mac_vlan_filter_one_get(ctxt);
    }
}

void mac_vlan_filter_table_print(const mac_vlan_filter_ctxt_s& ctxt) {
    table_s table{.frame = k_frame,
                  .cols = {{"Index", -10},
                           {"Port/Mask", -15},
                           {"Mac Address/Mask", -50},
                           {"Vlan/Mask", -20},
                           {"LIF", -10},
                           {"Multicast LIF", -20}}};
    table_header(table);
    for (const mac_vlan_filter_entry_s& e : ctxt.entries) {
        char port[16], vlan[24];
        snprintf(port, sizeof(port), "0x%02X/0x%02X", e.port, e.port_mask);
        snprintf(vlan, sizeof(vlan), "0x%04X/0x%04X", e.vlan, e.vlan_mask);
        // The MAC address and its mask are printed as value/mask, each with its bytes reversed by
        // pipeline_mac_text.
        table_row(table, {std::to_string(e.index), port, pipeline_mac_text(e.mac) + "/" + pipeline_mac_text(e.mac_mask),
                          vlan, std::to_string(e.lif), std::to_string(e.mcast_lif)});
    }
}

int ShowPipelineInternalTableMacVlan::Run(const std::vector<std::string>& args) {
    // With --all, table_index is not checked and the walk does not use it.
    if (!all && table_index >= k_mac_vlan_table_size) {
        fputs("ERROR - Invalid range specified, please enter id between 0 to 1023\n", stderr);
        return -1;
    }
    // Errors are printed with a blank line before the first and after the last. The work callback
    // runs with a 10-second timeout.
    return card_view_run<mac_vlan_filter_ctxt_s>(this, {
        .work = {.cb = mac_vlan_filter_get_cb,
                 .timeout_s = 10,
                 .fill =
                     [this](mac_vlan_filter_ctxt_s& c) {
                         // The command's flag values are copied into the context, which is all the
                         // callback reads.
                         c.all = all;
                         c.table_index = table_index;
                     }},
        .errors = {.blank_first = true, .blank_after_errors = true},
        .text =
            [](const mac_vlan_filter_ctxt_s& c) {
                // Header line for each card, printed before that card's table.
                printf("NIC : %s (%s)\n\n", c.card.uuid.c_str(), c.card.bdf.c_str());
                mac_vlan_filter_table_print(c);
            },
    });
}
