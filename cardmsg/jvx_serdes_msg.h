// Wire records of the serdes views of the card's port service (endpoint 17):
// the lane state the firmware reads from each port's serdes, per port or per
// port and lane, little-endian as the host lays them out. The card emulator
// answers from the same records (emu/handlers/serdes.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "cardmsg/card_msg.h"
#include "cardmsg/jvx_port_msg.h"

constexpr uint32_t PORT_DEBUG_SERDES_FFE_DUMP_OPCODE = 0x10015;
constexpr uint32_t PORT_DEBUG_SERDES_PMA_DUMP_OPCODE = 0x10016;
constexpr uint32_t SERDES_EYE_INFO_GET_OPCODE = 0x10020;
constexpr uint32_t PORT_SERDES_SIGNAL_DETECT_GET_OPCODE = 0x10021;
constexpr uint32_t PORT_SERDES_CDR_LOCK_GET_OPCODE = 0x10022;
constexpr uint32_t PORT_SERDES_HW_CONFIG_GET_OPCODE = 0x10024;

// A port's serdes has at most this many lanes; every per-lane reply has room
// for this many, whatever count the card puts beside them.
constexpr size_t PORT_SERDES_MAX_LANES = 8;
// The lane of a per-lane request that stands for every lane of the port.
constexpr uint32_t PORT_SERDES_ALL_LANES = 0xFFFFFFFF;

// --- signal detect and CDR lock: one flag per lane ---

// The request of both is the ifindex alone (port_ifindex_req_s).
struct port_serdes_lane_flags_rsp_s {
    uint32_t status;      // 0 and 11 are success
    uint8_t first_lane;   // the chip's number of the port's first lane
    uint8_t lane_count;   // as the card reports it, possibly more than the flags
    uint8_t flags[PORT_SERDES_MAX_LANES];  // flags[i]: lane first_lane + i detects a signal / has CDR lock
    uint8_t rsvd[2];
};
static_assert(sizeof(port_serdes_lane_flags_rsp_s) == 16);
static_assert(offsetof(port_serdes_lane_flags_rsp_s, flags) == 6);

// --- hardware configuration ---

// One lane's transmit equaliser taps and settings; all unsigned words, which
// the text view shows as signed.
struct port_serdes_lane_hw_config_s {
    uint32_t txfir_tx_eq_pre3;
    uint32_t txfir_tx_eq_pre2;
    uint32_t txfir_tx_eq_pre1;
    uint32_t txfir_tx_eq_main;
    uint32_t txfir_tx_eq_post;
    uint32_t tx_rate;
    uint32_t tx_width;
    uint32_t tx_pstate;
    uint32_t rx_polarity;
    uint32_t tx_polarity;
};
static_assert(sizeof(port_serdes_lane_hw_config_s) == 40);

// Request: the ifindex (port_ifindex_req_s). Every lane slot is sent, lane 0
// first, whatever the port's width.
struct port_serdes_hw_config_get_rsp_s {
    uint32_t status;  // 0 and 11 are success
    port_serdes_lane_hw_config_s lanes[PORT_SERDES_MAX_LANES];
};
static_assert(sizeof(port_serdes_hw_config_get_rsp_s) == 324);

// --- receive eye ---

// One lane's eye measurement; the host reads only the signal-to-noise ratio
// and keeps the rest as it came.
struct serdes_eye_lane_s {
    uint8_t rsvd0[8];
    double snr;  // IEEE-754, little-endian
    uint8_t rsvd1[56];
};
static_assert(sizeof(serdes_eye_lane_s) == 72);
static_assert(offsetof(serdes_eye_lane_s, snr) == 8);

// Request: the ifindex (port_ifindex_req_s).
struct serdes_eye_info_get_rsp_s {
    uint32_t status;  // 0 and 11 are success
    uint32_t count;   // lane records, possibly more than the reply holds
    serdes_eye_lane_s lanes[PORT_SERDES_MAX_LANES];
};
static_assert(sizeof(serdes_eye_info_get_rsp_s) == 584);
static_assert(offsetof(serdes_eye_info_get_rsp_s, lanes) == 8);

// --- PMA debug and FFE dumps: one lane of one port per request ---

struct port_serdes_lane_req_s {
    uint32_t ifindex;
    uint8_t lane;  // 0 to 7
    uint8_t rsvd[3];
};
static_assert(sizeof(port_serdes_lane_req_s) == 8);

// Words of the PMA debug reply after its status word (reply offsets 4 to 364).
constexpr size_t PORT_SERDES_PMA_WORDS = 91;
// Words of the FFE reply after its status word (reply offsets 4 to 436).
constexpr size_t PORT_SERDES_FFE_WORDS = 109;

// The PMA state as raw words: the view names each by its reply offset. All
// unsigned but the five final FIR taps at offsets 348 to 364.
struct port_serdes_pma_dump_rsp_s {
    uint32_t status;  // 0 and 11 are success
    uint32_t words[PORT_SERDES_PMA_WORDS];
};
static_assert(sizeof(port_serdes_pma_dump_rsp_s) == 368);

// The receive FFE taps and DAC settings, all signed, named by reply offset.
struct port_serdes_ffe_dump_rsp_s {
    uint32_t status;  // 0 and 11 are success
    int32_t words[PORT_SERDES_FFE_WORDS];
};
static_assert(sizeof(port_serdes_ffe_dump_rsp_s) == 440);

// Messages.
inline constexpr auto k_port_serdes_signal_detect_get_msg =
    card_msg_declare<port_ifindex_req_s, port_serdes_lane_flags_rsp_s>(
        JVX_EP_PORT, PORT_SERDES_SIGNAL_DETECT_GET_OPCODE, "PORT_SERDES_SIGNAL_DETECT_GET",
        "get port serdes signal detect");
inline constexpr auto k_port_serdes_cdr_lock_get_msg = card_msg_declare<port_ifindex_req_s, port_serdes_lane_flags_rsp_s>(
    JVX_EP_PORT, PORT_SERDES_CDR_LOCK_GET_OPCODE, "PORT_SERDES_CDR_LOCK_GET", "get port serdes CDR lock");
inline constexpr auto k_port_serdes_hw_config_get_msg =
    card_msg_declare<port_ifindex_req_s, port_serdes_hw_config_get_rsp_s>(
        JVX_EP_PORT, PORT_SERDES_HW_CONFIG_GET_OPCODE, "PORT_SERDES_HW_CONFIG_GET",
        "get port serdes hardware config");
inline constexpr auto k_serdes_eye_info_get_msg = card_msg_declare<port_ifindex_req_s, serdes_eye_info_get_rsp_s>(
    JVX_EP_PORT, SERDES_EYE_INFO_GET_OPCODE, "SERDES_EYE_INFO_GET", "get serdes eye information");
inline constexpr auto k_port_debug_serdes_pma_dump_msg =
    card_msg_declare<port_serdes_lane_req_s, port_serdes_pma_dump_rsp_s>(
        JVX_EP_PORT, PORT_DEBUG_SERDES_PMA_DUMP_OPCODE, "PORT_DEBUG_SERDES_PMA_DUMP", "get port serdes pma debug");
inline constexpr auto k_port_debug_serdes_ffe_dump_msg =
    card_msg_declare<port_serdes_lane_req_s, port_serdes_ffe_dump_rsp_s>(
        JVX_EP_PORT, PORT_DEBUG_SERDES_FFE_DUMP_OPCODE, "PORT_DEBUG_SERDES_FFE_DUMP", "get port serdes ffe info");

// --- PRBS: the pseudo-random bit sequence generator, checker and BER timer ---

constexpr uint32_t PORT_DEBUG_PRBS_GENERATOR_ENABLE_OPCODE = 0x1001c;
constexpr uint32_t PORT_DEBUG_PRBS_CHECKER_ENABLE_OPCODE = 0x1001d;
constexpr uint32_t PORT_DEBUG_PRBS_TIMER_UPDATE_OPCODE = 0x1001e;
constexpr uint32_t PORT_DEBUG_PRBS_STATUS_GET_OPCODE = 0x1001f;

// The patterns a generator sends and a checker expects.
enum port_prbs_pattern_e : uint8_t {
    PORT_PRBS_PATTERN_PRBS7 = 1,
    PORT_PRBS_PATTERN_PRBS9 = 2,
    PORT_PRBS_PATTERN_PRBS11 = 3,
    PORT_PRBS_PATTERN_PRBS13 = 4,
    PORT_PRBS_PATTERN_PRBS15 = 5,
    PORT_PRBS_PATTERN_PRBS23 = 6,
    PORT_PRBS_PATTERN_PRBS31 = 7,
};

// Bins of the pre-FEC error histogram the firmware keeps per port.
constexpr size_t PORT_PRBS_FEC_HIST_BINS = 31;

// The one request of the four PRBS messages; a field a message does not use
// is zero.
struct port_prbs_req_s {
    uint32_t ifindex;  // 0: the port the firmware takes when none is named
    uint8_t pattern;   // port_prbs_pattern_e
    uint8_t rsvd[3];
    uint32_t ber_timer;
};
static_assert(sizeof(port_prbs_req_s) == 12);
static_assert(offsetof(port_prbs_req_s, ber_timer) == 8);

// A port's PRBS state, per lane, in the host's byte order.
struct port_prbs_stats_s {
    uint8_t rsvd0[2];
    uint8_t lane_count;  // 0 stands for 8; more than 8 has no more slots
    uint8_t cdr_lock[PORT_SERDES_MAX_LANES];
    uint8_t prbs_lock[PORT_SERDES_MAX_LANES];
    uint8_t rsvd1[5];
    uint64_t err_count[PORT_SERDES_MAX_LANES];
    double ber[PORT_SERDES_MAX_LANES];  // IEEE-754
    uint32_t pre_fec_hist[PORT_PRBS_FEC_HIST_BINS];
    uint8_t rsvd2[4];
};
static_assert(sizeof(port_prbs_stats_s) == 280);
static_assert(offsetof(port_prbs_stats_s, cdr_lock) == 3);
static_assert(offsetof(port_prbs_stats_s, prbs_lock) == 11);
static_assert(offsetof(port_prbs_stats_s, err_count) == 24);
static_assert(offsetof(port_prbs_stats_s, ber) == 88);
static_assert(offsetof(port_prbs_stats_s, pre_fec_hist) == 152);

// The PRBS replies carry their status word after the state, not before it.
struct port_prbs_rsp_s {
    port_prbs_stats_s stats;
    uint32_t status;  // 0 and 11 are success
    uint8_t rsvd[4];
};
static_assert(sizeof(port_prbs_rsp_s) == 288);
static_assert(offsetof(port_prbs_rsp_s, status) == 280);

// --- GTA register log: two PHY quad sections, eight UPI2 lane sections ---

constexpr uint32_t PORT_SERDES_GTA_LOG_GET_OPCODE = 0x10027;

enum port_serdes_gta_kind_e : uint32_t {
    PORT_SERDES_GTA_PHY_QUAD = 1,
    PORT_SERDES_GTA_UPI2_LANE = 2,
};
constexpr uint8_t PORT_SERDES_GTA_PHY_QUADS = 2;
constexpr uint8_t PORT_SERDES_GTA_UPI2_LANES = 8;
// Entries one reply has room for.
constexpr size_t PORT_SERDES_GTA_PAGE = 250;

struct port_serdes_gta_log_get_req_s {
    uint32_t ifindex;
    uint32_t kind;     // port_serdes_gta_kind_e
    uint8_t section;   // within the kind: 0-1 PHY quads, 0-7 UPI2 lanes
    uint8_t rsvd[7];
    uint64_t first;    // the first entry wanted: those received so far
};
static_assert(sizeof(port_serdes_gta_log_get_req_s) == 24);
static_assert(offsetof(port_serdes_gta_log_get_req_s, first) == 16);

struct port_serdes_gta_log_get_rsp_s {
    uint32_t status;  // 0 and 11 are success
    uint16_t count;   // valid entries, possibly more than the page holds
    uint8_t rsvd0[2];
    uint32_t entries[PORT_SERDES_GTA_PAGE];
    uint8_t more;     // not 0: the section has further entries
    uint8_t rsvd1[3];
};
static_assert(sizeof(port_serdes_gta_log_get_rsp_s) == 1012);
static_assert(offsetof(port_serdes_gta_log_get_rsp_s, entries) == 8);
static_assert(offsetof(port_serdes_gta_log_get_rsp_s, more) == 1008);

// --- captures of one lane: ANLT record, Y-K scan, ADC samples ---

constexpr uint32_t PORT_SERDES_ADC_INFO_GET_OPCODE = 0x10023;
constexpr uint32_t PORT_SERDES_YK_SCAN_GET_OPCODE = 0x10025;
constexpr uint32_t PORT_SERDES_ANLT_GET_OPCODE = 0x10026;

// Words of the auto-negotiation and link-training record.
constexpr size_t PORT_SERDES_ANLT_WORDS = 82;
// Samples one reply has room for.
constexpr size_t PORT_SERDES_YK_PAGE = 200;
constexpr size_t PORT_SERDES_ADC_PAGE = 600;

// Request: ifindex and lane (port_serdes_lane_req_s).
struct port_serdes_anlt_get_rsp_s {
    uint32_t status;  // 0 and 11 are success
    uint32_t words[PORT_SERDES_ANLT_WORDS];
};
static_assert(sizeof(port_serdes_anlt_get_rsp_s) == 332);

struct port_serdes_yk_scan_get_req_s {
    uint32_t ifindex;
    uint8_t lane;
    uint8_t rsvd[3];
    uint32_t first;   // the first sample wanted: those received so far
    uint32_t wanted;  // samples still wanted
};
static_assert(sizeof(port_serdes_yk_scan_get_req_s) == 16);

struct port_serdes_yk_scan_get_rsp_s {
    uint32_t status;  // 0 and 11 are success
    uint8_t more;     // not 0: further samples follow
    uint8_t rsvd0[3];
    uint16_t samples[PORT_SERDES_YK_PAGE];
    uint64_t count;   // valid samples, possibly more than the page holds
    uint64_t rsvd1;
};
static_assert(sizeof(port_serdes_yk_scan_get_rsp_s) == 424);
static_assert(offsetof(port_serdes_yk_scan_get_rsp_s, samples) == 8);
static_assert(offsetof(port_serdes_yk_scan_get_rsp_s, count) == 408);

struct port_serdes_adc_info_get_req_s {
    uint32_t ifindex;
    uint8_t lane;
    uint8_t rsvd[3];
    uint32_t first;  // the first sample wanted: those received so far
};
static_assert(sizeof(port_serdes_adc_info_get_req_s) == 12);

// Longer than grell's 1024-byte payload: whole only over fwctl.
struct port_serdes_adc_info_get_rsp_s {
    uint32_t status;  // 0 and 11 are success
    uint8_t more;     // not 0: further samples follow
    uint8_t rsvd[3];
    uint64_t count;   // valid samples, possibly more than the page holds
    uint16_t samples[PORT_SERDES_ADC_PAGE];
};
static_assert(sizeof(port_serdes_adc_info_get_rsp_s) == 1216);
static_assert(offsetof(port_serdes_adc_info_get_rsp_s, samples) == 16);

inline constexpr auto k_port_debug_prbs_status_get_msg = card_msg_declare<port_prbs_req_s, port_prbs_rsp_s>(
    JVX_EP_PORT, PORT_DEBUG_PRBS_STATUS_GET_OPCODE, "PORT_DEBUG_PRBS_STATUS_GET", "get port PRBS status info",
    {.status_offset = offsetof(port_prbs_rsp_s, status)});
inline constexpr auto k_port_debug_prbs_generator_enable_msg = card_msg_declare<port_prbs_req_s, port_prbs_rsp_s>(
    JVX_EP_PORT, PORT_DEBUG_PRBS_GENERATOR_ENABLE_OPCODE, "PORT_DEBUG_PRBS_GENERATOR_ENABLE",
    "enable port PRBS generator", {.status_offset = offsetof(port_prbs_rsp_s, status)});
inline constexpr auto k_port_debug_prbs_checker_enable_msg = card_msg_declare<port_prbs_req_s, port_prbs_rsp_s>(
    JVX_EP_PORT, PORT_DEBUG_PRBS_CHECKER_ENABLE_OPCODE, "PORT_DEBUG_PRBS_CHECKER_ENABLE", "enable port PRBS checker",
    {.status_offset = offsetof(port_prbs_rsp_s, status)});
inline constexpr auto k_port_debug_prbs_timer_update_msg = card_msg_declare<port_prbs_req_s, port_prbs_rsp_s>(
    JVX_EP_PORT, PORT_DEBUG_PRBS_TIMER_UPDATE_OPCODE, "PORT_DEBUG_PRBS_TIMER_UPDATE", "update port PRBS timer",
    {.status_offset = offsetof(port_prbs_rsp_s, status)});
inline constexpr auto k_port_serdes_gta_log_get_msg =
    card_msg_declare<port_serdes_gta_log_get_req_s, port_serdes_gta_log_get_rsp_s>(
        JVX_EP_PORT, PORT_SERDES_GTA_LOG_GET_OPCODE, "PORT_SERDES_GTA_LOG_GET", "get port serdes gta log");
inline constexpr auto k_port_serdes_anlt_get_msg = card_msg_declare<port_serdes_lane_req_s, port_serdes_anlt_get_rsp_s>(
    JVX_EP_PORT, PORT_SERDES_ANLT_GET_OPCODE, "PORT_SERDES_ANLT_GET", "get port serdes anlt");
inline constexpr auto k_port_serdes_yk_scan_get_msg =
    card_msg_declare<port_serdes_yk_scan_get_req_s, port_serdes_yk_scan_get_rsp_s>(
        JVX_EP_PORT, PORT_SERDES_YK_SCAN_GET_OPCODE, "PORT_SERDES_YK_SCAN_GET", "get port serdes Y-K scan");
inline constexpr auto k_port_serdes_adc_info_get_msg =
    card_msg_declare<port_serdes_adc_info_get_req_s, port_serdes_adc_info_get_rsp_s>(
        JVX_EP_PORT, PORT_SERDES_ADC_INFO_GET_OPCODE, "PORT_SERDES_ADC_INFO_GET", "get port serdes ADC info");
