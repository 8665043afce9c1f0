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

constexpr const char* k_brief_fmt =
    "%-40s%-10s%-12s%-7s%-10s%-10s%-10s%-6s%-7s%-7s%-10s%-12s%-18s%-12s%-20s%-10s\n";

const char* tf(uint32_t flag) { return flag ? "T" : "F"; }

// The fields of one port, each once for the detail text and the JSON: the
// detail text leaves out the codes that are 0 (in_text false), the JSON has
// every field. In JSON mode port is the port's object.
void port_info_fields(out_fields_s& out, json_obj_s* port, const port_info_get_ctxt_s& c, const port_info_s& rec) {
    const port_info_get_rsp_s& r = rec.body;
    auto section = [&](const char* heading, const char* key) {
        if (port) {
            out.json = json_put_obj(port, key);
        } else {
            printf("%s\n", heading);
        }
    };
    auto field = [&](const char* label, const char* key, const std::string& value, bool in_text = true) {
        out_field(out, in_text ? label : nullptr, key, value);
    };
    char ifindex[16];
    snprintf(ifindex, sizeof(ifindex), "0x%x", r.ifindex);

    const uint32_t type = port_bits_get(r.cfg, PORT_CFG_TYPE);
    const uint32_t speed = port_bits_get(r.cfg, PORT_CFG_SPEED);
    const uint32_t admin = port_bits_get(r.cfg, PORT_CFG_ADMIN_STATE);
    const uint32_t fec = port_bits_get(r.cfg, PORT_CFG_FEC);
    const uint32_t pause = port_bits_get(r.cfg, PORT_CFG_PAUSE);
    const uint32_t loopback = port_info_loopback(r);
    const uint32_t lanes = port_bits_get(r.cfg, PORT_CFG_LANES);
    section("  Spec:", "spec");
    field(nullptr, "id", port_uuid_text(c, r.ifindex));
    field(nullptr, "name", port_ifindex_to_name(r.ifindex));
    field("Ifindex", "ifindex", ifindex);
    field("Type", "port_type", port_type_to_str(type), type != 0);
    field("speed", "port_speed", port_speed_to_str(speed), speed != 0);
    field("Admin state", "admin_state", port_state_to_str(admin), admin != 0);
    field("FEC type", "fec_type", port_fec_to_str(fec), fec != 0);
    field("Pause type", "pause_type", port_pause_to_str(pause), pause != 0);
    field("Loopback mode", "loopback_mode", port_loopback_to_str(loopback), loopback != 0);
    field("Number of lanes", "number_of_lanes", std::to_string(lanes), lanes != 0);
    field("Debounce time (in ms)", "debounce_time", std::to_string(r.debounce_ms), r.debounce_ms != 0);
    field("MTU", "mtu", std::to_string(r.mtu), r.mtu != 0);
    field("TX pause", "tx_pause", port_enabled_to_str(port_bits_get(r.cfg_flags, PORT_CFG_TX_PAUSE)));
    field("RX pause", "rx_pause", port_enabled_to_str(port_bits_get(r.cfg_flags, PORT_CFG_RX_PAUSE)));
    field("Auto negotiation", "auto_negotiation", port_enabled_to_str(port_bits_get(r.cfg_flags, PORT_CFG_AUTONEG)));

    const uint32_t status = port_bits_get(r.oper, PORT_OPER_STATUS);
    const uint32_t oper_fec = port_bits_get(r.oper, PORT_OPER_FEC);
    const uint32_t cable = port_bits_get(r.oper, PORT_OPER_CABLE);
    const uint32_t oper_lanes = port_bits_get(r.oper, PORT_OPER_LANES);
    const uint32_t oper_speed = port_bits_get(r.oper, PORT_OPER_SPEED);
    section("  Status:", "status");
    field("Physical port", "physical_port", std::to_string(r.physical_port));
    field("Operational status", "operational_status", port_state_to_str(status), status != 0);
    field("Port down reason", "port_down_reason", port_down_reason_to_str(port_info_down_reason(r)), status == 2);
    field("Link FSM state", "link_fsm_state",
          port_link_fsm_state_to_str(static_cast<uint8_t>(port_bits_get(r.oper, PORT_OPER_FSM_STATE))));
    field("FEC type", "fec_type", port_fec_to_str(oper_fec), oper_fec != 0);
    field("Cable type", "cable_type", port_cable_to_str(cable), cable != 0);
    field("Number of lanes", "number_of_lanes", std::to_string(oper_lanes), oper_lanes != 0);
    field("speed", "port_speed", port_speed_to_str(oper_speed), oper_speed != 0);
    field("Auto negotiation", "auto_negotiation", port_enabled_to_str(port_bits_get(r.oper, PORT_OPER_AUTONEG)));
    field("Number of link down events", "number_of_link_down_events", std::to_string(r.link_down_count),
          r.link_down_count != 0);
    field("MAC ID", "mac_id", std::to_string(port_bits_get(r.mac_word, PORT_MAC_ID)));
    field("MAC channel", "mac_channel", std::to_string(port_bits_get(r.mac_word, PORT_MAC_CHANNEL)));
    field("MAC address", "mac_address", port_mac_str(r.mac));
    field("Transceiver type", "transceiver_type", xcvr_kind_to_str(port_bits_get(r.xcvr, PORT_XCVR_KIND)));
    field("Transceiver state", "transceiver_state", xcvr_state_to_str(port_bits_get(r.xcvr, PORT_XCVR_STATE)));
    field("Transceiver PID", "transceiver_pid", xcvr_type_to_str(r.xcvr_pid));
    field("Transceiver temperature (in C)", "transceiver_temperature", std::to_string(r.temperature),
          r.temperature != 0);
    field("Transceiver warning temperature (in C)", "transceiver_warning_temperature",
          std::to_string(r.warning_temperature), r.warning_temperature != 0);
    field("Transceiver alarm temperature (in C)", "transceiver_alarm_temperature",
          std::to_string(r.alarm_temperature), r.alarm_temperature != 0);
}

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

void ShowPortCommand::RegisterFlags() {
    register_card_flags(this, {.nic_card = true});
    register_port_uuid_flag(this);
    Command::AddFlag(this, &brief, "brief", {.usage = "Show port status in brief"});
    Command::AddFlag(this, &json, "json", {.shorthand = "j", .usage = "Show port information in json format"});
}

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

void print_port_info(const port_info_get_ctxt_s& c) {
    if (c.port_infos.empty()) return;
    printf("NIC  : %s (%s)\n\n", c.card.uuid.c_str(), c.card.bdf.c_str());
    out_fields_s out{.fmt = "    %-40s : %s\n"};
    for (const port_info_s& rec : c.port_infos) {
        if (rec.status != 0) continue;
        printf("Port : %s (%s)\n", port_uuid_text(c, rec.body.ifindex).c_str(),
               port_ifindex_to_name(rec.body.ifindex).c_str());
        port_info_fields(out, nullptr, c, rec);
        print_separator(85, stdout);
    }
    printf("\n");
}

void print_port_info_brief(const port_info_get_ctxt_s& c) {
    if (c.port_infos.empty()) return;
    bool head = false;
    for (const port_info_s& rec : c.port_infos) {
        if (rec.status != 0) continue;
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

void port_info_json(out_fields_s& out, const port_info_get_ctxt_s& c) {
    port_json_card(out.json, c, c.port_infos,
                   [&](json_obj_s* port, const port_info_s& rec) { port_info_fields(out, port, c, rec); });
}

int ShowPortCommand::Run(const std::vector<std::string>& args) {
    json = json && !brief;  // --brief wins
    return card_view_run<port_info_get_ctxt_s>(this, {
        .work = {.cb = port_info_get_cb, .timeout_s = 30},
        .errors = {.blank_before_first = true, .blank_after = true},
        .row = port_info_json,
        .text = brief ? print_port_info_brief : print_port_info,
    });
}
