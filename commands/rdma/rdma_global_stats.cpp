/*
 * Reads and resets the card-wide RDMA counters over card IPC, one worker per card. The show worker
 * requests the counters and copies them into its context only when the exchange left no error
 * text. The clear worker opens a channel and then sends the clear message. Both set status to 0
 * when error is empty and to -1 otherwise.
 */
#include "commands/rdma/rdma_global_stats.h"

#include <cstring>

#include "app/runtime/card_ipc.h"

// Entry i labels counters[i], as its text name and then its JSON key, so the order here must
// follow the card's counter order.
const rdma_global_stat_name_s k_rdma_global_stat_names[RDMA_GLOBAL_STATS_COUNT] = {
    {"Queue pair create", "queue_pair_create"},
    {"Queue pair create failed", "queue_pair_create_failed"},
    {"Queue pair delete", "queue_pair_delete"},
    {"Queue pair delete failed", "queue_pair_delete_failed"},
    {"Completion queue create", "completion_queue_create"},
    {"Completion queue create failed", "completion_queue_create_failed"},
    {"Completion queue delete", "completion_queue_delete"},
    {"Completion queue delete failed", "completion_queue_delete_failed"},
    {"Memory region create", "memory_region_create"},
    {"Memory region create failed", "memory_region_create_failed"},
    {"Memory region delete", "memory_region_delete"},
    {"Memory region delete failed", "memory_region_delete_failed"},
    {"Address Translation Service request", "address_translation_service_request"},
    {"Address Translation Service request failed", "address_translation_service_request_failed"},
    {"Address Translation Service invalidate", "address_translation_service_invalidate"},
    {"Address Translation Service invalidate failed", "address_translation_service_invalidate_failed"},
};

void rdma_stats_show_cb(rdma_global_stats_ctxt_s& ctxt) {
    rdma_global_stats_get_rsp_s rsp{};
    ctxt.error = card_ipc_request(ctxt.card, k_rdma_global_stats_get_msg, rdma_global_stats_get_req_s{}, &rsp);
    ctxt.status = ctxt.error.empty() ? 0 : -1;
    // On failure the context's counters keep their zero initial values, because the reply is not
    // copied.
    if (ctxt.status == 0) memcpy(ctxt.counters, rsp.counters, sizeof(ctxt.counters));
}

void rdma_stats_clear_cb(card_thread_ctxt_s& ctxt) {
    svc_status_rsp_s rsp{};
    card_ipc_channel_s ch;
    ctxt.error = card_ipc_open(&ch, ctxt.card);
    // The exchange runs only when the open succeeded, so error holds the text of the first step
    // that failed.
    if (ctxt.error.empty()) ctxt.error = card_ipc_exchange(&ch, ctxt.card, k_rdma_global_stats_clear_msg, &rsp);
    ctxt.status = ctxt.error.empty() ? 0 : -1;
}
