// The card-wide RDMA counters (queue pairs, completion queues and memory
// regions created and deleted, ATS requests and invalidations, each with its
// failures): the per-card workers that read and reset them over the LIF
// service, their names and JSON keys in the card's order.
#pragma once

#include <cstdint>

#include "app/runtime/card.h"
#include "cardmsg/jvx_lif_msg.h"

struct rdma_global_stats_ctxt_s : card_thread_ctxt_s {
    uint64_t counters[RDMA_GLOBAL_STATS_COUNT] = {};
};

struct rdma_global_stat_name_s {
    const char* name;
    const char* key;
};
extern const rdma_global_stat_name_s k_rdma_global_stat_names[RDMA_GLOBAL_STATS_COUNT];

void rdma_stats_show_cb(rdma_global_stats_ctxt_s& ctxt);
void rdma_stats_clear_cb(card_thread_ctxt_s& ctxt);
