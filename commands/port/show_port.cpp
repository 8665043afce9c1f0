/*
 * Implements the port view. RegisterFlags and CreateChildren set up the flags and the child views.
 * Run hands port_info_get_cb and the renderers to card_view_run, which fills a
 * port_info_get_ctxt_s for each selected card. port_info_row turns each card's records into the
 * detail text or the JSON through port_head, port_info_fields and a closing rule.
 * print_port_info_brief draws the --brief table with print_port_info_brief_row. Both renderers
 * skip every record whose status is not 0, and --brief overrides --json.
 */
#include "commands/port/show_port.h"

#include <cstdio>

#include "app/card_flags.h"
#include "app/card_run.h"
#include "app/runtime.h"
#include "commands/port/port_view.h"
#include "commands/port/port_breakout.h"
#include "commands/port/show_port_eeprom.h"
#include "commands/port/show_port_fsm.h"
#include "commands/port/show_port_internal.h"
#include "commands/port/show_port_stats.h"
#include "commands/port/show_port_temperature.h"
#include "commands/port/show_port_transceiver.h"
#include "commands/serdes/show_port_prbs.h"

using Cobalt::detail::Command;
using Cobalt::detail::Convert;

namespace {

// The brief table's header format has 16 left-aligned cells and is printed twice: names, then
// units. The rows use their own format, where one "Cfg/Oper" or "Tx/Rx" cell holds two values
// split by "/".
constexpr const char* k_brief_fmt =
    "%-40s%-10s%-12s%-7s%-10s%-10s%-10s%-6s%-7s%-7s%-10s%-12s%-18s%-12s%-20s%-10s\n";

// Any nonzero flag prints as "T", and 0 as "F".
const char* tf(uint32_t flag) { return flag ? "T" : "F"; }

// The fields of one port, each once for the detail text and the JSON: the
// detail text leaves out the codes that are 0, the JSON has every field.
void port_info_fields(out_fields_s& out, const port_info_get_ctxt_s& c, const port_info_s& rec) {
    // The buffer holds "0x" and the hex digits, e.g. ifindex 255 gives "0xff".
    const port_info_get_rsp_s& r = rec.body;
    char ifindex[16];
    snprintf(ifindex, sizeof(ifindex), "0x%x", r.ifindex);

    // Each code is read once, so the label test and the printed value use the same number.
    const uint32_t type = port_bits_get(r.cfg, PORT_CFG_TYPE);
    const uint32_t speed = port_bits_get(r.cfg, PORT_CFG_SPEED);
    const uint32_t admin = port_bits_get(r.cfg, PORT_CFG_ADMIN_STATE);
    const uint32_t fec = port_bits_get(r.cfg, PORT_CFG_FEC);
    const uint32_t pause = port_bits_get(r.cfg, PORT_CFG_PAUSE);
    const uint32_t loopback = port_info_loopback(r);
    const uint32_t lanes = port_bits_get(r.cfg, PORT_CFG_LANES);
    out_section(out, {.heading = "  Spec:\n", .key = "spec"}, [&] {
        // Only the JSON has id and name here; in text, port_head has already named the port above
        // the block.
        if (!out_is_text(out)) {
            out_field(out, nullptr, "id", port_uuid_text(c, r.ifindex));
            out_field(out, nullptr, "name", port_ifindex_to_name(r.ifindex));
        }
        out_field(out, "Ifindex", "ifindex", ifindex);
        // out_label_if gives no label when the code is 0, so the text line is dropped while the
        // JSON key stays.
        out_field(out, out_label_if(type != 0, "Type"), "port_type", port_type_to_str(type));
        out_field(out, out_label_if(speed != 0, "speed"), "port_speed", port_speed_to_str(speed));
        out_field(out, out_label_if(admin != 0, "Admin state"), "admin_state", port_state_to_str(admin));
        out_field(out, out_label_if(fec != 0, "FEC type"), "fec_type", port_fec_to_str(fec));
        out_field(out, out_label_if(pause != 0, "Pause type"), "pause_type", port_pause_to_str(pause));
        out_field(out, out_label_if(loopback != 0, "Loopback mode"), "loopback_mode", port_loopback_to_str(loopback));
        out_field(out, out_label_if(lanes != 0, "Number of lanes"), "number_of_lanes", out_val_s::num(lanes).quoted());
        out_field(out, out_label_if(r.debounce_ms != 0, "Debounce time (in ms)"), "debounce_time",
                  out_val_s::num(r.debounce_ms).quoted());
        out_field(out, out_label_if(r.mtu != 0, "MTU"), "mtu", out_val_s::num(r.mtu).quoted());
        // The pause and autoneg flags always carry a label, so they print even when disabled.
        out_field(out, "TX pause", "tx_pause", port_enabled_to_str(port_bits_get(r.cfg_flags, PORT_CFG_TX_PAUSE)));
        out_field(out, "RX pause", "rx_pause", port_enabled_to_str(port_bits_get(r.cfg_flags, PORT_CFG_RX_PAUSE)));
        out_field(out, "Auto negotiation", "auto_negotiation",
                  port_enabled_to_str(port_bits_get(r.cfg_flags, PORT_CFG_AUTONEG)));
    });

    // Operational codes come from r.oper, separate from the configured codes in r.cfg above.
    const uint32_t status = port_bits_get(r.oper, PORT_OPER_STATUS);
    const uint32_t oper_fec = port_bits_get(r.oper, PORT_OPER_FEC);
    const uint32_t cable = port_bits_get(r.oper, PORT_OPER_CABLE);
    const uint32_t oper_lanes = port_bits_get(r.oper, PORT_OPER_LANES);
    const uint32_t oper_speed = port_bits_get(r.oper, PORT_OPER_SPEED);
    out_section(out, {.heading = "  Status:\n", .key = "status"}, [&] {
        out_field(out, "Physical port", "physical_port", out_val_s::num(r.physical_port).quoted());
        out_field(out, out_label_if(status != 0, "Operational status"), "operational_status", port_state_to_str(status));
        // The down reason gets a text label only when the operational status code is 2. The JSON
        // always carries it.
        out_field(out, out_label_if(status == 2, "Port down reason"), "port_down_reason",
                  port_down_reason_to_str(port_info_down_reason(r)));
        // The FSM state is narrowed to uint8_t for the string lookup.
        out_field(out, "Link FSM state", "link_fsm_state",
                  port_link_fsm_state_to_str(static_cast<uint8_t>(port_bits_get(r.oper, PORT_OPER_FSM_STATE))));
        out_field(out, out_label_if(oper_fec != 0, "FEC type"), "fec_type", port_fec_to_str(oper_fec));
        out_field(out, out_label_if(cable != 0, "Cable type"), "cable_type", port_cable_to_str(cable));
        out_field(out, out_label_if(oper_lanes != 0, "Number of lanes"), "number_of_lanes",
                  out_val_s::num(oper_lanes).quoted());
        out_field(out, out_label_if(oper_speed != 0, "speed"), "port_speed", port_speed_to_str(oper_speed));
        out_field(out, "Auto negotiation", "auto_negotiation",
                  port_enabled_to_str(port_bits_get(r.oper, PORT_OPER_AUTONEG)));
        out_field(out, out_label_if(r.link_down_count != 0, "Number of link down events"), "number_of_link_down_events",
                  out_val_s::num(r.link_down_count).quoted());
        out_field(out, "MAC ID", "mac_id", out_val_s::num(port_bits_get(r.mac_word, PORT_MAC_ID)).quoted());
        out_field(out, "MAC channel", "mac_channel",
                  out_val_s::num(port_bits_get(r.mac_word, PORT_MAC_CHANNEL)).quoted());
        out_field(out, "MAC address", "mac_address", port_mac_str(r.mac));
        out_field(out, "Transceiver type", "transceiver_type", xcvr_kind_to_str(port_bits_get(r.xcvr, PORT_XCVR_KIND)));
        out_field(out, "Transceiver state", "transceiver_state",
                  xcvr_state_to_str(port_bits_get(r.xcvr, PORT_XCVR_STATE)));
        out_field(out, "Transceiver PID", "transceiver_pid", xcvr_type_to_str(r.xcvr_pid));
        out_field(out, out_label_if(r.temperature != 0, "Transceiver temperature (in C)"), "transceiver_temperature",
                  out_val_s::num(r.temperature).quoted());
        out_field(out, out_label_if(r.warning_temperature != 0, "Transceiver warning temperature (in C)"),
                  "transceiver_warning_temperature", out_val_s::num(r.warning_temperature).quoted());
        out_field(out, out_label_if(r.alarm_temperature != 0, "Transceiver alarm temperature (in C)"),
                  "transceiver_alarm_temperature", out_val_s::num(r.alarm_temperature).quoted());
    });
}

// The MAC-Info temporary std::string lives until the printf statement ends, so its c_str() stays
// valid. It joins MAC id, channel and operational lane count, e.g. 1, 2 and 4 give "1/2/4".
void print_port_info_brief_row(const port_info_get_ctxt_s& c, const port_info_get_rsp_s& r) {
    printf("%-40s%-10s0x%-10x%-7s%-10s%4s/%-5s%2s/%-7s%-6u%-7s%2s/%-4s%-10u%4s/%-7s%-18s%-12u%-20s%-10s\n",
           port_uuid_text(c, r.ifindex).c_str(), port_ifindex_to_name(r.ifindex).c_str(), r.ifindex,
           port_speed_to_str(port_bits_get(r.cfg, PORT_CFG_SPEED)),
           (std::to_string(port_bits_get(r.mac_word, PORT_MAC_ID)) + "/" +
            std::to_string(port_bits_get(r.mac_word, PORT_MAC_CHANNEL)) + "/" +
            std::to_string(port_bits_get(r.oper, PORT_OPER_LANES)))
               .c_str(),
           port_fec_to_str(port_bits_get(r.cfg, PORT_CFG_FEC)), port_fec_to_str(port_bits_get(r.oper, PORT_OPER_FEC)),
           tf(port_bits_get(r.cfg_flags, PORT_CFG_AUTONEG)), tf(port_bits_get(r.oper, PORT_OPER_AUTONEG)),
           static_cast<unsigned>(r.mtu), port_pause_to_str(port_bits_get(r.cfg, PORT_CFG_PAUSE)),
           tf(port_bits_get(r.cfg_flags, PORT_CFG_TX_PAUSE)), tf(port_bits_get(r.cfg_flags, PORT_CFG_RX_PAUSE)),
           static_cast<unsigned>(r.debounce_ms), port_state_to_str(port_bits_get(r.cfg, PORT_CFG_ADMIN_STATE)),
           port_state_to_str(port_bits_get(r.oper, PORT_OPER_STATUS)), xcvr_type_to_str(r.xcvr_pid),
           r.link_down_count,
           port_link_fsm_state_to_str(static_cast<uint8_t>(port_bits_get(r.oper, PORT_OPER_FSM_STATE))),
           port_loopback_to_str(port_info_loopback(r)));
}

}  // namespace

// Card selection is limited to NIC cards. The other flags are --port, --brief and --json/-j.
void ShowPortCommand::RegisterFlags() {
    register_card_flags(this, {.nic_card = true});
    register_port_uuid_flag(this);
    Command::AddFlag(this, &brief, "brief", {.usage = "Show port status in brief"});
    Command::AddFlag(this, &json, "json", {.shorthand = "j", .usage = "Show port information in json format"});
}

// Eight port views are hung under this node.
void ShowPortCommand::CreateChildren(std::shared_ptr<Command> node) {
    node->AddCommand(Convert<ShowPortStatisticsCommand>{}());
    node->AddCommand(Convert<ShowPortFSMCommand>{}());
    node->AddCommand(Convert<ShowPortEEPROMCommand>{}());
    node->AddCommand(Convert<ShowPortTemperatureCommand>{}());
    node->AddCommand(Convert<ShowPortTransceiverCommand>{}());
    node->AddCommand(Convert<ShowPortBreakoutCommand>{}());
    node->AddCommand(Convert<ShowPortInternalCommand>{}());
    node->AddCommand(Convert<ShowPortPRBSCommand>{}());
}

// A card with ports read has a head, and a blank line after them, even when
// every port answered without data.
void port_info_row(out_fields_s& out, const port_info_get_ctxt_s& c) {
    // The id is written first, so each card's JSON object carries its uuid even when no port is
    // shown.
    out_field(out, nullptr, "id", c.card.uuid);
    // The head depends only on records existing, not on any of them having status 0.
    if (!c.port_infos.empty()) out_textf(out, "NIC  : %s (%s)\n\n", c.card.uuid.c_str(), c.card.bdf.c_str());
    const out_list_s ports = out_list(out, {.key = "port"});
    for (const port_info_s& rec : c.port_infos) {
        if (rec.status != 0) continue;
        out_item(out, ports, [&] {
            port_head(out, c, rec.body.ifindex);
            port_info_fields(out, c, rec);
            // In text, each shown port's block ends with an 85-wide rule.
            if (out_is_text(out)) print_separator(85, stdout);
        });
    }
    // The blank line follows the same test as the head, so a card with no records prints nothing
    // in text.
    if (!c.port_infos.empty()) out_textf(out, "\n");
}

void print_port_info_brief(const port_info_get_ctxt_s& c) {
    // A card with no records prints nothing. One whose records all failed prints only the closing
    // blank line.
    if (c.port_infos.empty()) return;
    bool head = false;
    for (const port_info_s& rec : c.port_infos) {
        if (rec.status != 0) continue;
        // The first shown port triggers the head once: the card line, a 200-wide rule, the two
        // header rows, and another rule.
        if (!head) {
            head = true;
            printf("NIC : %s (%s)\n\n", c.card.uuid.c_str(), c.card.bdf.c_str());
            print_separator(200, stdout);
            printf(k_brief_fmt, "ID", "Name", "IfIndex", "Speed", "MAC-Info", "FEC", "AutoNeg", "MTU", "Pause",
                   "Pause", "Debounce", "State", "Transceiver", "NumLinkDown", "LinkSM", "Loopback");
            printf(k_brief_fmt, "", "", "", "", "", "Cfg/Oper", "Cfg/Oper", "", "Type", "Tx/Rx", "(msecs)",
                   "Admin/Oper", "", "", "", "");
            print_separator(200, stdout);
        }
        print_port_info_brief_row(c, rec.body);
    }
    printf("\n");
}

int ShowPortCommand::Run(const std::vector<std::string>& args) {
    // Clearing json makes --brief with --json still give the text table.
    json = json && !brief;  // --brief wins
    // Each card gets port_info_get_cb with a 30 s timeout and blank lines around errors.
    // port_info_row serves the detail text and the JSON; the text callback is set only under
    // --brief.
    return card_view_run<port_info_get_ctxt_s>(this, {
        .work = {.cb = port_info_get_cb, .timeout_s = 30},
        .errors = {.blank_before_first = true, .blank_after = true},
        .detail_fmt = "    %-40s : %s\n",
        .row = port_info_row,
        .text = brief ? print_port_info_brief : nullptr,
    });
}
