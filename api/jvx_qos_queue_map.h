// Packet-buffer queue map of a port: for each priority, the input and output
// queues that serve it in each block of the card's data path.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/jvx_card.h"
#include "api/jvx_card_handle.h"
#include "api/jvx_status.h"
#include "cardmsg/jvx_qos_msg.h"

struct jvx_qos_pb_queue_map_info_s {
    std::string block;  // "uplink_pb", "uplink_pf", "p4_ig", "p4_eg", "dma"; "" for a block the host does not know
    uint8_t input_queue = 0;
    uint8_t output_queue = 0;
};

struct jvx_qos_queue_info_per_priority_s {
    uint8_t priority = 0;
    std::vector<jvx_qos_pb_queue_map_info_s> queues;  // in the card's order
};

struct jvx_qos_pb_queue_map_get_req_s {
    jvx_card_handle_s handle;
    std::string port_uuid;
};
struct jvx_qos_pb_queue_map_get_rsp_s {
    std::string error;
    uint8_t count = 0;  // priority entries the card reported, at most 8
    std::vector<jvx_qos_queue_info_per_priority_s> priorities;
};

// Reads the card's device role first (its failure ends the call with the
// role read's status and text), then the port's queue map. On success the
// card's entries are appended to rsp->priorities.
jvx_status_e jvx_qos_pb_queue_map_get(jvx_qos_pb_queue_map_get_req_s req, jvx_qos_pb_queue_map_get_rsp_s* rsp);

// Decodes a reply whose status was checked. Counts beyond the reply's room
// (8 priorities of 8 queues) are cut to it. The role does not change the
// layout.
void jvx_queue_map_populate_response(device_role_e role, const zipc_qos_queue_map_get_msg_u* msg,
                                     jvx_qos_pb_queue_map_get_rsp_s* rsp);
