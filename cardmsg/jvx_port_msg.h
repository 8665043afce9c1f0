// Wire records of the card's port service (endpoint 17) that the API sends,
// little-endian as the host lays them out. The card emulator answers from the
// same records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cardmsg/card_msg.h"

constexpr uint32_t JVX_EP_PORT = 17;  // port service

constexpr uint32_t PORT_UUID_GET_OPCODE = 0x10012;
constexpr uint32_t PORT_XCVR_RESET_OPCODE = 0x1002b;
constexpr uint32_t PORT_XCVR_LOOPBACK_MODE_UPDATE_OPCODE = 0x1002c;

// The port UUID reply has room for this many ports; a card may claim more.
constexpr size_t PORT_UUID_GET_MAX_PORTS = 11;

// Transceiver loopback codes of PORT_XCVR_LOOPBACK_MODE_UPDATE.
constexpr uint8_t PORT_XCVR_LOOPBACK_NONE = 0;
constexpr uint8_t PORT_XCVR_LOOPBACK_HOST_INPUT = 4;
constexpr uint8_t PORT_XCVR_LOOPBACK_HOST_OUTPUT = 5;
constexpr uint8_t PORT_XCVR_LOOPBACK_MEDIA_INPUT = 6;
constexpr uint8_t PORT_XCVR_LOOPBACK_MEDIA_OUTPUT = 7;

// Replies that carry the status word alone.
struct port_status_rsp_s {
    uint32_t status;  // sdk::sdk_ret_t
};
static_assert(sizeof(port_status_rsp_s) == 4);

struct port_uuid_get_req_s {
    uint8_t rsvd;  // 0
};
static_assert(sizeof(port_uuid_get_req_s) == 1);

struct port_uuid_get_rsp_s {
    uint32_t status;  // sdk::sdk_ret_t
    uint32_t count;   // ports of the card, possibly more than the reply holds
    uint8_t uuids[PORT_UUID_GET_MAX_PORTS][16];
};
static_assert(sizeof(port_uuid_get_rsp_s) == 184);

struct port_xcvr_reset_req_s {
    uint8_t physical_port;
};
static_assert(sizeof(port_xcvr_reset_req_s) == 1);

struct port_xcvr_loopback_mode_update_req_s {
    uint8_t physical_port;
    uint8_t mode;  // PORT_XCVR_LOOPBACK_*
};
static_assert(sizeof(port_xcvr_loopback_mode_update_req_s) == 2);

// --- port identity and information ---

constexpr uint32_t PORT_INFO_GET_OPCODE = 0x10000;
constexpr uint32_t PORT_IFINDEX_GET_OPCODE = 0x1000b;

// A port's ifindex: type code in bits 28-31, slot 24-27, parent port 16-23,
// breakout child 0-15 (0: not a breakout child).
constexpr uint32_t port_ifindex_type(uint32_t ifindex) { return ifindex >> 28; }
constexpr uint32_t port_ifindex_slot(uint32_t ifindex) { return (ifindex >> 24) & 0xf; }
constexpr uint32_t port_ifindex_parent(uint32_t ifindex) { return (ifindex >> 16) & 0xff; }
constexpr uint32_t port_ifindex_child(uint32_t ifindex) { return ifindex & 0xffff; }

// The port list reply has room for this many ports; a card may claim more.
constexpr size_t PORT_IFINDEX_GET_MAX_PORTS = 11;

struct port_ifindex_get_req_s {
    uint8_t rsvd;  // 0
};
static_assert(sizeof(port_ifindex_get_req_s) == 1);

struct port_ifindex_get_rsp_s {
    uint32_t status;  // sdk::sdk_ret_t
    uint32_t count;   // ports of the card, possibly more than the reply holds
    uint32_t ifindexes[PORT_IFINDEX_GET_MAX_PORTS];
};
static_assert(sizeof(port_ifindex_get_rsp_s) == 52);

// A field of bit-packed word of the port record: bits [shift, shift + bits).
struct port_bits_s {
    uint8_t shift;
    uint8_t bits;
};
constexpr uint32_t port_bits_get(uint32_t word, port_bits_s f) { return (word >> f.shift) & ((1u << f.bits) - 1); }
constexpr uint32_t port_bits_set(uint32_t word, port_bits_s f, uint32_t v) {
    const uint32_t mask = ((1u << f.bits) - 1) << f.shift;
    return (word & ~mask) | ((v << f.shift) & mask);
}

// port_info_get_rsp_s::cfg, the port's configuration.
constexpr port_bits_s PORT_CFG_TYPE{0, 2};
constexpr port_bits_s PORT_CFG_SPEED{2, 4};
constexpr port_bits_s PORT_CFG_ADMIN_STATE{6, 2};
constexpr port_bits_s PORT_CFG_FEC{8, 2};
constexpr port_bits_s PORT_CFG_PAUSE{10, 2};
constexpr port_bits_s PORT_CFG_LOOPBACK{12, 2};  // the short form: codes 0-3
constexpr port_bits_s PORT_CFG_LANES{14, 6};
// port_info_get_rsp_s::cfg_flags.
constexpr port_bits_s PORT_CFG_TX_PAUSE{0, 1};
constexpr port_bits_s PORT_CFG_RX_PAUSE{1, 1};
constexpr port_bits_s PORT_CFG_AUTONEG{2, 1};
// port_info_get_rsp_s::oper, the port's state.
constexpr port_bits_s PORT_OPER_STATUS{0, 2};
constexpr port_bits_s PORT_OPER_FSM_STATE{2, 5};
constexpr port_bits_s PORT_OPER_FEC{7, 2};
constexpr port_bits_s PORT_OPER_CABLE{9, 2};
constexpr port_bits_s PORT_OPER_LANES{11, 6};
constexpr port_bits_s PORT_OPER_SPEED{17, 4};
constexpr port_bits_s PORT_OPER_AUTONEG{21, 1};
constexpr port_bits_s PORT_OPER_DOWN_REASON{22, 10};  // readers take its low 8 bits
// port_info_get_rsp_s::mac_word.
constexpr port_bits_s PORT_MAC_ID{0, 6};
constexpr port_bits_s PORT_MAC_CHANNEL{6, 6};
constexpr port_bits_s PORT_MAC_XCVR_LOOPBACK{12, 3};  // the loopback the transceiver view shows
// port_info_get_rsp_s::xcvr.
constexpr port_bits_s PORT_XCVR_KIND{0, 3};
constexpr port_bits_s PORT_XCVR_STATE{3, 5};

// port_info_get_req_s::flags.
constexpr uint8_t PORT_INFO_XCVR_DETAIL = 1;

struct port_info_get_req_s {
    uint32_t ifindex;
    uint8_t flags;  // PORT_INFO_XCVR_DETAIL
    uint8_t rsvd[3];
};
static_assert(sizeof(port_info_get_req_s) == 8);

// Digital optical monitoring of one transceiver lane.
struct __attribute__((packed)) port_xcvr_lane_s {
    uint8_t tx_los;
    uint8_t tx_cdr_lol;
    uint8_t rx_los;
    uint8_t rx_cdr_lol;
    float tx_bias_ma;
    float tx_power_dbm;
    float rx_power_dbm;
};
static_assert(sizeof(port_xcvr_lane_s) == 16);

constexpr size_t PORT_XCVR_EEPROM_SIZE = 256;
constexpr size_t PORT_XCVR_LANES = 8;
constexpr size_t PORT_XCVR_THRESHOLDS = 12;

struct __attribute__((packed)) port_info_get_rsp_s {
    uint32_t status;  // sdk::sdk_ret_t; 11: no data for the port
    uint8_t rsvd0[4];
    uint32_t ifindex;
    uint32_t cfg;          // PORT_CFG_*
    uint16_t debounce_ms;
    uint16_t mtu;
    uint8_t cfg_flags;     // PORT_CFG_TX_PAUSE, _RX_PAUSE, _AUTONEG
    uint8_t loopback;      // 0: the short form in cfg applies
    uint8_t rsvd1[2];
    uint32_t physical_port;
    uint32_t oper;         // PORT_OPER_*
    uint32_t link_down_count;
    uint16_t mac_word;     // PORT_MAC_*
    uint8_t mac[6];
    uint8_t xcvr;          // PORT_XCVR_KIND, PORT_XCVR_STATE
    uint8_t xcvr_pid;      // transceiver product code
    uint8_t rsvd2[2];
    // The transceiver block.
    float copper_length_m;
    uint8_t eeprom[PORT_XCVR_EEPROM_SIZE];  // the module's first 256 bytes
    uint8_t rsvd3[4];
    uint64_t temperature;  // degrees Celsius
    uint64_t warning_temperature;
    uint64_t alarm_temperature;
    uint8_t rsvd4[384];
    uint8_t om5_length_m;
    uint8_t om4_length_m;
    uint8_t om3_length_m;
    uint8_t om2_length_m;
    uint8_t om1_length_m;
    float smf_length_km;
    float aoc_length_m;
    uint8_t rsvd5[15];
    uint8_t dom_valid;
    uint8_t rsvd6[3];
    // tx bias high alarm, low alarm, high warning, low warning (mA); the same
    // for tx power and for rx power (dBm).
    float thresholds[PORT_XCVR_THRESHOLDS];
    port_xcvr_lane_s lanes[PORT_XCVR_LANES];
};
static_assert(sizeof(port_info_get_rsp_s) == 928);
static_assert(offsetof(port_info_get_rsp_s, ifindex) == 8);
static_assert(offsetof(port_info_get_rsp_s, cfg) == 12);
static_assert(offsetof(port_info_get_rsp_s, physical_port) == 24);
static_assert(offsetof(port_info_get_rsp_s, oper) == 28);
static_assert(offsetof(port_info_get_rsp_s, mac_word) == 36);
static_assert(offsetof(port_info_get_rsp_s, mac) == 38);
static_assert(offsetof(port_info_get_rsp_s, xcvr) == 44);
static_assert(offsetof(port_info_get_rsp_s, copper_length_m) == 48);
static_assert(offsetof(port_info_get_rsp_s, eeprom) == 52);
static_assert(offsetof(port_info_get_rsp_s, temperature) == 312);
static_assert(offsetof(port_info_get_rsp_s, om5_length_m) == 720);
static_assert(offsetof(port_info_get_rsp_s, smf_length_km) == 725);
static_assert(offsetof(port_info_get_rsp_s, aoc_length_m) == 729);
static_assert(offsetof(port_info_get_rsp_s, dom_valid) == 748);
static_assert(offsetof(port_info_get_rsp_s, thresholds) == 752);
static_assert(offsetof(port_info_get_rsp_s, lanes) == 800);

// --- port settings ---

constexpr uint32_t PORT_UPDATE_OPCODE = 0x10009;

// A port's settings: bytes 8-23 of its record, and the whole PORT_UPDATE
// request. Fields as in port_info_get_rsp_s.
struct port_settings_s {
    uint32_t ifindex;
    uint32_t cfg;  // PORT_CFG_*
    uint16_t debounce_ms;
    uint16_t mtu;
    uint8_t cfg_flags;  // PORT_CFG_TX_PAUSE, _RX_PAUSE, _AUTONEG
    uint8_t loopback;   // 0: the short form in cfg applies
    uint8_t rsvd[2];
};
static_assert(sizeof(port_settings_s) == 16);
static_assert(offsetof(port_info_get_rsp_s, ifindex) + offsetof(port_settings_s, mtu) ==
              offsetof(port_info_get_rsp_s, mtu));
static_assert(offsetof(port_info_get_rsp_s, ifindex) + sizeof(port_settings_s) ==
              offsetof(port_info_get_rsp_s, physical_port));

// The settings block of a port record.
inline port_settings_s port_settings_of(const port_info_get_rsp_s& r) {
    port_settings_s s;
    memcpy(&s, reinterpret_cast<const uint8_t*>(&r) + offsetof(port_info_get_rsp_s, ifindex), sizeof(s));
    return s;
}

// --- breakout modes of the front-panel ports ---

constexpr uint32_t PORT_BREAKOUT_MODE_GET_OPCODE = 0x10013;
constexpr uint32_t PORT_BREAKOUT_MODE_UPDATE_OPCODE = 0x10014;
// The reply holds the modes of front-panel ports 1 to 8.
constexpr uint32_t PORT_BREAKOUT_MAX_PORTS = 8;

struct port_breakout_mode_get_req_s {
    uint8_t physical_port;  // 0: every port
};
static_assert(sizeof(port_breakout_mode_get_req_s) == 1);

struct port_breakout_mode_get_rsp_s {
    uint32_t status;  // 0 and 11 are success
    uint32_t count;   // ports reported, possibly more than the reply holds
    uint8_t modes[PORT_BREAKOUT_MAX_PORTS + 1];  // modes[p]: front-panel port p (jvx_port_breakout_mode_e codes)
    uint8_t rsvd[3];
};
static_assert(sizeof(port_breakout_mode_get_rsp_s) == 20);
static_assert(offsetof(port_breakout_mode_get_rsp_s, modes) == 8);

struct port_breakout_mode_update_req_s {
    uint8_t physical_port;
    uint8_t mode;
};
static_assert(sizeof(port_breakout_mode_update_req_s) == 2);

// --- counters, rates and FEC statistics ---

constexpr uint32_t PORT_METRICS_GET_OPCODE = 0x10002;
constexpr uint32_t PORT_METRICS_RESET_OPCODE = 0x10003;
constexpr uint32_t PORT_RATE_METRICS_GET_OPCODE = 0x10011;
constexpr uint32_t PORT_FEC_STATS_GET_OPCODE = 0x10028;
constexpr uint32_t PORT_PRE_FEC_BER_GET_OPCODE = 0x1002d;

constexpr size_t PORT_MAC_STATS = 109;  // MAC counters per port
constexpr size_t PORT_FEC_STATS = 88;   // FEC counters per port
constexpr size_t PORT_BER_LANES = 8;

// The request of every per-port query and of PORT_METRICS_RESET (ifindex 0:
// every port of the card).
struct port_ifindex_req_s {
    uint32_t ifindex;
};
static_assert(sizeof(port_ifindex_req_s) == 4);

// The host keeps a port's counters in the reply's own layout, with the
// ifindex it asked for in the word the card leaves unused.
struct port_metrics_get_rsp_s {
    uint32_t status;   // 0 and 11 are success
    uint32_t ifindex;  // not sent by the card
    uint64_t counters[PORT_MAC_STATS];
    uint32_t link_down_count;
    uint32_t rsvd1;
    int64_t last_down_time;  // seconds since the epoch
    uint64_t rsvd2;
    int64_t bringup_duration;  // seconds
    uint64_t rsvd3;
};
static_assert(sizeof(port_metrics_get_rsp_s) == 920);
static_assert(offsetof(port_metrics_get_rsp_s, link_down_count) == 880);
static_assert(offsetof(port_metrics_get_rsp_s, last_down_time) == 888);
static_assert(offsetof(port_metrics_get_rsp_s, bringup_duration) == 904);

struct port_rate_metrics_get_rsp_s {
    uint32_t status;
    uint32_t ifindex;  // not sent by the card; the host's record keeps the port here
    uint64_t tx_pps;
    uint64_t tx_bytes_ps;
    uint64_t rx_pps;
    uint64_t rx_bytes_ps;
};
static_assert(sizeof(port_rate_metrics_get_rsp_s) == 40);

struct port_fec_stats_get_rsp_s {
    uint32_t status;
    uint32_t rsvd;
    uint64_t counters[PORT_FEC_STATS];
};
static_assert(sizeof(port_fec_stats_get_rsp_s) == 712);

// A lane's pre-FEC BER values, each mantissa in bits 0-10 and exponent + 24
// in bits 11-15.
struct port_ber_lane_s {
    uint16_t media_min, media_max, media_avg, media_curr;
    uint16_t host_min, host_max, host_avg, host_curr;
};
static_assert(sizeof(port_ber_lane_s) == 16);

// The part of the PORT_PRE_FEC_BER_GET reply after its status word.
struct __attribute__((packed)) port_ber_s {
    uint8_t supported;
    uint8_t rsvd;
    uint8_t media_mask[4];  // lane L carries values when bit L is set in any byte
    uint8_t host_mask[4];
    port_ber_lane_s lanes[PORT_BER_LANES];
};
static_assert(sizeof(port_ber_s) == 138);

struct __attribute__((packed)) port_pre_fec_ber_get_rsp_s {
    uint32_t status;
    port_ber_s ber;
    uint16_t rsvd;
};
static_assert(sizeof(port_pre_fec_ber_get_rsp_s) == 144);
static_assert(offsetof(port_pre_fec_ber_get_rsp_s, ber) + offsetof(port_ber_s, lanes) == 14);

// --- transceiver EEPROM ---

constexpr uint32_t PORT_QSFP_GET_OPCODE = 0x1000c;
constexpr uint32_t PORT_DEBUG_XCVR_EEPROM_UPDATE_OPCODE = 0x10018;

struct port_xcvr_eeprom_update_req_s {
    uint8_t physical_port;  // front panel, from 1
    uint8_t page;
    uint8_t bank;
    uint8_t offset;
    uint8_t data;
};
static_assert(sizeof(port_xcvr_eeprom_update_req_s) == 5);

constexpr uint8_t PORT_QSFP_ALL_PORTS = 0xff;    // request port byte starting a walk over every port
constexpr uint8_t PORT_QSFP_FIRST_PAGE = 0x0f;   // and its page code
constexpr uint8_t PORT_QSFP_EXPLICIT = 1;        // flags: bank and page as given
constexpr uint8_t PORT_QSFP_WALK_END = 0xff;     // reply cursor: the walk is over
constexpr uint8_t PORT_QSFP_LAST_PAGE = 0x10;    // reply next byte: this was the last page
constexpr uint8_t PORT_QSFP_PAGE_CODE = 0x0f;    // reply next byte: the next page code
constexpr uint8_t PORT_QSFP_PAGE_LOW = 4;        // page code of the lower page; 0-3 are upper pages 0-3

struct port_qsfp_get_req_s {
    uint8_t physical_port;
    uint8_t rsvd0[3];
    uint32_t ifindex;
    uint8_t page;
    uint8_t bank;
    uint8_t flags;  // PORT_QSFP_EXPLICIT
    uint8_t rsvd1;
};
static_assert(sizeof(port_qsfp_get_req_s) == 12);

struct port_qsfp_get_rsp_s {
    int32_t status;  // 0 and 11 are success; 2: no such bank or page
    uint32_t physical_port;
    uint8_t data[256];  // a walk's page is the first 128 bytes
    uint8_t next_port;  // PORT_QSFP_WALK_END
    uint8_t next;       // PORT_QSFP_PAGE_CODE, PORT_QSFP_LAST_PAGE
    uint8_t rsvd[2];
};
static_assert(sizeof(port_qsfp_get_rsp_s) == 268);

// PORT_TEMPERATURE_METRICS_GET: a port's transceiver temperature and its two
// thresholds, degrees Celsius; a threshold of 0 is none. The request is the
// ifindex alone (port_ifindex_req_s).
constexpr uint32_t PORT_TEMPERATURE_METRICS_GET_OPCODE = 0x10001;

struct port_temperature_get_rsp_s {
    uint32_t status;  // sdk::sdk_ret_t; 11: nothing for the port
    uint32_t rsvd0;
    uint32_t ifindex;
    uint32_t rsvd1;
    uint64_t temperature;
    uint64_t warning;
    uint64_t alarm;
};
static_assert(sizeof(port_temperature_get_rsp_s) == 40);
static_assert(offsetof(port_temperature_get_rsp_s, temperature) == 16);

// PORT_MAC_INFO: a port's MAC configuration and status. Request: the ifindex.
constexpr uint32_t PORT_MAC_INFO_OPCODE = 0x10019;

constexpr uint8_t PORT_MAC_FLAG_TX_PAD = 1 << 0;
constexpr uint8_t PORT_MAC_FLAG_RX_PAD = 1 << 1;
constexpr uint8_t PORT_MAC_FLAG_FORCE_INIT = 1 << 2;
constexpr uint8_t PORT_MAC_FLAG_TX_PAUSE = 1 << 3;
constexpr uint8_t PORT_MAC_FLAG_RX_PAUSE = 1 << 4;

struct port_mac_info_s {
    uint32_t status;  // sdk::sdk_ret_t
    uint32_t physical_port;
    uint32_t rsvd0;
    uint32_t mac_channel;
    uint32_t speed;
    uint32_t num_lanes;
    uint32_t fec;
    uint32_t mtu;
    uint32_t tx_lane_map;
    uint32_t rx_lane_map;
    uint8_t loopback;
    uint8_t pause;
    uint8_t flags;  // PORT_MAC_FLAG_*
    uint8_t rsvd1;
    uint32_t tx_ch_mode;
    uint32_t rx_ch_mode;
    uint32_t tx_ch_cfg;
    uint32_t rx_ch_cfg;
    uint32_t tx_ch_status;
    uint32_t rx_ch_status;
    uint32_t tx_ch_intr_status;
    uint32_t rx_ch_intr_status;
};
static_assert(sizeof(port_mac_info_s) == 76);
static_assert(offsetof(port_mac_info_s, loopback) == 40);
static_assert(offsetof(port_mac_info_s, tx_ch_mode) == 44);

// PORT_FSM_GET: the port's last 16 link state changes, a ring the card
// writes round; the oldest change need not be in slot 0. Request: the ifindex.
constexpr uint32_t PORT_FSM_GET_OPCODE = 0x1000a;
constexpr size_t PORT_FSM_SLOTS = 16;

struct port_fsm_slot_s {
    uint8_t valid;  // bit 0: the slot holds a change
    uint8_t rsvd0[7];
    int64_t seconds;  // since the epoch
    int64_t nanoseconds;
    uint8_t state;  // port_link_fsm_state_to_str
    uint8_t rsvd1[7];
};
static_assert(sizeof(port_fsm_slot_s) == 32);

struct port_fsm_get_rsp_s {
    uint32_t status;  // sdk::sdk_ret_t
    uint32_t rsvd;
    port_fsm_slot_s slots[PORT_FSM_SLOTS];
};
static_assert(sizeof(port_fsm_get_rsp_s) == 520);
static_assert(offsetof(port_fsm_get_rsp_s, slots) == 8);

// Messages.
inline constexpr auto k_port_info_get_msg = card_msg_declare<port_info_get_req_s, port_info_get_rsp_s>(
    JVX_EP_PORT, PORT_INFO_GET_OPCODE, "PORT_INFO_GET", "get port information");
// Only 0 is success for the port list; its send failure is worded by its
// caller (app/port_cmd.cpp).
inline constexpr auto k_port_ifindex_get_msg = card_msg_declare<port_ifindex_get_req_s, port_ifindex_get_rsp_s>(
    JVX_EP_PORT, PORT_IFINDEX_GET_OPCODE, "PORT_IFINDEX_GET", "get port ifindex", {.flags = CARD_MSG_STATUS_ZERO_ONLY});
inline constexpr auto k_port_uuid_get_msg = card_msg_declare<port_uuid_get_req_s, port_uuid_get_rsp_s>(
    JVX_EP_PORT, PORT_UUID_GET_OPCODE, "PORT_UUID_GET", "get port list");
inline constexpr auto k_port_metrics_get_msg = card_msg_declare<port_ifindex_req_s, port_metrics_get_rsp_s>(
    JVX_EP_PORT, PORT_METRICS_GET_OPCODE, "PORT_METRICS_GET", "get Port statistics");
inline constexpr auto k_port_rate_metrics_get_msg = card_msg_declare<port_ifindex_req_s, port_rate_metrics_get_rsp_s>(
    JVX_EP_PORT, PORT_RATE_METRICS_GET_OPCODE, "PORT_RATE_METRICS_GET", "get Port rate statistics");
inline constexpr auto k_port_fec_stats_get_msg = card_msg_declare<port_ifindex_req_s, port_fec_stats_get_rsp_s>(
    JVX_EP_PORT, PORT_FEC_STATS_GET_OPCODE, "PORT_FEC_STATS_GET", "get port FEC statistics");
// Only 0 is success; its failure texts are worded by the clear command.
inline constexpr auto k_port_metrics_reset_msg = card_msg_declare<port_ifindex_req_s, port_status_rsp_s>(
    JVX_EP_PORT, PORT_METRICS_RESET_OPCODE, "PORT_METRICS_RESET", "reset port statistics",
    {.flags = CARD_MSG_STATUS_ZERO_ONLY});
inline constexpr auto k_port_pre_fec_ber_get_msg = card_msg_declare<port_ifindex_req_s, port_pre_fec_ber_get_rsp_s>(
    JVX_EP_PORT, PORT_PRE_FEC_BER_GET_OPCODE, "PORT_PRE_FEC_BER_GET", "get port pre-FEC BER");
inline constexpr auto k_port_xcvr_reset_msg = card_msg_declare<port_xcvr_reset_req_s, port_status_rsp_s>(
    JVX_EP_PORT, PORT_XCVR_RESET_OPCODE, "PORT_XCVR_RESET", "reset port transceiver reset");
inline constexpr auto k_port_xcvr_loopback_msg =
    card_msg_declare<port_xcvr_loopback_mode_update_req_s, port_status_rsp_s>(
        JVX_EP_PORT, PORT_XCVR_LOOPBACK_MODE_UPDATE_OPCODE, "PORT_XCVR_LOOPBACK_MODE_UPDATE",
        "configure port transceiver loopback");
// The transceiver EEPROM: a status word shown signed; the explicit page's
// failure is worded "get port qsfp eeprom page dump".
inline constexpr auto k_port_qsfp_get_msg = card_msg_declare<port_qsfp_get_req_s, port_qsfp_get_rsp_s>(
    JVX_EP_PORT, PORT_QSFP_GET_OPCODE, "PORT_QSFP_GET", "get Port QSFP information", {.flags = CARD_MSG_STATUS_SIGNED});
// The reply is the status word alone.
inline constexpr auto k_port_debug_xcvr_eeprom_update_msg =
    card_msg_declare<port_xcvr_eeprom_update_req_s, port_status_rsp_s>(
        JVX_EP_PORT, PORT_DEBUG_XCVR_EEPROM_UPDATE_OPCODE, "PORT_DEBUG_XCVR_EEPROM_UPDATE",
        "update port transceiver eeprom");
inline constexpr auto k_port_temperature_metrics_get_msg =
    card_msg_declare<port_ifindex_req_s, port_temperature_get_rsp_s>(
        JVX_EP_PORT, PORT_TEMPERATURE_METRICS_GET_OPCODE, "PORT_TEMPERATURE_METRICS_GET",
        "get Port temperature metrics");
inline constexpr auto k_port_mac_info_msg = card_msg_declare<port_ifindex_req_s, port_mac_info_s>(
    JVX_EP_PORT, PORT_MAC_INFO_OPCODE, "PORT_MAC_INFO", "get port mac info");
inline constexpr auto k_port_fsm_get_msg = card_msg_declare<port_ifindex_req_s, port_fsm_get_rsp_s>(
    JVX_EP_PORT, PORT_FSM_GET_OPCODE, "PORT_FSM_GET", "get Port FSM information");
// Only 0 is success; its failure texts are worded by the update command.
inline constexpr auto k_port_update_msg = card_msg_declare<port_settings_s, port_status_rsp_s>(
    JVX_EP_PORT, PORT_UPDATE_OPCODE, "PORT_UPDATE", "update port", {.flags = CARD_MSG_STATUS_ZERO_ONLY});
inline constexpr auto k_port_breakout_mode_get_msg =
    card_msg_declare<port_breakout_mode_get_req_s, port_breakout_mode_get_rsp_s>(
        JVX_EP_PORT, PORT_BREAKOUT_MODE_GET_OPCODE, "PORT_BREAKOUT_MODE_GET", "get port breakout-mode");
inline constexpr auto k_port_breakout_mode_update_msg =
    card_msg_declare<port_breakout_mode_update_req_s, port_status_rsp_s>(
        JVX_EP_PORT, PORT_BREAKOUT_MODE_UPDATE_OPCODE, "PORT_BREAKOUT_MODE_UPDATE", "update port breakout-mode");
