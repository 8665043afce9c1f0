// The RDMA queues of a card's LIFs, by type (admin, send, receive,
// completion), picked by id or by state and error filters, shown as detail
// text, raw record dumps or JSON, with the count of each type in the text
// modes. Runs in the card's worker thread after card_sdk_init
// (app/runtime/card_sdk.h) and reads card memory only.
#pragma once

#include <cstdint>
#include <vector>

#include "api/jvx_lif.h"
#include "app/runtime/card.h"
#include "app/runtime/output.h"
#include "commands/rdma/rdma_lif_rsp.h"
#include "commands/rdma/rdma_qstate_filter.h"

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

using rdma_q_get_rsp_s = rdma_lif_rsps_s;

// One LIF: its selected queues into rsp's output (and count), or with json
// into lif_obj ("id", then one array per type walked). 0, also for a LIF
// that is not RDMA-enabled (nothing written); -1 when the LIF's queue-state
// map cannot be read (rsp's status and error set, nothing else written).
int32_t card_rdma_lif_queue_get(const card_s& card, const jvx_lif_info_s& lif, const rdma_q_get_req_s& req,
                                rdma_lif_q_get_rsp_s* rsp, json_obj_s* lif_obj);

// Every RDMA-enabled LIF of req in order, one result each; with json the card
// object in rsp->json. 0, or -1 when a LIF failed.
int32_t card_rdma_queue_get(const card_s& card, const rdma_q_get_req_s& req, rdma_q_get_rsp_s* rsp);
