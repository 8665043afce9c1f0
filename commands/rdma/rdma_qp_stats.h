// The traffic and error counters of a card's RDMA queue pairs, read straight
// from their send and receive records in card memory into the LIF's record:
// per pair its requester and responder statistics; shown as a table of the
// main counters (its legend printed once by the view), a detail block, a block
// nested in another view, or JSON. The reader runs in the card's worker
// thread after card_sdk_init (app/runtime/card_sdk.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/jvx_lif.h"
#include "app/runtime/card.h"
#include "app/runtime/ip_addr.h"
#include "commands/rdma/rdma_lif_rsp.h"
#include "app/runtime/output.h"
#include "commands/rdma/rdma_qstate_filter.h"
#include "commands/rdma/rdma_qstate_stats.h"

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

// The counters of one pair.
struct rdma_qp_stats_rec_s {
    uint32_t id;
    rdma_sq_stats_s sq;
    rdma_rq_stats_s rq;
};

// A row of the brief table: the pair and its ten counters.
struct rdma_qp_stats_row_s {
    uint32_t id;
    uint64_t v[10];
};

// One LIF's pairs, those the selection passed in id order: their counters,
// or for the brief table the rows of the pairs that have a counter of the
// table not 0 (count is theirs).
struct rdma_lif_qp_stats_s : rdma_lif_result_s {
    std::vector<rdma_qp_stats_rec_s> pairs;
    std::vector<rdma_qp_stats_row_s> rows;
};
using rdma_qp_stats_get_rsp_s = rdma_lif_rsps_s<rdma_lif_qp_stats_s>;

// One card's worker: the LIF named (by UUID or hardware id), else all the
// card's LIFs, then their pairs' statistics into rsp.
struct rdma_qp_stats_get_ctxt_s : card_thread_ctxt_s {
    std::string lif_uuid;      // empty: not given
    uint16_t lif_id = 0xFFFF;  // 0xFFFF: not given
    rdma_qp_stats_get_req_s req;
    int32_t result = 0;  // of card_rdma_queue_pair_stats_get
    rdma_qp_stats_get_rsp_s rsp;
};

// Every RDMA-enabled LIF of req in order, one record each. 0, or -1 when a
// LIF's queue state was not found.
int32_t card_rdma_queue_pair_stats_get(const card_s& card, const rdma_qp_stats_get_req_s& req,
                                       rdma_qp_stats_get_rsp_s* rsp);

// The legend of the brief table, which the view prints once before the
// first LIF's table; nullptr for the other forms.
const char* rdma_qp_stats_legend(const rdma_qp_stats_get_req_s& req);

// One LIF in req's form: the brief table (LIF header, rows, closing rule), the detail blocks or the nested ones, the count of pairs (not
// nested); or with json its object's fields ("spec" with its "id", then the
// "queue_pair" list).
void rdma_qp_stats_lif_row(out_fields_s& out, const card_s& card, const rdma_qp_stats_get_req_s& req,
                           const rdma_lif_qp_stats_s& lif);

void rdma_qp_stats_show_cb(rdma_qp_stats_get_ctxt_s& ctxt);
