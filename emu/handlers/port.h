// The emulated card's ports, shared by the handler files that answer
// per-port messages (port service, QoS service, transceiver firmware).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "cardmsg/jvx_port_msg.h"
#include "emu/emu.h"

namespace emu::port {

// The card's ports as ifindexes, in the card's order: "port_count" ports
// eth1/1, eth1/2, ... (type 1, slot 1, parent port 1..N, no breakout).
std::vector<uint32_t> ifindexes(card_state& card);
bool is_port(card_state& card, uint32_t ifindex);

// What one port reports about itself. The bit-packed words are kept as the
// port record carries them (PORT_CFG_*, PORT_OPER_*, PORT_MAC_*, PORT_XCVR_*
// of cardmsg/jvx_port_msg.h); `cardemu ctl set CARD port "N field=value ..."`
// changes them field by field.
struct port_s {
    uint32_t ifindex = 0;
    uint32_t physical_port = 0;
    uint32_t cfg = 0;
    uint32_t debounce_ms = 0;
    uint32_t mtu = 0;
    uint32_t cfg_flags = 0;
    uint32_t loopback = 0;
    uint32_t oper = 0;
    uint32_t link_down_count = 0;
    uint32_t mac_word = 0;
    uint8_t mac[6] = {};
    uint32_t xcvr = 0;
    uint32_t xcvr_pid = 0;
    uint64_t temperature = 0;
    uint64_t warning_temperature = 0;
    uint64_t alarm_temperature = 0;
    std::string fw_active;    // transceiver firmware versions
    std::string fw_inactive;
    // Counters and rates (emu/handlers/port_stats.cpp).
    uint64_t counters[PORT_MAC_STATS] = {};
    int64_t last_down_time = 0;    // seconds since the epoch
    int64_t bringup_duration = 0;  // seconds
    uint64_t tx_pps = 0, tx_bytes_ps = 0, rx_pps = 0, rx_bytes_ps = 0;
    uint64_t fec[PORT_FEC_STATS] = {};
    port_ber_s ber = {};
    bool dom_valid = true;  // the transceiver's monitoring values (emu/handlers/xcvr.cpp)
    port_mac_info_s mac_info{};                    // PORT_MAC_INFO's reply past its status word
    port_fsm_slot_s fsm[PORT_FSM_SLOTS] = {};      // PORT_FSM_GET's ring, slot by slot
};

// The counter fields of the "port" key (c<i>, f<i>, rates, BER; see
// emu/handlers/port_stats.cpp): 1 set, 0 a bad value, -1 not such a field.
int stats_field_set(port_s& p, const std::string& name, const std::string& value);
// The transceiver fields of the "port" key (ee<offset>, dom; see
// emu/handlers/xcvr.cpp), as stats_field_set.
int xcvr_field_set(card_state& card, port_s& p, const std::string& name, const std::string& value);
// The transceiver block of the port's record, from its cage and module state.
void xcvr_block_fill(card_state& card, const port_s& p, port_info_get_rsp_s& r);
// A port's counters and rates as a card that has carried traffic shows them.
void stats_default(port_s& p, uint32_t n);

// Port n (1 to port_count) of the card, created with the card's defaults on
// first use. The ports live as long as the card's state.
port_s& port_at(card_state& card, uint32_t n);
// The port with this ifindex, or null.
port_s* port_find(card_state& card, uint32_t ifindex);
// The first port behind this front-panel port, or null.
port_s* port_by_physical(card_state& card, uint32_t physical_port);

}  // namespace emu::port
