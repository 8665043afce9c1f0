// tarvok show pipeline internal anomalies: scans each card's ports, packet
// buffer, interrupts, LIFs and RDMA queues for signs of trouble and reports
// only what it finds. Also the RDMA state analysis of one card's LIFs, which
// show pipeline internal rdma anomalies runs alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/runtime/card.h"
#include "app/runtime/card_cmd.h"
#include "app/runtime/card_fork.h"
#include "app/runtime/output.h"
#include "cli/cobalt.h"
#include "commands/card/show_card_interrupts.h"
#include "commands/qos/pb_stats.h"
#include "commands/rdma/rdma_analyze.h"

class ShowPipelineInternalAnomaliesCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    // The scopes; none given means all five. --json, --card and --bdf are
    // card_cmd_s's.
    bool lif;
    bool port;
    bool rdma;
    bool interrupts;
    bool packet_buffer;

    static constexpr Cobalt::CommandInfo info{.use = "anomalies",
                                              .description = "Show pipeline internal anomalies commands"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

// The RDMA state analysis of one card: every LIF, or the one the filters
// name.
struct pipeline_anomalies_ctxt_s : card_thread_ctxt_s {
    pipeline_anomalies_ctxt_s() = default;  // not an aggregate: json_doc_s is made explicitly
    bool json = false;
    std::string lif_uuid;      // empty: any LIF
    uint16_t lif_id = 0xFFFF;  // 0xFFFF: any LIF
    rdma_state_analyze_req_s req;  // its LIFs filled by the worker
    rdma_state_analyze_rsp_s rsp;
    // With json, the LIFs' objects: an array in a document of the
    // context's own, grafted where the caller wants it.
    json_doc_s doc;
    json_obj_s* lifs = nullptr;
};

// status 0, or -1 when the LIF list or card memory cannot be reached, no
// LIF matches, or a LIF's queue state cannot be read (error: the analysis
// text). The findings are in rsp.output, or with json in lifs.
void rdma_state_analyze_cb(pipeline_anomalies_ctxt_s& ctxt);

// One card's scan. The packet-buffer and interrupt queries run in children
// the runner forks before the workers start (pipeline_anomalies_start).
struct pipeline_anomalies_scan_ctxt_s : card_thread_ctxt_s {
    pipeline_anomalies_scan_ctxt_s() = default;  // not an aggregate: json_doc_s is made explicitly
    uint8_t lif = 0;
    uint8_t port = 0;
    uint8_t rdma = 0;
    uint8_t interrupts = 0;
    uint8_t packet_buffer = 0;
    uint8_t json = 0;
    std::string text;  // the sections' blocks, in section order
    // The card's object ("id" and the keys of the sections that succeeded)
    // in a document of the card's own; null until the worker ran.
    json_doc_s doc;
    json_obj_s* obj = nullptr;
    card_pb_ctxt_s pb;
    card_fork_s pb_child;
    card_interrupts_ctxt_s intr;
    card_fork_s intr_child;
};

// The runner's step before the workers: the children of the scopes asked for.
void pipeline_anomalies_start(pipeline_anomalies_scan_ctxt_s& ctxt);
// The sections in their fixed order; status: the last failed section's,
// else 0. A failed section's key is left out of the card's object.
void pipeline_anomalies_cb(pipeline_anomalies_scan_ctxt_s& ctxt);
// The port and packet-buffer sections: blocks into text, texts into
// error, with json and once the section succeeded its key into the card's
// object; the section's status, also left in ctxt.status.
int32_t pipeline_port_anomalies_get(pipeline_anomalies_scan_ctxt_s& ctxt, json_obj_s* card_obj);
int32_t pipeline_pb_anomalies_get(pipeline_anomalies_scan_ctxt_s& ctxt, json_obj_s* card_obj);
