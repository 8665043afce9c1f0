// The per-card workers that read or clear a card's RDMA queue state: each
// narrows the card's LIFs to the one named (by UUID or hardware id) or takes
// them all, maps the card for its own thread and hands the LIFs to its
// routine. They differ only in the routine and in where its value goes: the
// clear worker's value is the card's status, the readers' the result (their
// routines report per-LIF failures in the response).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/jvx_lif.h"
#include "app/runtime/card.h"
#include "commands/rdma/rdma_q_stats.h"
#include "commands/rdma/rdma_qclear.h"
#include "commands/rdma/rdma_qp_get.h"
#include "commands/rdma/rdma_queue_get.h"

// One card's context; req.lifs is filled by the worker, the rest of req by
// the command.
template <class Req, class Rsp>
struct rdma_lif_worker_ctxt_s : card_thread_ctxt_s {
    std::string lif_uuid;      // empty: any LIF
    uint16_t lif_id = 0xFFFF;  // 0xFFFF: any LIF
    Req req;
    int32_t result = 0;  // the routine's value (readers)
    Rsp rsp;
};

struct rdma_qp_clear_ctxt_s : card_thread_ctxt_s {
    std::string lif_uuid;
    uint16_t lif_id = 0xFFFF;
    rdma_qp_clear_req_s req;
    rdma_qp_clear_rsp_s rsp;
};

using rdma_q_get_ctxt_s = rdma_lif_worker_ctxt_s<rdma_q_get_req_s, rdma_q_get_rsp_s>;
using rdma_q_stats_get_ctxt_s = rdma_lif_worker_ctxt_s<rdma_q_stats_get_req_s, rdma_q_stats_get_rsp_s>;
using rdma_qp_get_ctxt_s = rdma_lif_worker_ctxt_s<rdma_qp_get_req_s, rdma_qp_get_rsp_s>;

// The steps before the routine: status 0, the card's matching LIFs into
// *lifs, card_sdk_init. False (status and error set) when the LIF list
// cannot be read, no LIF matches ("<prefix>ERROR - <what>, no lifs found",
// no line end) or the card cannot be mapped.
bool rdma_lif_worker_ready(card_thread_ctxt_s& ctxt, const std::string& lif_uuid, uint16_t lif_id,
                           std::vector<jvx_lif_info_s>* lifs, const char* what);

void rdma_qp_clear_cb(rdma_qp_clear_ctxt_s& ctxt);
void rdma_q_get_cb(rdma_q_get_ctxt_s& ctxt);
void rdma_q_stats_get_cb(rdma_q_stats_get_ctxt_s& ctxt);
void rdma_qp_get_cb(rdma_qp_get_ctxt_s& ctxt);
