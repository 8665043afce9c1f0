// PF_STATS_GET (port service, endpoint 17): the per-queue packet FIFO
// counters that the card firmware keeps for each uplink PF (0 to 7), read or
// reset. sdk::qos::pf_stats_s is also the chip layer's in-memory record.
#pragma once

#include <cstdint>

#include "cardmsg/card_msg.h"

constexpr uint32_t PF_STATS_GET_ENDPOINT = 17;
constexpr uint32_t PF_STATS_GET_OPCODE = 42;  // operation 42, version 0
constexpr uint32_t PF_STATS_NUM_PFS = 8;

namespace sdk::qos {

constexpr uint32_t PF_STATS_MAX_QUEUES = 8;

// Ingress (RX) counters of one PF queue.
struct pf_ingress_stats_s {
    uint8_t valid;        // 1 when the queue is in use
    uint32_t queue;
    uint64_t pkt_count;   // ingress buffer count
    uint64_t byte_count;  // ingress buffer byte count
    uint64_t pkt_drop;    // ingress buffer drops
    uint64_t byte_drop;   // ingress buffer byte drops
    uint64_t queue_size;  // bytes
};
static_assert(sizeof(pf_ingress_stats_s) == 48);

// Egress (TX) counters of one PF queue.
struct pf_egress_stats_s {
    uint8_t valid;
    uint32_t queue;
    uint64_t pkt_count;   // egress buffer count
    uint64_t byte_count;  // egress buffer byte count
    uint64_t queue_size;  // bytes
};
static_assert(sizeof(pf_egress_stats_s) == 32);

// PF statistics of one PF port; the same layout on the card's wire.
struct pf_stats_s {
    uint32_t pf;
    uint32_t pad;
    pf_ingress_stats_s ingress[PF_STATS_MAX_QUEUES];
    pf_egress_stats_s egress[PF_STATS_MAX_QUEUES];
};
static_assert(sizeof(pf_stats_s) == 648);

}  // namespace sdk::qos

struct pf_stats_get_req_s {
    uint32_t pf;
    uint8_t reset;  // 1: reset the PF's counters, 0: read them
    uint8_t rsvd[3];
};
static_assert(sizeof(pf_stats_get_req_s) == 8);

struct pf_stats_get_rsp_s {
    uint32_t status;  // sdk::sdk_ret_t
    uint32_t rsvd;
    sdk::qos::pf_stats_s stats;
};
static_assert(sizeof(pf_stats_get_rsp_s) == 656);

inline constexpr auto k_pf_stats_get_msg = card_msg_declare<pf_stats_get_req_s, pf_stats_get_rsp_s>(
    PF_STATS_GET_ENDPOINT, PF_STATS_GET_OPCODE, "PF_STATS_GET", "get PF stats");
