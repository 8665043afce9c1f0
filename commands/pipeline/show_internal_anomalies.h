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
#include "commands/port/port_stats.h"
#include "commands/qos/pb_stats.h"
#include "commands/rdma/rdma_analyze.h"
#include "commands/rdma/show_lif_stats.h"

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
    std::string lif_uuid;      // empty: any LIF
    uint16_t lif_id = 0xFFFF;  // 0xFFFF: any LIF
    rdma_state_analyze_req_s req;  // its LIFs filled by the worker
    rdma_state_analyze_rsp_s rsp;
};

// status 0, or -1 when the LIF list or card memory cannot be reached, no
// LIF matches, or a LIF's queue state cannot be read (error: the analysis
// text). The findings are in rsp.
void rdma_state_analyze_cb(pipeline_anomalies_ctxt_s& ctxt);

// The scan's sections, in their fixed order.
enum pipeline_anomalies_section_e : uint8_t {
    PIPELINE_ANOMALIES_PORT,
    PIPELINE_ANOMALIES_PB,
    PIPELINE_ANOMALIES_INTERRUPTS,
    PIPELINE_ANOMALIES_LIF,
    PIPELINE_ANOMALIES_RDMA,
    PIPELINE_ANOMALIES_SECTIONS,
};

// One card's scan. The packet-buffer and interrupt queries run in children
// the runner forks before the workers start (pipeline_anomalies_start).
struct pipeline_anomalies_scan_ctxt_s : card_thread_ctxt_s {
    // The runner makes each card's context between the forks of the cards'
    // children. Every member starts cleared but the packet buffer's
    // statistics record, which the scan never reads (it takes the summary):
    // made with () the whole context would be cleared, and those 14 pages a
    // card would cost faults here and a page-table copy in each later fork.
    pipeline_anomalies_scan_ctxt_s()
        : card_thread_ctxt_s(), ports(), pb_child(), intr(), intr_child(), lifs(), rdma() {}

    bool on[PIPELINE_ANOMALIES_SECTIONS] = {};  // the sections asked for
    bool ran = false;                           // the worker went through the sections
    bool ok[PIPELINE_ANOMALIES_SECTIONS] = {};  // the sections that succeeded
    port_stats_get_ctxt_s ports;
    card_pb_ctxt_s pb;
    card_fork_s pb_child;
    card_interrupts_ctxt_s intr;
    card_fork_s intr_child;
    show_lif_stats_ctxt_s lifs;
    pipeline_anomalies_ctxt_s rdma;
};

// The runner's step before the workers: the children of the scopes asked for.
void pipeline_anomalies_start(pipeline_anomalies_scan_ctxt_s& ctxt);
// The sections in their fixed order; status: the last failed section's,
// else 0. Each section's records stay in the context; its failure texts go
// to error.
void pipeline_anomalies_cb(pipeline_anomalies_scan_ctxt_s& ctxt);
// What a card's scan found: in text each section's blocks (what is not 0),
// in JSON the card's "id" and the key of each section that succeeded.
void pipeline_anomalies_row(out_fields_s& out, const pipeline_anomalies_scan_ctxt_s& ctxt);
