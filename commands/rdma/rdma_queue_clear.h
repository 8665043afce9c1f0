// The per-card worker that wipes RDMA queue records (of one LIF, named by
// UUID or hardware id, or of every LIF) and then tells the card's pipeline
// service that the host has done so.
#pragma once

#include <cstdint>
#include <string>

#include "app/runtime/card.h"
#include "commands/rdma/rdma_qclear.h"

struct rdma_queue_clear_ctxt_s : card_thread_ctxt_s {
    std::string lif_uuid;      // empty: any LIF
    uint16_t lif_id = 0xFFFF;  // 0xFFFF: any LIF
    rdma_q_clear_req_s req;    // lifs filled by the worker
    rdma_q_clear_rsp_s rsp;
};

// status: 0, or -1 when no LIF matches, the LIF list or the card's memory
// cannot be reached or a record could not be wiped. The notice goes out
// once, after a clear that succeeded; its outcome changes nothing, as the
// records are already wiped.
void rdma_queue_clear_cb(rdma_queue_clear_ctxt_s& ctxt);
