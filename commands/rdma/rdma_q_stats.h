// The statistics counters of a card's RDMA queues, read straight from card
// memory into the LIF's record: for an admin queue the management commands
// it carried, for a send queue its requester statistics, for a receive queue
// its responder statistics; shown as one text block per queue with the
// totals per type, or JSON. The reader runs in the card's worker thread
// after card_sdk_init (app/runtime/card_sdk.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/jvx_lif.h"
#include "app/runtime/card.h"
#include "app/runtime/output.h"
#include "commands/rdma/rdma_lif_rsp.h"
#include "commands/rdma/rdma_qstate_filter.h"
#include "commands/rdma/rdma_qstate_read.h"

// The request; the state selection is the base's (admin queues follow only
// all states).
struct rdma_q_stats_get_req_s : rdma_q_state_sel_s {
    std::vector<jvx_lif_info_s> lifs;  // lif_uuid, lif_id, desc.dcqcn_profile_addr, rdma_enabled
    uint32_t queue_id = UINT32_MAX;    // all ones: every queue the filters pass
    uint32_t queue_type = RDMA_QTYPE_ALL;
    bool drop = false;  // text: a receive queue's drop counters alone, nothing of the other types
    bool json = false;
};

// One LIF's queues with their counters, in walk order (admin, send,
// receive; ids ascending).
struct rdma_lif_q_stats_s : rdma_lif_result_s {
    uint32_t counts[3] = {};  // admin, send, receive
    std::vector<rdma_qstate_s> queues;
};
using rdma_q_stats_get_rsp_s = rdma_lif_rsps_s<rdma_lif_q_stats_s>;

// Every RDMA-enabled LIF of req in order, one record each (admin, send and
// receive queues; the completion total is always 0). 0, or -1 when a LIF's
// queue state was not found.
int32_t card_rdma_queue_stats_get(const card_s& card, const rdma_q_stats_get_req_s& req, rdma_q_stats_get_rsp_s* rsp);

// One queue (q.id, q.type and its statistics). Text: its block (with drop,
// a receive queue's drop counters alone, nothing of the other types' but
// the head). JSON: "spec" (type, id), then "statistics".
void rdma_q_stats_fields(out_fields_s& out, const card_s& card, const jvx_lif_info_s& lif, bool drop,
                         const rdma_qstate_s& q);
// One LIF: its queues' blocks and the totals, or its object's fields
// ("spec" with its "id", then the "queue" list).
void rdma_q_stats_lif_row(out_fields_s& out, const card_s& card, const rdma_q_stats_get_req_s& req,
                          const rdma_lif_q_stats_s& lif);
