/*
 * Prepares each card worker before its RDMA routine runs. It narrows the card's LIF list to the
 * named LIF, stops with an error when nothing matches, and maps the card for the thread. Each of
 * the four callbacks runs its routine only when this preparation succeeds.
 */
#include "commands/rdma/rdma_lif_worker.h"

#include "app/runtime/card_sdk.h"
#include "app/runtime/lif_cmd.h"
#include "base/card_prefix.h"

bool rdma_lif_worker_ready(card_thread_ctxt_s& ctxt, const std::string& lif_uuid, uint16_t lif_id,
                           std::vector<jvx_lif_info_s>* lifs, const char* what) {
    ctxt.status = 0;
    std::vector<lif_filter_s> filters;
    // No filter is added when neither a UUID nor an id other than 0xFFFF is given, so every LIF is
    // listed.
    if (!lif_uuid.empty() || lif_id != 0xFFFF) filters.push_back({lif_id, lif_uuid});
    // The listing gets a context of its own; its rc and err reach the worker only on failure.
    card_cmd_ctxt_s list{0, "", ctxt.card};
    card_lif_list_get(list, filters, lifs);
    if (list.rc != 0) {
        ctxt.status = list.rc;
        ctxt.error = list.err;
        return false;
    }
    if (lifs->empty()) {
        // Unlike the card's other texts, this one ends no line: the next card
        // error, or the output after the list, follows it on the same line.
        ctxt.status = -1;
        ctxt.error = nic_msg_format(ctxt.card, std::string("ERROR - ") + what + ", no lifs found");
        return false;
    }
    // Mapping comes after the listing, so a card with no matching LIF is never mapped.
    if (card_sdk_init(ctxt.card, ctxt.error) < 0) {
        ctxt.status = -1;
        return false;
    }
    return true;
}

void rdma_qp_clear_cb(rdma_qp_clear_ctxt_s& ctxt) {
    if (rdma_lif_worker_ready(ctxt, ctxt.lif_uuid, ctxt.lif_id, &ctxt.req.lifs, "RDMA QP clear failure")) {
        ctxt.status = card_rdma_queue_pair_clear(ctxt.card, ctxt.req, &ctxt.rsp);
    }
}

void rdma_q_get_cb(rdma_q_get_ctxt_s& ctxt) {
    if (rdma_lif_worker_ready(ctxt, ctxt.lif_uuid, ctxt.lif_id, &ctxt.req.lifs, "RDMA queue get failure")) {
        ctxt.result = card_rdma_queue_get(ctxt.card, ctxt.req, &ctxt.rsp);
    }
}

void rdma_q_stats_get_cb(rdma_q_stats_get_ctxt_s& ctxt) {
    // This worker uses the same failure text as the queue-get worker.
    if (rdma_lif_worker_ready(ctxt, ctxt.lif_uuid, ctxt.lif_id, &ctxt.req.lifs, "RDMA queue get failure")) {
        ctxt.result = card_rdma_queue_stats_get(ctxt.card, ctxt.req, &ctxt.rsp);
    }
}

void rdma_qp_get_cb(rdma_qp_get_ctxt_s& ctxt) {
    if (rdma_lif_worker_ready(ctxt, ctxt.lif_uuid, ctxt.lif_id, &ctxt.req.lifs, "RDMA QP get failure")) {
        ctxt.result = card_rdma_queue_pair_get(ctxt.card, ctxt.req, &ctxt.rsp);
    }
}
