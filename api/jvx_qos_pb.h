// The packet buffer's configuration and state read straight from the chip's
// registers, without the card's firmware: XOFF state, accounting groups,
// shared pools, per-input-queue buffer configuration and headroom map; and
// the clear of the packet-buffer statistics. Each operation maps the card
// for register access in the calling thread first.
//
// Packet-buffer ports are 0 to 5 ("PF 0", "Unknown", "UDMA 0", "UDMA 1",
// "P4 Port 0", "P4 Port 1"), input queues and accounting groups 0 to 31,
// shared pools 0 to 7; thresholds are in cells.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/jvx_card_handle.h"
#include "api/jvx_status.h"

struct jvx_qos_pb_live_xoff_info_s {
    std::string port;
    uint64_t xoff = 0;  // input queues in XOFF, bit q for queue q
};

struct jvx_qos_pb_xoff_get_req_s {
    jvx_card_handle_s handle;
};
struct jvx_qos_pb_xoff_get_rsp_s {
    uint64_t pf_ingress_xoff[2] = {};  // only instance 0 is read
    uint64_t pf_egress_xoff[2] = {};
    std::vector<jvx_qos_pb_live_xoff_info_s> live_xoff;  // PB ports 0 to 5 in order
    uint64_t rxdma_acc_queue_xoff = 0;
    uint64_t rxdma_to_pb_port2_xoff = 0;
    uint64_t rxdma_to_pb_port3_xoff = 0;
    uint64_t pb_port0_xoff = 0;
    uint64_t pb_port1_xoff = 0;
    uint64_t txdma0_xoff = 0;
    uint64_t txdma1_xoff = 0;
    uint64_t pf_to_pb_port0_xoff = 0;
    uint64_t pf_to_pb_port1_xoff = 0;
    uint8_t num_pb_port_queues = 0;  // 32
    uint64_t headroom_pb_port0_xoff = 0;
    uint64_t headroom_pb_port1_xoff = 0;
    uint8_t num_txdma_queues = 0;  // 32
    uint64_t headroom_txdma0_queue_xoff = 0;
    uint64_t headroom_txdma1_queue_xoff = 0;
    std::string error;
};

struct jvx_qos_pb_ag_info_s {
    uint8_t group = 0;
    uint8_t pool = 0;
    uint8_t alpha = 0;
    uint32_t max_threshold = 0;
};
struct jvx_qos_pb_acc_group_get_req_s {
    jvx_card_handle_s handle;
    std::vector<uint8_t> groups;  // empty: all 32
};
struct jvx_qos_pb_acc_group_get_rsp_s {
    std::vector<jvx_qos_pb_ag_info_s> groups;
    std::string error;
};

struct jvx_qos_pb_sp_info_s {
    uint8_t pool = 0;
    uint32_t max_threshold = 0;
};
struct jvx_qos_pb_sp_get_req_s {
    jvx_card_handle_s handle;
    std::vector<uint8_t> pools;  // empty: all 8
};
struct jvx_qos_pb_sp_get_rsp_s {
    std::vector<jvx_qos_pb_sp_info_s> pools;
    std::string error;
};

struct jvx_qos_pb_buf_config_s {
    uint8_t port = 0;
    uint8_t iq = 0;
    uint8_t acc_group = 0;
    uint8_t alpha = 0;
    uint32_t admit_offset = 0;
    uint32_t xoff_threshold = 0;
    uint32_t sp_threshold = 0;
    uint32_t max_threshold = 0;
};
struct jvx_qos_pb_config_get_req_s {
    jvx_card_handle_s handle;
    std::vector<uint8_t> ports;  // empty: 0, 2, 3, 4 and 5
};
struct jvx_qos_pb_config_get_rsp_s {
    std::vector<jvx_qos_pb_buf_config_s> configs;
    std::string error;
};

struct jvx_qos_pb_headroom_map_info_s {
    uint8_t port = 0;
    uint8_t iq = 0;
    uint8_t enabled = 0;
    uint8_t group = 0;
};
struct jvx_qos_pb_headroom_map_get_req_s {
    jvx_card_handle_s handle;
    std::vector<uint8_t> ports;  // empty: 0, 2 and 3, every queue
    std::vector<uint8_t> iqs;    // empty: all 32
};
struct jvx_qos_pb_headroom_get_rsp_s {
    std::vector<jvx_qos_pb_headroom_map_info_s> entries;
    std::string error;
};

// Requests by value, entries appended to the response. A listed number out
// of range ends the call with 255 and its text (entries already appended
// stay); handle and mapping failures end it before any register is read.
jvx_status_e jvx_qos_pb_xoff_get(jvx_qos_pb_xoff_get_req_s req, jvx_qos_pb_xoff_get_rsp_s* rsp);
jvx_status_e jvx_qos_pb_acc_group_get(jvx_qos_pb_acc_group_get_req_s req, jvx_qos_pb_acc_group_get_rsp_s* rsp);
jvx_status_e jvx_qos_pb_sp_get(jvx_qos_pb_sp_get_req_s req, jvx_qos_pb_sp_get_rsp_s* rsp);
jvx_status_e jvx_qos_pb_config_get(jvx_qos_pb_config_get_req_s req, jvx_qos_pb_config_get_rsp_s* rsp);
jvx_status_e jvx_qos_pb_headroom_map_get(jvx_qos_pb_headroom_map_get_req_s req, jvx_qos_pb_headroom_get_rsp_s* rsp);

// The buffer configuration of one input queue; thresholds in cells.
struct qos_pb_iq_config_s {
    uint8_t acc_group = 0;
    uint8_t alpha = 0;
    uint32_t admit_offset = 0;
    uint32_t xoff_threshold = 0;
    uint32_t sp_threshold = 0;
    uint32_t max_threshold = 0;
};
// 0, or 2 for a port above 5, a queue above 31 or a null result.
uint32_t qos_pb_iq_config_read(uint8_t port, uint8_t iq, qos_pb_iq_config_s* config);
// 0, or 2 for a port other than 0, 2 and 3 or a queue above 31.
uint32_t qos_pb_headroom_map_read(uint8_t port, uint8_t iq, uint8_t* enabled, uint8_t* group);

struct jvx_card_pb_stats_clear_req_s {
    jvx_card_handle_s handle;
    uint8_t drops = 0;    // the per-port drop (debug) statistics
    uint8_t summary = 0;  // the summary counters
    uint8_t queues = 0;   // the per-port input and output queue statistics
};
struct jvx_card_pb_stats_clear_rsp_s {
    std::string error;  // one line appended per failure
};

// Clears drops, then queues, then the summary, as asked; a failing port does
// not stop the others. 0, 255 when a part failed, or the status of the handle
// check or the mapping.
jvx_status_e jvx_card_pb_stats_clear(jvx_card_pb_stats_clear_req_s* req, jvx_card_pb_stats_clear_rsp_s* rsp);
