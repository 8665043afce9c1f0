// The traffic and error counters of a card's RDMA queue pairs, read straight
// from their send and receive records in card memory: per pair its
// requester and responder statistics, as a table of the main counters (its
// legend once per process), a detail block, a block nested in another view,
// or JSON. Runs in the card's worker thread after card_sdk_init
// (app/runtime/card_sdk.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/jvx_lif.h"
#include "app/runtime/card.h"
#include "app/runtime/ip_addr.h"
#include "commands/rdma/rdma_lif_rsp.h"
#include "commands/rdma/rdma_qstate_filter.h"

// The request; the state selection is the base's. The selection is that of
// the queue-pair query (rdma_qp_filter_match). The text form is brief (the
// table), else nested, else detail; json is never set with either.
struct rdma_qp_stats_get_req_s : rdma_q_state_sel_s {
    std::vector<jvx_lif_info_s> lifs;  // lif_uuid, lif_id (low 16 bits), rdma_enabled
    std::vector<uint32_t> qp_ids;      // not empty: exactly these pairs, no other selection
    ip_addr_t src_ip{};                // IP_AF_NONE: no selection by address
    ip_addr_t dst_ip{};
    bool used = false;
    bool nested = false;
    bool json = false;
    bool tezra_cts = false;
    bool tezra_data = false;
    bool brief = false;
    bool skip_zero = false;  // detail and nested text: leave out the counters that are 0
};

using rdma_qp_stats_get_rsp_s = rdma_lif_rsps_s;

// One card's worker: the LIF named (by UUID or hardware id), else all the
// card's LIFs, then their pairs' statistics into rsp.
struct rdma_qp_stats_get_ctxt_s : card_thread_ctxt_s {
    std::string lif_uuid;      // empty: not given
    uint16_t lif_id = 0xFFFF;  // 0xFFFF: not given
    rdma_qp_stats_get_req_s req;
    int32_t result = 0;  // of card_rdma_queue_pair_stats_get
    rdma_qp_stats_get_rsp_s rsp;
};

// Every RDMA-enabled LIF of req in order, one result each; with json the
// card object in rsp->json. 0, or -1 when a LIF's queue state was not found.
int32_t card_rdma_queue_pair_stats_get(const card_s& card, const rdma_qp_stats_get_req_s& req,
                                       rdma_qp_stats_get_rsp_s* rsp);

void rdma_qp_stats_show_cb(rdma_qp_stats_get_ctxt_s& ctxt);
