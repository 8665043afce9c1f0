// The --list form of show rdma queue-pair and show rdma queue: each selected
// LIF's queue-pair ids as the card's firmware lists them (one
// LIF_RDMA_QP_LIST_GET a LIF), not read from card memory. A LIF's send and
// receive queues share their pair's id, so the queue form asks the same.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/jvx_lif.h"
#include "app/runtime/card.h"
#include "app/runtime/output.h"
#include "cardmsg/jvx_lif_msg.h"

struct rdma_lif_qp_list_s {
    jvx_lif_info_s lif;
    uint32_t bitmap[LIF_RDMA_QP_LIST_WORDS];
};

struct rdma_qp_list_get_ctxt_s : card_thread_ctxt_s {
    std::string lif_uuid;      // empty: any LIF
    uint16_t lif_id = 0xFFFF;  // 0xFFFF: any LIF
    std::vector<jvx_lif_info_s> lifs;
    std::vector<rdma_lif_qp_list_s> lists;  // the LIFs answered, in LIF order
};

struct rdma_q_list_get_ctxt_s : rdma_qp_list_get_ctxt_s {
    uint32_t queue_type = 0;  // RDMA_QTYPE_SEND or RDMA_QTYPE_RECV
};

// A card with no matching LIF is no failure: it lists nothing.
void rdma_qp_list_show_cb(rdma_qp_list_get_ctxt_s& ctxt);
void rdma_q_list_show_cb(rdma_q_list_get_ctxt_s& ctxt);

// A card's lists: per LIF its header (and queue type) and its ids wrapped
// under the label; in JSON the card's "id" and its "lif" list, each LIF's
// "id" (and "queue_type") and its ids.
void rdma_qp_list_row(out_fields_s& out, const rdma_qp_list_get_ctxt_s& ctxt);
void rdma_q_list_row(out_fields_s& out, const rdma_q_list_get_ctxt_s& ctxt);
