// The card's port service (endpoint 17): the port list and the port record
// of each port, the port UUID list, and the transceiver reset and loopback of
// a physical port.
//
//   cardemu ctl set 0 port_count 20    the card claims 20 ports (the replies
//                                      have room for 11)
//   cardemu ctl set 0 port "2 speed=2 admin=2 down_reason=3 fw_active=1.4.0"
//                                      fields of port 2 (eth1/2), see below
//
// Ports are numbered 1 to port_count; port n is eth1/n on front-panel port n
// until its fields say otherwise. Fields of the "port" key (numbers in C
// notation):
//
//   raw words      cfg oper mac_word xcvr (as the port record carries them)
//   configuration  type speed admin fec pause loopback_short lanes
//                  tx_pause rx_pause autoneg loopback debounce mtu
//   state          status fsm oper_fec cable oper_lanes oper_speed
//                  oper_autoneg down_reason link_downs
//   MAC            mac_id mac_channel mac (aa:bb:cc:dd:ee:ff)
//   transceiver    phy xcvr_kind xcvr_state xcvr_pid xcvr_loopback
//                  temp temp_warning temp_alarm fw_active fw_inactive
//   counters       see emu/handlers/port_stats.cpp
//   MAC record     mac_speed mac_fec mac_lanes mac_mtu mac_pause mac_loopback
//                  mac_flags tx_lane_map rx_lane_map tx_ch_mode rx_ch_mode
//                  tx_ch_cfg rx_ch_cfg tx_ch_status rx_ch_status
//                  tx_ch_intr rx_ch_intr (PORT_MAC_INFO)
//
//   cardemu ctl set 0 port_fsm "2 5 1 1700000000 5000000 24"
//                                      slot 5 of port 2's state-machine ring:
//                                      valid, seconds, nanoseconds (both
//                                      signed), state; "2 clear" empties it
//
//   cardemu ctl set 0 pf_stats 3:2:100  PF 3 queue 2 counts 100 and on:
//                                      ingress pkt_count 100, byte_count 101,
//                                      pkt_drop 102, byte_drop 103,
//                                      queue_size 104; egress pkt_count 105,
//                                      byte_count 106, queue_size 107
//   cardemu ctl set 0 pf_stats 3:2:off  PF 3 queue 2 not in use
//
// The eight uplink PFs keep per-queue FIFO counters (PF_STATS_GET), every
// queue in use and counting nothing until seeded; a reset zeroes one PF's.
//
// A transceiver loopback set over the port service shows in the record of
// every port on that front-panel port (xcvr_loopback).
//
// PORT_UPDATE writes a port's settings (bytes 8-23 of its record) as sent, so
// the record shows them afterwards.
//
//   cardemu ctl set 0 breakout_mode 0,1,0,0,0,0,0,0
//                                      the breakout mode codes of front-panel
//                                      ports 1 to 8 (PORT_BREAKOUT_MODE_UPDATE
//                                      stores one, `ctl get` reads them);
//                                      PORT_BREAKOUT_MODE_GET reports
//                                      port_count ports (1 when one is named)
#include "emu/handlers/port.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "cardmsg/jvx_flash_msg.h"
#include "cardmsg/jvx_pf_stats_msg.h"
#include "cardmsg/jvx_port_msg.h"
#include "sdk/include/sdk/sdk_ret.h"

namespace {

using emu::port::port_s;

// Ifindex of port n is this base ORed with n shifted left 16 bits, so port 2 gets 0x11020000;
// front-panel port numbers fit in those bits only up to 255.
constexpr uint32_t k_eth_slot1 = 0x11000000;  // type 1 (eth), slot 1
// Highest port number the "port", "port_fsm" and "port_count" keys accept; ports are numbered from
// 1.
constexpr uint32_t k_max_ports = 255;

// Per-physical-port transceiver state kept by the service; only resets are tracked.
struct xcvr_s {
    // Counts XCVR_RESET requests that passed the port check.
    uint32_t resets = 0;
};

// Port service state held per card via card.get. Ports are built lazily by port_in with
// port_default, so an entry exists only for numbers something has asked about.
struct port_state_s {
    std::map<uint8_t, xcvr_s> xcvrs;     // by physical port
    std::map<uint32_t, port_s> ports;    // by port number, made on first use
};

// FIFO counters of the PF_STATS_NUM_PFS uplink PFs, indexed by PF number.
struct pf_fifo_state_s {
    sdk::qos::pf_stats_s pf[PF_STATS_NUM_PFS];
    pf_fifo_state_s() {
        // Zeroes every counter before the loops mark each queue valid and number it, so an
        // unseeded queue reads as in use with all counts zero.
        memset(static_cast<void*>(pf), 0, sizeof(pf));
        for (uint32_t p = 0; p < PF_STATS_NUM_PFS; p++) {
            pf[p].pf = p;
            for (uint32_t q = 0; q < sdk::qos::PF_STATS_MAX_QUEUES; q++) {
                pf[p].ingress[q].valid = pf[p].egress[q].valid = 1;
                pf[p].ingress[q].queue = pf[p].egress[q].queue = q;
            }
        }
    }
};

// Setter of the "pf_stats" key. It writes the counters straight into the per-card FIFO state and
// stores nothing under the key, so `ctl get` keeps the empty default.
std::string seed_pf_stats(emu::card_state& card, const std::string& v) {
    unsigned pf = 0, q = 0;
    char what[24] = {};
    // %23s keeps the third field within what[] plus its terminator. PF and queue are range-checked
    // before anything is written.
    if (sscanf(v.c_str(), "%u:%u:%23s", &pf, &q, what) != 3 || pf >= PF_STATS_NUM_PFS ||
        q >= sdk::qos::PF_STATS_MAX_QUEUES) {
        return "PF:QUEUE:COUNT or PF:QUEUE:off (PF and queue 0 to 7)";
    }
    sdk::qos::pf_stats_s& s = card.get<pf_fifo_state_s>().pf[pf];
    if (!strcmp(what, "off")) {
        // "off" clears only the valid flags and leaves that queue's counters as they were.
        s.ingress[q].valid = s.egress[q].valid = 0;
        return "";
    }
    char* end = nullptr;
    errno = 0;
    const uint64_t n = strtoull(what, &end, 0);
    // strtoull accepts a leading minus and negates it, so '-' is refused here. A trailing
    // character or an out-of-range value also fails.
    if (*end || errno || what[0] == '-') return "a count of 64 bits";
    // Seeds consecutive values from n. For n = 100 ingress gets 100 to 104 and egress 105 to 107,
    // and both directions are marked valid again.
    s.ingress[q] = {1, q, n, n + 1, n + 2, n + 3, n + 4};
    s.egress[q] = {1, q, n + 5, n + 6, n + 7};
    return "";
}

// Empty default: the key has no stored text, and its setter acts on the FIFO state.
std::string default_pf_stats(const emu::card_topology&) { return ""; }

// Ports 1 and 2 exist until port_count is set.
std::string default_port_count(const emu::card_topology&) { return "2"; }

// Parses an unsigned number in C notation, since base 0 takes 0x hex and a leading-zero octal, so
// "010" gives 8. It returns false on empty text, trailing characters, overflow, a minus sign or a
// value above max, and leaves *out untouched on failure.
bool parse_u64(const std::string& v, uint64_t max, uint64_t* out) {
    char* end = nullptr;
    errno = 0;
    unsigned long long n = strtoull(v.c_str(), &end, 0);
    if (v.empty() || *end || errno || v[0] == '-' || n > max) return false;
    *out = n;
    return true;
}

// Only validates; it returns an error text or "" and stores nothing itself.
std::string set_port_count(emu::card_state&, const std::string& v) {
    uint64_t n;
    return parse_u64(v, k_max_ports, &n) ? "" : "a number from 0 to 255";
}

// card.num parses the stored text on every call, so callers that loop over ports read it once
// first.
uint32_t port_count(const emu::card_state& card) { return static_cast<uint32_t>(card.num("port_count")); }

// The card's FRU MAC ("mac" key), which leads its port UUIDs.
void fru_mac(const emu::card_state& card, uint8_t out[6]) {
    memset(out, 0, 6);
    emu::parse_mac(card.str("mac"), out);
}

// A port as a card brings it up: a 200G RS-FEC link over a CMIS module.
port_s port_default(const emu::card_state& card, uint32_t n) {
    // Port n also sits on front-panel port n, with MAC id n - 1 kept to 6 bits.
    port_s p;
    p.ifindex = k_eth_slot1 | (n << 16);
    p.physical_port = n;
    p.cfg = port_bits_set(p.cfg, PORT_CFG_TYPE, 1);
    p.cfg = port_bits_set(p.cfg, PORT_CFG_SPEED, 7);
    p.cfg = port_bits_set(p.cfg, PORT_CFG_ADMIN_STATE, 1);
    p.cfg = port_bits_set(p.cfg, PORT_CFG_FEC, 2);
    p.cfg = port_bits_set(p.cfg, PORT_CFG_PAUSE, 1);
    p.cfg = port_bits_set(p.cfg, PORT_CFG_LANES, 4);
    p.mtu = 9216;
    // Pause flags go in cfg_flags, apart from the pause field of cfg.
    p.cfg_flags = port_bits_set(port_bits_set(0, PORT_CFG_TX_PAUSE, 1), PORT_CFG_RX_PAUSE, 1);
    p.oper = port_bits_set(p.oper, PORT_OPER_STATUS, 1);
    p.oper = port_bits_set(p.oper, PORT_OPER_FSM_STATE, 24);
    p.oper = port_bits_set(p.oper, PORT_OPER_FEC, 2);
    p.oper = port_bits_set(p.oper, PORT_OPER_CABLE, 2);
    p.oper = port_bits_set(p.oper, PORT_OPER_LANES, 4);
    p.oper = port_bits_set(p.oper, PORT_OPER_SPEED, 7);
    p.link_down_count = 1;
    // With 64 or more ports, the 6-bit mask makes MAC ids repeat, so port 65 gets id 0 like port
    // 1.
    p.mac_word = port_bits_set(0, PORT_MAC_ID, (n - 1) & 0x3f);
    fru_mac(card, p.mac);
    // The last MAC byte is the FRU MAC's plus 0x10 plus n, wrapping mod 256. With FRU byte 0x00,
    // port 2 gets 0x12.
    p.mac[5] = static_cast<uint8_t>(p.mac[5] + 0x10 + n);
    p.xcvr = port_bits_set(port_bits_set(0, PORT_XCVR_KIND, 4), PORT_XCVR_STATE, 10);
    p.xcvr_pid = 75;  // QSFP-200G-FR4
    // Default temperature rises with the port number: port 2 reads 43, below the warning of 70 and
    // the alarm of 75.
    p.temperature = 41 + n;
    p.warning_temperature = 70;
    p.alarm_temperature = 75;
    // Firmware texts carry the port number, so port 2 reports active 2.1.2 and inactive 2.0.2.
    p.fw_active = "2.1." + std::to_string(n);
    p.fw_inactive = "2.0." + std::to_string(n);
    // Counter defaults come from the port statistics code; the MAC record below mirrors the cfg
    // values (200000 speed, 4 lanes, FEC 2, MTU 9216).
    emu::port::stats_default(p, n);
    port_mac_info_s& m = p.mac_info;
    m.physical_port = n;
    m.mac_channel = 0;
    m.speed = 200000;
    m.num_lanes = 4;
    m.fec = 2;
    m.mtu = 9216;
    m.tx_lane_map = m.rx_lane_map = 0xf;
    m.pause = 1;
    m.flags = PORT_MAC_FLAG_TX_PAD | PORT_MAC_FLAG_TX_PAUSE | PORT_MAC_FLAG_RX_PAUSE;
    m.tx_ch_mode = m.rx_ch_mode = 0x3;
    m.tx_ch_cfg = m.rx_ch_cfg = 0x2400;
    m.tx_ch_status = m.rx_ch_status = 0x1;
    // A link that came up: reset, then waiting for the module, then up.
    const uint8_t states[] = {0, 10, 24};
    // Fills slots 0 to 2 one second apart, starting at 1800000000 s, and leaves the other slots of
    // the ring empty.
    for (size_t i = 0; i < sizeof(states); i++) {
        p.fsm[i].valid = 1;
        p.fsm[i].seconds = 1800000000 + static_cast<int64_t>(i);
        p.fsm[i].nanoseconds = 250000000;
        p.fsm[i].state = states[i];
    }
    return p;
}

// --- the "port" key ---

using field_set_fn = std::function<bool(port_s&, const std::string&)>;

// Setter for a bit field inside one word of port_s. The value may use at most f.bits bits, so a
// 3-bit field accepts 0 to 7, and port_bits_set changes only those bits.
field_set_fn bits_field(uint32_t port_s::*word, port_bits_s f) {
    return [word, f](port_s& p, const std::string& v) {
        uint64_t n;
        // Passing this check makes the cast to 32 bits lossless.
        if (!parse_u64(v, (1u << f.bits) - 1, &n)) return false;
        p.*word = port_bits_set(p.*word, f, static_cast<uint32_t>(n));
        return true;
    };
}

// Setter for a whole member; max is the width the port record carries, not necessarily the width
// of T.
template <class T>
field_set_fn num_field(T port_s::*member, uint64_t max) {
    return [member, max](port_s& p, const std::string& v) {
        uint64_t n;
        if (!parse_u64(v, max, &n)) return false;
        p.*member = static_cast<T>(n);
        return true;
    };
}

// A field of the PORT_MAC_INFO record.
template <class T>
field_set_fn mac_field(T port_mac_info_s::*member) {
    // Setter for a PORT_MAC_INFO member, bounded by that member's own type.
    return [member](port_s& p, const std::string& v) {
        uint64_t n;
        // ~T{0} cast back to T is the all-ones value of T, e.g. 65535 for a 16-bit member; the
        // cast matters because small types promote to int.
        if (!parse_u64(v, static_cast<T>(~T{0}), &n)) return false;
        p.mac_info.*member = static_cast<T>(n);
        return true;
    };
}

// Firmware texts longer than XCVR_VERSION_TEXT characters are refused rather than cut.
field_set_fn text_field(std::string port_s::*member) {
    return [member](port_s& p, const std::string& v) {
        if (v.size() > XCVR_VERSION_TEXT) return false;
        p.*member = v;
        return true;
    };
}

// Built once, on first call. Raw words ("cfg", "oper", ...) and their named bit fields write the
// same member, so within one "port" value a later word overrides an earlier one.
const std::map<std::string, field_set_fn>& port_fields() {
    static const std::map<std::string, field_set_fn> fields = {
        {"cfg", num_field(&port_s::cfg, UINT32_MAX)},
        {"oper", num_field(&port_s::oper, UINT32_MAX)},
        {"mac_word", num_field(&port_s::mac_word, UINT16_MAX)},
        {"xcvr", num_field(&port_s::xcvr, UINT8_MAX)},
        {"type", bits_field(&port_s::cfg, PORT_CFG_TYPE)},
        {"speed", bits_field(&port_s::cfg, PORT_CFG_SPEED)},
        {"admin", bits_field(&port_s::cfg, PORT_CFG_ADMIN_STATE)},
        {"fec", bits_field(&port_s::cfg, PORT_CFG_FEC)},
        {"pause", bits_field(&port_s::cfg, PORT_CFG_PAUSE)},
        {"loopback_short", bits_field(&port_s::cfg, PORT_CFG_LOOPBACK)},
        {"lanes", bits_field(&port_s::cfg, PORT_CFG_LANES)},
        {"tx_pause", bits_field(&port_s::cfg_flags, PORT_CFG_TX_PAUSE)},
        {"rx_pause", bits_field(&port_s::cfg_flags, PORT_CFG_RX_PAUSE)},
        {"autoneg", bits_field(&port_s::cfg_flags, PORT_CFG_AUTONEG)},
        {"loopback", num_field(&port_s::loopback, UINT8_MAX)},
        {"debounce", num_field(&port_s::debounce_ms, UINT16_MAX)},
        {"mtu", num_field(&port_s::mtu, UINT16_MAX)},
        {"status", bits_field(&port_s::oper, PORT_OPER_STATUS)},
        {"fsm", bits_field(&port_s::oper, PORT_OPER_FSM_STATE)},
        {"oper_fec", bits_field(&port_s::oper, PORT_OPER_FEC)},
        {"cable", bits_field(&port_s::oper, PORT_OPER_CABLE)},
        {"oper_lanes", bits_field(&port_s::oper, PORT_OPER_LANES)},
        {"oper_speed", bits_field(&port_s::oper, PORT_OPER_SPEED)},
        {"oper_autoneg", bits_field(&port_s::oper, PORT_OPER_AUTONEG)},
        {"down_reason", bits_field(&port_s::oper, PORT_OPER_DOWN_REASON)},
        {"link_downs", num_field(&port_s::link_down_count, UINT32_MAX)},
        {"mac_id", bits_field(&port_s::mac_word, PORT_MAC_ID)},
        {"mac_channel", bits_field(&port_s::mac_word, PORT_MAC_CHANNEL)},
        {"xcvr_loopback", bits_field(&port_s::mac_word, PORT_MAC_XCVR_LOOPBACK)},
        {"mac", [](port_s& p, const std::string& v) { return emu::parse_mac(v, p.mac); }},
        {"phy", num_field(&port_s::physical_port, UINT32_MAX)},
        {"xcvr_kind", bits_field(&port_s::xcvr, PORT_XCVR_KIND)},
        {"xcvr_state", bits_field(&port_s::xcvr, PORT_XCVR_STATE)},
        {"xcvr_pid", num_field(&port_s::xcvr_pid, UINT8_MAX)},
        {"temp", num_field(&port_s::temperature, UINT64_MAX)},
        {"temp_warning", num_field(&port_s::warning_temperature, UINT64_MAX)},
        {"temp_alarm", num_field(&port_s::alarm_temperature, UINT64_MAX)},
        {"fw_active", text_field(&port_s::fw_active)},
        {"fw_inactive", text_field(&port_s::fw_inactive)},
        {"mac_speed", mac_field(&port_mac_info_s::speed)},
        {"mac_fec", mac_field(&port_mac_info_s::fec)},
        {"mac_lanes", mac_field(&port_mac_info_s::num_lanes)},
        {"mac_mtu", mac_field(&port_mac_info_s::mtu)},
        {"mac_pause", mac_field(&port_mac_info_s::pause)},
        {"mac_loopback", mac_field(&port_mac_info_s::loopback)},
        {"mac_flags", mac_field(&port_mac_info_s::flags)},
        {"tx_lane_map", mac_field(&port_mac_info_s::tx_lane_map)},
        {"rx_lane_map", mac_field(&port_mac_info_s::rx_lane_map)},
        {"tx_ch_mode", mac_field(&port_mac_info_s::tx_ch_mode)},
        {"rx_ch_mode", mac_field(&port_mac_info_s::rx_ch_mode)},
        {"tx_ch_cfg", mac_field(&port_mac_info_s::tx_ch_cfg)},
        {"rx_ch_cfg", mac_field(&port_mac_info_s::rx_ch_cfg)},
        {"tx_ch_status", mac_field(&port_mac_info_s::tx_ch_status)},
        {"rx_ch_status", mac_field(&port_mac_info_s::rx_ch_status)},
        {"tx_ch_intr", mac_field(&port_mac_info_s::tx_ch_intr_status)},
        {"rx_ch_intr", mac_field(&port_mac_info_s::rx_ch_intr_status)},
    };
    return fields;
}

// Default of the write-only keys "port" and "port_fsm"; their effect lives in the port table, not
// in stored text.
std::string none(const emu::card_topology&) { return ""; }

// "N field=value ...": all fields are checked before any is applied.
std::string set_port(emu::card_state& card, const std::string& v) {
    std::istringstream in(v);
    std::string word;
    uint64_t n;
    // Port 0 is refused. Numbers above port_count are accepted and stored, yet lookups by ifindex
    // scan only 1 to port_count.
    if (!(in >> word) || !parse_u64(word, k_max_ports, &n) || n == 0) {
        return "\"N field=value ...\" with a port number N from 1 to 255";
    }
    // Works on a copy, and the table entry is replaced only after every field has applied, so a
    // bad field leaves the port unchanged.
    port_s p = emu::port::port_at(card, static_cast<uint32_t>(n));
    while (in >> word) {
        const size_t eq = word.find('=');
        if (eq == std::string::npos) return "unknown port field " + word;
        auto it = port_fields().find(word.substr(0, eq));
        const std::string name = word.substr(0, eq), value = word.substr(eq + 1);
        // Fields are tried in this order: the table above, then counters, then transceiver fields.
        // The bool from the table becomes 1 or 0, and only a negative result from the other two
        // means an unknown name.
        int set = it != port_fields().end() ? it->second(p, value) : emu::port::stats_field_set(p, name, value);
        if (set < 0) set = emu::port::xcvr_field_set(card, p, name, value);
        if (set < 0) return "unknown port field " + word;
        if (set == 0) return "bad value for port field " + word;
    }
    // port_at again, since the copy was taken by value; the earlier call has already created the
    // entry.
    emu::port::port_at(card, static_cast<uint32_t>(n)) = p;
    return "";
}

// Signed counterpart of parse_u64 for the fsm timestamps: a minus sign is allowed, and empty text,
// trailing characters and overflow fail.
bool parse_i64(const std::string& v, int64_t* out) {
    char* end = nullptr;
    errno = 0;
    long long n = strtoll(v.c_str(), &end, 0);
    if (v.empty() || *end || errno) return false;
    *out = n;
    return true;
}

// "P S valid seconds nanoseconds state", or "P clear".
std::string set_port_fsm(emu::card_state& card, const std::string& v) {
    const char* usage = "\"P S valid seconds nanoseconds state\" (slot S 0 to 15) or \"P clear\"";
    std::istringstream in(v);
    std::string w[6];
    int got = 0;
    while (got < 6 && in >> w[got]) got++;
    uint64_t n, slot, valid, state;
    // The port entry is looked up (and made, if new) before the remaining words are checked.
    if (got < 2 || !parse_u64(w[0], k_max_ports, &n) || n == 0) return usage;
    port_s& p = emu::port::port_at(card, static_cast<uint32_t>(n));
    // "clear" must be the only word after the port number; "2 clear x" falls through to the
    // six-word form and fails.
    if (got == 2 && w[1] == "clear") {
        memset(p.fsm, 0, sizeof(p.fsm));
        return "";
    }
    int64_t sec, nsec;
    // Slot is bounded by PORT_FSM_SLOTS - 1, valid and state fit a byte, and seconds and
    // nanoseconds may be negative.
    if (got != 6 || !parse_u64(w[1], PORT_FSM_SLOTS - 1, &slot) || !parse_u64(w[2], UINT8_MAX, &valid) ||
        !parse_i64(w[3], &sec) || !parse_i64(w[4], &nsec) || !parse_u64(w[5], UINT8_MAX, &state)) {
        return usage;
    }
    // Resets the whole slot first, so no bits of an earlier entry survive in members this key
    // doesn't set.
    p.fsm[slot] = port_fsm_slot_s{};
    p.fsm[slot].valid = static_cast<uint8_t>(valid);
    p.fsm[slot].seconds = sec;
    p.fsm[slot].nanoseconds = nsec;
    p.fsm[slot].state = static_cast<uint8_t>(state);
    return "";
}

// --- handlers ---

bool physical_port_ok(const emu::card_state& card, uint8_t port) { return port >= 1 && port <= port_count(card); }

// count reports every port up to port_count, even past PORT_IFINDEX_GET_MAX_PORTS; only that many
// ifindexes fit, so 20 ports give count 20 with 11 filled.
void port_ifindex_get(emu::card_state& card, const emu::request&, emu::reply& rsp) {
    port_ifindex_get_rsp_s r{};
    // ifindexes builds default entries for ports not yet made.
    const std::vector<uint32_t> ports = emu::port::ifindexes(card);
    r.count = static_cast<uint32_t>(ports.size());
    for (size_t i = 0; i < ports.size() && i < PORT_IFINDEX_GET_MAX_PORTS; i++) r.ifindexes[i] = ports[i];
    rsp.set(r);
}

void port_info_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const auto q = req.as<port_info_get_req_s>();
    port_info_get_rsp_s r;
    // Zeroing the reply first means an unknown ifindex returns only its status, and fields this
    // handler doesn't set go out as zero.
    memset(&r, 0, sizeof(r));
    const port_s* p = emu::port::port_find(card, q.ifindex);
    if (!p) {
        r.status = sdk::SDK_RET_ENTRY_NOT_FOUND;
        rsp.set(r);
        return;
    }
    r.ifindex = p->ifindex;
    r.cfg = p->cfg;
    // These fields are narrowed to the reply's widths; the "port" key bounds debounce, mtu,
    // mac_word, xcvr and xcvr_pid to the same widths.
    r.debounce_ms = static_cast<uint16_t>(p->debounce_ms);
    r.mtu = static_cast<uint16_t>(p->mtu);
    r.cfg_flags = static_cast<uint8_t>(p->cfg_flags);
    r.loopback = static_cast<uint8_t>(p->loopback);
    r.physical_port = p->physical_port;
    r.oper = p->oper;
    r.link_down_count = p->link_down_count;
    r.mac_word = static_cast<uint16_t>(p->mac_word);
    memcpy(r.mac, p->mac, sizeof(r.mac));
    r.xcvr = static_cast<uint8_t>(p->xcvr);
    r.xcvr_pid = static_cast<uint8_t>(p->xcvr_pid);
    r.temperature = p->temperature;
    r.warning_temperature = p->warning_temperature;
    r.alarm_temperature = p->alarm_temperature;
    // The transceiver part of the reply is filled by the transceiver code from the card and this
    // port.
    emu::port::xcvr_block_fill(card, *p, r);
    rsp.set(r);
}

// The replies of one port's own records; an unknown ifindex gets status 4.
template <class Rsp, class Fill>
void port_record_get(emu::card_state& card, const emu::request& req, emu::reply& rsp, Fill fill) {
    // These requests carry just the ifindex as their first 32 bits.
    const uint32_t ifindex = req.as<uint32_t>();
    Rsp r;
    memset(&r, 0, sizeof(r));
    const port_s* p = emu::port::port_find(card, ifindex);
    if (p) {
        fill(*p, r);
    } else {
        r.status = sdk::SDK_RET_ENTRY_NOT_FOUND;
    }
    rsp.set(r);
}

void port_temperature_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    port_record_get<port_temperature_get_rsp_s>(card, req, rsp, [](const port_s& p, port_temperature_get_rsp_s& r) {
        r.ifindex = p.ifindex;
        r.temperature = p.temperature;
        r.warning = p.warning_temperature;
        r.alarm = p.alarm_temperature;
    });
}

void port_mac_info(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    port_record_get<port_mac_info_s>(card, req, rsp, [](const port_s& p, port_mac_info_s& r) {
        // Copies the stored MAC record whole, then overrides its status so a stored value can't
        // leak into it.
        r = p.mac_info;
        r.status = sdk::SDK_RET_OK;
    });
}

void port_fsm_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    port_record_get<port_fsm_get_rsp_s>(card, req, rsp,
                                        [](const port_s& p, port_fsm_get_rsp_s& r) { memcpy(r.slots, p.fsm, sizeof(r.slots)); });
}

// Each port's UUID is 16 bytes: the FRU MAC, four bytes of 0x42, two zeros, then the ifindex most
// significant byte first.
void port_uuid_get(emu::card_state& card, const emu::request&, emu::reply& rsp) {
    port_uuid_get_rsp_s r{};
    // As for ifindexes, count may exceed the PORT_UUID_GET_MAX_PORTS entries filled.
    const std::vector<uint32_t> ports = emu::port::ifindexes(card);
    r.count = static_cast<uint32_t>(ports.size());
    uint8_t mac[6];
    fru_mac(card, mac);
    for (size_t i = 0; i < ports.size() && i < PORT_UUID_GET_MAX_PORTS; i++) {
        uint8_t* u = r.uuids[i];
        memcpy(u, mac, 6);
        u[6] = u[7] = u[8] = u[9] = 0x42;
        u[10] = u[11] = 0;
        // Byte b takes bits 31-8b down to 24-8b, so ifindex 0x11020000 ends the UUID with 11 02 00
        // 00.
        for (int b = 0; b < 4; b++) u[12 + b] = static_cast<uint8_t>(ports[i] >> (24 - 8 * b));
    }
    rsp.set(r);
}

void xcvr_reset(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    auto r = req.as<port_xcvr_reset_req_s>();
    // Physical ports run from 1 to port_count; 0 and numbers past the count get INVALID_ARG and
    // nothing is counted.
    if (!physical_port_ok(card, r.physical_port)) {
        rsp.set(port_status_rsp_s{sdk::SDK_RET_INVALID_ARG});
        return;
    }
    // Indexing the map creates the counter at zero for a port's first reset.
    card.get<port_state_s>().xcvrs[r.physical_port].resets++;
    rsp.set(port_status_rsp_s{sdk::SDK_RET_OK});
}

void xcvr_loopback_update(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    auto r = req.as<port_xcvr_loopback_mode_update_req_s>();
    // Accepts NONE or any mode in the HOST_INPUT to MEDIA_OUTPUT range; the mode is checked before
    // any port changes.
    const bool mode_ok = r.mode == PORT_XCVR_LOOPBACK_NONE ||
                         (r.mode >= PORT_XCVR_LOOPBACK_HOST_INPUT && r.mode <= PORT_XCVR_LOOPBACK_MEDIA_OUTPUT);
    if (!physical_port_ok(card, r.physical_port) || !mode_ok) {
        rsp.set(port_status_rsp_s{sdk::SDK_RET_INVALID_ARG});
        return;
    }
    const uint32_t count = port_count(card);
    // Scans every port number up to the count, creating defaults as it goes. All ports whose
    // physical_port matches get the mode, covering breakout ports that share a front-panel port.
    for (uint32_t n = 1; n <= count; n++) {
        port_s& p = emu::port::port_at(card, n);
        if (p.physical_port == r.physical_port) p.mac_word = port_bits_set(p.mac_word, PORT_MAC_XCVR_LOOPBACK, r.mode);
    }
    rsp.set(port_status_rsp_s{sdk::SDK_RET_OK});
}

// Only the five settings fields change; oper state, MAC and transceiver fields of the record stay
// as they were.
void port_update(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const auto settings = req.as<port_settings_s>();
    // The request's ifindex must belong to a port numbered 1 to port_count.
    port_s* p = emu::port::port_find(card, settings.ifindex);
    if (!p) {
        rsp.set(port_status_rsp_s{sdk::SDK_RET_ENTRY_NOT_FOUND});
        return;
    }
    p->cfg = settings.cfg;
    p->debounce_ms = settings.debounce_ms;
    p->mtu = settings.mtu;
    p->cfg_flags = settings.cfg_flags;
    p->loopback = settings.loopback;
    rsp.set(port_status_rsp_s{sdk::SDK_RET_OK});
}

void pf_stats_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const auto r = req.as<pf_stats_get_req_s>();
    pf_stats_get_rsp_s out{};
    // PF numbers are 0 to PF_STATS_NUM_PFS - 1; anything larger gets INVALID_ARG and zeroed stats.
    if (r.pf >= PF_STATS_NUM_PFS) {
        out.status = sdk::SDK_RET_INVALID_ARG;
        rsp.set(out);
        return;
    }
    sdk::qos::pf_stats_s& s = card.get<pf_fifo_state_s>().pf[r.pf];
    // A reset zeroes the counters of all queues of this PF but keeps each queue's valid flag and
    // number. The reply then carries zeroed stats, not the values before the reset.
    if (r.reset) {
        for (uint32_t q = 0; q < sdk::qos::PF_STATS_MAX_QUEUES; q++) {
            s.ingress[q] = {s.ingress[q].valid, q, 0, 0, 0, 0, 0};
            s.egress[q] = {s.egress[q].valid, q, 0, 0, 0};
        }
    } else {
        out.stats = s;
    }
    out.status = sdk::SDK_RET_OK;
    rsp.set(out);
}

// --- breakout modes ---

using breakout_modes_t = std::array<uint8_t, PORT_BREAKOUT_MAX_PORTS>;  // [p - 1]: front-panel port p

// All eight front-panel ports start at code 0.
std::string default_breakout_mode(const emu::card_topology&) { return "0,0,0,0,0,0,0,0"; }

// Reads comma-separated codes into *modes in order. It fails on a ninth code, a code above 255 or
// fewer than eight codes, leaving earlier entries already written.
bool breakout_modes_parse(const std::string& v, breakout_modes_t* modes) {
    std::istringstream in(v);
    std::string word;
    size_t n = 0;
    while (std::getline(in, word, ',')) {
        uint64_t code;
        if (n == modes->size() || !parse_u64(word, UINT8_MAX, &code)) return false;
        (*modes)[n++] = static_cast<uint8_t>(code);
    }
    return n == modes->size();
}

std::string set_breakout_mode(emu::card_state&, const std::string& v) {
    breakout_modes_t modes;
    // Only validates that the text holds exactly eight codes; it stores nothing itself.
    return breakout_modes_parse(v, &modes) ? "" : "8 comma-separated mode codes (0 to 255), front-panel ports 1 to 8";
}

breakout_modes_t breakout_modes(const emu::card_state& card) {
    // Zero-initialised, so if the stored text fails to parse, the codes read before the failure
    // are kept and the rest stay 0.
    breakout_modes_t modes{};
    breakout_modes_parse(card.str("breakout_mode"), &modes);
    return modes;
}

void breakout_mode_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const auto q = req.as<port_breakout_mode_get_req_s>();
    port_breakout_mode_get_rsp_s r{};
    const breakout_modes_t modes = breakout_modes(card);
    // physical_port 0 asks for all ports; 1 to PORT_BREAKOUT_MAX_PORTS names one, and anything
    // higher gets INVALID_ARG.
    if (q.physical_port > PORT_BREAKOUT_MAX_PORTS) {
        r.status = sdk::SDK_RET_INVALID_ARG;
        rsp.set(r);
        return;
    }
    // A named port is reported alone, at its own place in the reply.
    r.count = q.physical_port ? 1 : port_count(card);
    // Writes modes[p] for front-panel port p, so index 0 of the reply stays zero.
    for (uint32_t p = 1; p <= PORT_BREAKOUT_MAX_PORTS; p++) r.modes[p] = modes[p - 1];
    rsp.set(r);
}

void breakout_mode_update(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const auto q = req.as<port_breakout_mode_update_req_s>();
    // Port 0 is refused here, unlike the get, which treats 0 as all ports.
    if (q.physical_port < 1 || q.physical_port > PORT_BREAKOUT_MAX_PORTS) {
        rsp.set(port_status_rsp_s{sdk::SDK_RET_INVALID_ARG});
        return;
    }
    breakout_modes_t modes = breakout_modes(card);
    // Any byte is stored as the mode code; no range check is made.
    modes[q.physical_port - 1] = q.mode;
    std::string text;
    // Rebuilds the whole key as eight comma-separated codes, so mode 1 on port 2 of an all-zero
    // key gives "0,1,0,0,0,0,0,0".
    for (uint8_t m : modes) {
        if (!text.empty()) text += ',';
        text += std::to_string(m);
    }
    // Writes the store directly, bypassing set_breakout_mode, so `ctl get` reads the updated text.
    card.kv["breakout_mode"] = text;
    rsp.set(port_status_rsp_s{sdk::SDK_RET_OK});
}

}  // namespace

namespace emu::port {

// True only for an ifindex of a port numbered 1 to port_count, since port_find scans nothing else.
bool is_port(card_state& card, uint32_t ifindex) { return port_find(card, ifindex) != nullptr; }

namespace {

// Returns port n, building it from port_default on first use. The reference stays valid while the
// map lives, since std::map never moves its elements on insertion.
port_s& port_in(std::map<uint32_t, port_s>& ports, card_state& card, uint32_t n) {
    auto it = ports.find(n);
    if (it == ports.end()) it = ports.emplace(n, port_default(card, n)).first;
    return it->second;
}

}  // namespace

// Creates the entry if needed, so callers get a writable record even for numbers above port_count.
port_s& port_at(card_state& card, uint32_t n) { return port_in(card.get<port_state_s>().ports, card, n); }

std::vector<uint32_t> ifindexes(card_state& card) {
    std::vector<uint32_t> v;
    const uint32_t n = port_count(card);
    auto& ports = card.get<port_state_s>().ports;
    v.reserve(n);
    // Ports are listed in number order, 1 to port_count, creating missing ones along the way.
    for (uint32_t i = 1; i <= n; i++) v.push_back(port_in(ports, card, i).ifindex);
    return v;
}

// The count and the port table are looked up once: the count is a text key,
// parsed at each read, and every port request looks its port up.
port_s* port_find(card_state& card, uint32_t ifindex) {
    // A count of 0 leaves no port to find, so every lookup then returns null.
    const uint32_t count = port_count(card);
    auto& ports = card.get<port_state_s>().ports;
    for (uint32_t n = 1; n <= count; n++) {
        port_s& p = port_in(ports, card, n);
        // If two ports were given the same ifindex through the "port" key, the lower-numbered one
        // is returned.
        if (p.ifindex == ifindex) return &p;
    }
    return nullptr;
}

// Returns the lowest-numbered port on that front-panel port, or null if no port up to port_count
// sits on it.
port_s* port_by_physical(card_state& card, uint32_t physical_port) {
    const uint32_t count = port_count(card);
    auto& ports = card.get<port_state_s>().ports;
    for (uint32_t n = 1; n <= count; n++) {
        port_s& p = port_in(ports, card, n);
        if (p.physical_port == physical_port) return &p;
    }
    return nullptr;
}

}  // namespace emu::port

// Binds each port-service message id to its handler; the requests are read and the replies built
// only within this service's per-card state.
EMU_MSG_HANDLER(k_port_info_get_msg, port_info_get);
EMU_MSG_HANDLER(k_port_ifindex_get_msg, port_ifindex_get);
EMU_MSG_HANDLER(k_port_uuid_get_msg, port_uuid_get);
EMU_MSG_HANDLER(k_port_xcvr_reset_msg, xcvr_reset);
EMU_MSG_HANDLER(k_port_xcvr_loopback_msg, xcvr_loopback_update);
EMU_MSG_HANDLER(k_pf_stats_get_msg, pf_stats_get);

// Each key names a default-text function and a setter that returns "" or an error text.
EMU_STATE_KEY("port_count", default_port_count, set_port_count);
EMU_STATE_KEY("port", none, set_port);
EMU_STATE_KEY("pf_stats", default_pf_stats, seed_pf_stats);
EMU_MSG_HANDLER(k_port_temperature_metrics_get_msg, port_temperature_get);
EMU_MSG_HANDLER(k_port_mac_info_msg, port_mac_info);
EMU_MSG_HANDLER(k_port_fsm_get_msg, port_fsm_get);
EMU_STATE_KEY("port_fsm", none, set_port_fsm);
EMU_MSG_HANDLER(k_port_update_msg, port_update);
EMU_MSG_HANDLER(k_port_breakout_mode_get_msg, breakout_mode_get);
EMU_MSG_HANDLER(k_port_breakout_mode_update_msg, breakout_mode_update);
EMU_STATE_KEY("breakout_mode", default_breakout_mode, set_breakout_mode);
