// Anomaly reports over many RDMA queues of a card: the queue pairs a
// collective-library job names, and every queue of a card's LIFs. Both apply
// the queue rules (rdma_anomaly.h) and check completion-queue rings; both
// read card memory only (card_sdk_init first).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/jvx_lif.h"
#include "app/card.h"
#include "app/output.h"

struct rdma_tezra_analyze_req_s {
    jvx_lif_info_s lif;            // lif_uuid and lif_id are used
    std::vector<uint32_t> qp_ids;  // analysed in this order; an id may repeat
};

struct rdma_tezra_analyze_rsp_s {
    std::string output;  // appended to
    std::string error;   // replaced on failure
};

// The LIF header, the findings of each queue pair's send and receive queues,
// a line per pair whose two queues complete into different completion queues,
// the unequal rings of every completion queue the other pairs use (with the
// pairs that use it), and the three totals. 0, or -1 when a pair's completion
// queues disagreed or the LIF's queue state could not be read (then the
// output is left as it was).
int32_t card_rdma_qp_analyze(const card_s& card, const rdma_tezra_analyze_req_s& req, rdma_tezra_analyze_rsp_s* rsp);

struct rdma_state_analyze_req_s {
    std::vector<jvx_lif_info_s> lifs;  // lif_uuid, lif_id and rdma_enabled are used
};

struct rdma_state_analyze_rsp_s {
    std::string output;  // appended to
    std::string error;   // the last failed LIF's message
};

// Every queue of every RDMA LIF of req: send queues from 1, receive and
// completion queues from 0. Text: per LIF with findings, its header, the
// queues' lines and the non-zero totals. JSON: one object per LIF analysed
// appended to node, {"lif": {"spec": {"id"}}, "sq_state_anomalies",
// "rq_state_anomalies", "cq_state_anomalies"} (only "lif" for a LIF whose
// queue state could not be read). 0, or -1 when any LIF's queue state could
// not be read.
int32_t card_rdma_state_analyze(const card_s& card, const rdma_state_analyze_req_s& req, rdma_state_analyze_rsp_s* rsp,
                                bool json, json_obj_s* node);
