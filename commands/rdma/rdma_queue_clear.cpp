/*
 * Clears the RDMA queue records of the requested LIFs on the card. Only when that succeeds and the
 * card's IPC channel opens, it sends the pipeline a notice, and the reply is discarded.
 */
#include "commands/rdma/rdma_queue_clear.h"

#include "app/runtime/card_ipc.h"
#include "cardmsg/jvx_pipeline_msg.h"
#include "commands/rdma/rdma_lif_worker.h"

void rdma_queue_clear_cb(rdma_queue_clear_ctxt_s& ctxt) {
    if (!rdma_lif_worker_ready(ctxt, ctxt.lif_uuid, ctxt.lif_id, &ctxt.req.lifs, "RDMA QP clear failure")) return;
    ctxt.status = card_rdma_queue_clear(ctxt.card, ctxt.req, &ctxt.rsp);
    if (ctxt.status != 0) return;
    card_ipc_channel_s ch;
    if (!card_ipc_open(&ch, ctxt.card).empty()) return;
    pipeline_status_rsp_s rsp{};
    (void)card_ipc_exchange(&ch, ctxt.card, k_rdma_queue_clear_notify_msg, &rsp);
}
