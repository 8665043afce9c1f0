#include "commands/pipeline/clear_pipeline_internal_state.h"

#include "app/runtime/card_flags.h"
#include "app/runtime/card_run.h"
#include "commands/port/port_stats.h"
#include "commands/rdma/lif_workers.h"
#include "commands/rdma/rdma_queue_clear.h"

void ClearPipelineInternalStateCommand::RegisterFlags() { register_card_flags(this, {.kind = CARD_FLAGS_OWN}); }

namespace {

// A step's outcome into the card's: its status, and its text when it failed.
int32_t step_take(pipeline_clear_state_ctxt_s& ctxt, int32_t status, const std::string& error) {
    ctxt.status = status;
    if (status != 0) ctxt.error += error;
    return status;
}

int32_t pipeline_clear_port_stats(pipeline_clear_state_ctxt_s& ctxt) {
    port_cmd_ctxt_s port;
    port.card = ctxt.card;
    clear_port_statistics_cb(port);
    return step_take(ctxt, port.status, port.error);
}

// The listing is not wanted: the scan is what the step is for.
int32_t pipeline_clear_intr_scan(pipeline_clear_state_ctxt_s& ctxt) {
    card_fork_result_s r =
        card_fork_collect(ctxt.intr_child, k_card_interrupts_fork.query(ctxt.intr), k_card_interrupts_fork.opts);
    k_card_interrupts_fork.take(ctxt.intr, r);
    return step_take(ctxt, ctxt.intr.status,
                     ctxt.intr.api_error.empty() ? ctxt.intr.error : ctxt.intr.api_error);
}

int32_t pipeline_clear_lif_stats(pipeline_clear_state_ctxt_s& ctxt) {
    lif_stats_clear_ctxt_s lif;
    lif.card = ctxt.card;
    clear_lif_stats_cb(lif);
    return step_take(ctxt, lif.status, lif.error);
}

}  // namespace

int32_t pipeline_clear_pb_stats(pipeline_clear_state_ctxt_s& ctxt) {
    card_fork_result_s r = card_fork_collect(ctxt.pb_child, k_card_pb_clear_fork.query(ctxt.pb), k_card_pb_clear_fork.opts);
    k_card_pb_clear_fork.take(ctxt.pb, r);
    return step_take(ctxt, ctxt.pb.status, ctxt.pb.error);
}

int32_t pipeline_clear_rdma_queues(pipeline_clear_state_ctxt_s& ctxt) {
    rdma_queue_clear_ctxt_s rdma;
    rdma.card = ctxt.card;
    rdma_queue_clear_cb(rdma);
    return step_take(ctxt, rdma.status, rdma.error.empty() ? rdma.rsp.error : rdma.error);
}

void pipeline_clear_state_start(pipeline_clear_state_ctxt_s& ctxt) {
    ctxt.pb.card = ctxt.card;
    ctxt.pb.drop = ctxt.pb.summary = ctxt.pb.queue = 1;
    ctxt.pb_child = card_fork_start(k_card_pb_clear_fork.query(ctxt.pb));
    ctxt.intr.card = ctxt.card;
    ctxt.intr_child = card_fork_start(k_card_interrupts_fork.query(ctxt.intr));
}

void pipeline_clear_state_cb(pipeline_clear_state_ctxt_s& ctxt) {
    int32_t failed = 0;
    for (int32_t (*step)(pipeline_clear_state_ctxt_s&) :
         {pipeline_clear_port_stats, pipeline_clear_pb_stats, pipeline_clear_intr_scan, pipeline_clear_lif_stats,
          pipeline_clear_rdma_queues}) {
        ctxt.status = 0;
        if (step(ctxt) != 0) failed = ctxt.status;
    }
    ctxt.status = failed;
}

// A card that failed only in a forked step holds a wait status whose low
// byte is 0; the result stays -1 for any failed card, so such a card never
// ends the process with 0.
int ClearPipelineInternalStateCommand::Run(const std::vector<std::string>& args) {
    return card_action_run<pipeline_clear_state_ctxt_s>(
        this, {.work = {.cb = pipeline_clear_state_cb,
                        .timeout_s = 60,
                        .per_join = true,
                        .start = pipeline_clear_state_start}});
}
