/*
 * Implements the mac view. For each port, the card runner sends PORT_MAC_INFO through
 * handle_port_mac_info_cb, which appends every reply to the context's mac_info. The runner then
 * hands that context to print_port_mac_info. The print pass reads only what the callback
 * collected, so ports appear in the order their replies were appended.
 */
#include "commands/port/show_port_internal.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "app/runtime/card_flags.h"
#include "app/runtime/card_run.h"
#include "app/runtime/runtime.h"

using Cobalt::detail::Command;

void ShowPortMacCommand::RegisterFlags() {
    register_card_flags(this, {.arg_value_names = true});
    Command::AddFlag(this, &port, "port", {.shorthand = "p", .usage = k_port_flag_usage});
}

void handle_port_mac_info_cb(port_mac_get_ctxt_s& ctxt) {
    // The ifindex argument is ignored and each reply is stored whole, so the printed block relies
    // on the reply's own fields, such as physical_port.
    port_worker_each<port_mac_info_s>(ctxt, k_port_mac_info_msg,
                                      [&](uint32_t, const port_mac_info_s& rsp) { ctxt.mac_info.push_back(rsp); });
}

void print_port_mac_info(const port_mac_get_ctxt_s& ctxt) {
    for (const port_mac_info_s& m : ctxt.mac_info) {
        printf("NIC : %s (%s)\n\n", ctxt.card.uuid.c_str(), ctxt.card.bdf.c_str());
        printf("%-25s : %u\n", "Phy port", m.physical_port);
        printf("%-25s\n", "MAC info descriptions");
        // Turns one bit of the flags byte into 0 or 1, so a set bit prints as 1 rather than as the
        // bit's own value.
        const auto flag = [&](uint8_t bit) { return (m.flags & bit) ? 1u : 0u; };
        const std::pair<const char*, uint32_t> values[] = {
            {"MAC channel", m.mac_channel},
            {"Speed", m.speed},
            {"MTU", m.mtu},
            {"Pause", m.pause},
            {"Tx pause enable", flag(PORT_MAC_FLAG_TX_PAUSE)},
            {"Rx pause enable", flag(PORT_MAC_FLAG_RX_PAUSE)},
            {"Number of lanes", m.num_lanes},
            {"FEC", m.fec},
            {"Loopback", m.loopback},
            {"Tx pad enable", flag(PORT_MAC_FLAG_TX_PAD)},
            {"Rx pad enable", flag(PORT_MAC_FLAG_RX_PAD)},
            {"Force global init", flag(PORT_MAC_FLAG_FORCE_INIT)},
        };
        for (const auto& [label, value] : values) printf("  %-23s : %u\n", label, value);
        printf("  %-23s : 0x%08X\n", "Tx lane map", m.tx_lane_map);
        printf("  %-23s : 0x%08X\n", "Rx lane map", m.rx_lane_map);
        const std::pair<const char*, uint32_t> regs[] = {
            {"MAC Tx channel mode", m.tx_ch_mode},
            {"MAC Rx channel mode", m.rx_ch_mode},
            {"MAC Tx channel config", m.tx_ch_cfg},
            {"MAC Rx channel config", m.rx_ch_cfg},
            {"MAC Tx channel status", m.tx_ch_status},
            {"MAC Rx channel status", m.rx_ch_status},
            {"MAC Tx channel interrupt status", m.tx_ch_intr_status},
            {"MAC Rx channel interrupt status", m.rx_ch_intr_status},
        };
        // Registers print as 14 zero-padded hex digits after 0x, e.g. 0x1F shows as
        // 0x0000000000001f.
        for (const auto& [label, value] : regs) printf("\n%-25s : 0x%014x\n", label, value);
        print_separator(80, stdout);
        printf("\n");
    }
}

int ShowPortMacCommand::Run(const std::vector<std::string>& args) {
    // Only .text is given and no row or JSON renderer, so this view produces text only, with blank
    // lines placed around error output.
    return card_view_run<port_mac_get_ctxt_s>(this, {
        .work = {.cb = handle_port_mac_info_cb, .timeout_s = 30},
        .errors = {.blank_before_first = true, .blank_after = true},
        .text = print_port_mac_info,
    });
}
