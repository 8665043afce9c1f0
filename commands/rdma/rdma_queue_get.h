// The RDMA queues of a card's LIFs, by type (admin, send, receive,
// completion), picked by id or by state and error filters, read into the
// LIF's record; shown as detail text, raw record dumps or JSON, with the
// count of each type in the text modes. The reader runs in the card's worker
// thread after card_sdk_init (app/runtime/card_sdk.h) and reads card memory
// only.
#pragma once

#include <cstdint>
#include <vector>

#include "api/jvx_lif.h"
#include "app/runtime/card.h"
#include "app/runtime/output.h"
#include "commands/rdma/rdma_lif_rsp.h"
#include "commands/rdma/rdma_qstate_filter.h"
#include "commands/rdma/rdma_qstate_read.h"

// The request; the state selection is the base's. The mode is raw, else
// json, else text (summary: the counts alone).
struct rdma_q_get_req_s : rdma_q_state_sel_s {
    std::vector<jvx_lif_info_s> lifs;  // lif_uuid, lif_id, desc.dcqcn_profile_addr, rdma_enabled
    uint32_t queue_id = UINT32_MAX;    // all ones: every queue the filters pass
    uint32_t queue_type = RDMA_QTYPE_ALL;
    bool status = false;  // text: each queue's status in place of its set-up
    bool summary = false;
    bool raw = false;
    bool json = false;
};

// A queue's record as read, for the raw dump.
struct rdma_queue_raw_s {
    uint32_t type;
    uint32_t id;
    uint8_t rec[RDMA_SQ_RECORD_SIZE];  // reversed; as long as the type's record
};

// One LIF's queues, in walk order (admin, send, receive, completion; ids
// ascending), those the selection passed: read (set-up, status or both as
// the mode shows them; nothing for the summary), or as raw records.
struct rdma_lif_queues_s : rdma_lif_result_s {
    uint32_t counts[4] = {};     // per type walked, in walk order
    bool walked[4] = {};         // the types the request asked for
    std::vector<rdma_qstate_s> queues;
    std::vector<rdma_queue_raw_s> raws;
};
using rdma_q_get_rsp_s = rdma_lif_rsps_s<rdma_lif_queues_s>;

// One LIF: its selected queues into rsp. 0, also for a LIF that is not
// RDMA-enabled (nothing read); -1 when the LIF's queue-state map cannot be
// read (rsp's status and error set, nothing else).
int32_t card_rdma_lif_queue_get(const card_s& card, const jvx_lif_info_s& lif, const rdma_q_get_req_s& req,
                                rdma_lif_queues_s* rsp);

// Every RDMA-enabled LIF of req in order, one record each. 0, or -1 when a
// LIF failed.
int32_t card_rdma_queue_get(const card_s& card, const rdma_q_get_req_s& req, rdma_q_get_rsp_s* rsp);

// One LIF in req's output mode: its text (each queue's block or dump, the
// counts of each type), or with json its object's fields ("id", then one
// list per type walked).
void rdma_queue_lif_row(out_fields_s& out, const card_s& card, const rdma_q_get_req_s& req,
                        const rdma_lif_queues_s& lif);
