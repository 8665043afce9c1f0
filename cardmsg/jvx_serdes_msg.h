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
