// Anomaly reports over many RDMA queues of a card: the queue pairs a
// collective-library job names, and every queue of a card's LIFs. Both apply
// the queue rules (rdma_anomaly.h) and check completion-queue rings; both
// read card memory only (card_sdk_init first) into records, which the views
// print after their workers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/jvx_lif.h"
#include "app/runtime/card.h"
#include "app/runtime/output.h"
#include "commands/rdma/rdma_anomaly.h"

struct rdma_tezra_analyze_req_s {
    jvx_lif_info_s lif;            // lif_uuid and lif_id are used
    std::vector<uint32_t> qp_ids;  // analysed in this order; an id may repeat
};

// One pair of the job: its send and receive queues' findings, and the
// completion queues of the two when they differ.
struct rdma_pair_analysis_s {
    uint32_t id;
    rdma_queue_anomalies_s sq;  // no findings: nothing found
    rdma_queue_anomalies_s rq;
    bool cq_mismatch = false;
    uint32_t sq_cq = 0;
    uint32_t rq_cq = 0;
};

// A completion queue the other pairs use whose rings are not all equal.
struct rdma_cq_analysis_s {
    uint32_t id;
    std::vector<uint32_t> pairs;  // that use it, in the order analysed
    struct ring_s {
        uint32_t index;
        uint16_t pi;
        uint16_t ci;
    };
    std::vector<ring_s> rings;  // the unequal ones
};

struct rdma_tezra_analyze_rsp_s {
    jvx_lif_info_s lif;
    bool read = false;  // the LIF's queue state was read
    std::vector<rdma_pair_analysis_s> pairs;
    std::vector<rdma_cq_analysis_s> cqs;  // by id
    std::string error;                    // replaced on failure
};

// The findings of each queue pair's send and receive queues, whether its
// two queues complete into different completion queues, and the unequal
// rings of every completion queue the other pairs use (with the pairs that
// use it). 0, or -1 when a pair's completion queues disagreed or the LIF's
// queue state could not be read (then nothing else is set).
int32_t card_rdma_qp_analyze(const card_s& card, const rdma_tezra_analyze_req_s& req, rdma_tezra_analyze_rsp_s* rsp);

// The text of one analysis: the LIF header, each pair's findings and
// completion-queue line, the completion queues' lines and the three totals;
// nothing for a LIF whose queue state was not read.
void rdma_qp_analysis_print(const card_s& card, const rdma_tezra_analyze_rsp_s& rsp);

struct rdma_state_analyze_req_s {
    std::vector<jvx_lif_info_s> lifs;  // lif_uuid, lif_id and rdma_enabled are used
};

// The findings of one LIF's queues, by type.
struct rdma_lif_anomalies_s {
    jvx_lif_info_s lif;
    bool read = false;  // the LIF's queue state was read
    std::vector<rdma_queue_anomalies_s> sq;
    std::vector<rdma_queue_anomalies_s> rq;
    std::vector<rdma_queue_anomalies_s> cq;
};

struct rdma_state_analyze_rsp_s {
    std::vector<rdma_lif_anomalies_s> lifs;  // each RDMA LIF analysed, in order
    std::string error;                       // the last failed LIF's message
};

// Every queue of every RDMA LIF of req: send queues from 1, receive and
// completion queues from 0. 0, or -1 when any LIF's queue state could not
// be read.
int32_t card_rdma_state_analyze(const card_s& card, const rdma_state_analyze_req_s& req, rdma_state_analyze_rsp_s* rsp);

// The analysis of a card's LIFs. Text: per LIF with findings, its header,
// the queues' lines and the non-zero totals. JSON: one object per LIF
// analysed at the end of list, {"lif": {"spec": {"id"}}, "sq_state_anomalies",
// "rq_state_anomalies", "cq_state_anomalies"} (only "lif" for a LIF whose
// queue state could not be read).
void rdma_state_analysis_fields(out_fields_s& out, const out_list_s& list, const card_s& card,
                                const rdma_state_analyze_rsp_s& rsp);
