// tarvok clear pipeline internal state: resets, per card, the statistics of
// its ports, packet buffer and LIFs, scans its interrupts and clears the RDMA
// queues of all its LIFs, each step by the worker of the command that does it
// alone.
#pragma once

#include <string>
#include <vector>

#include "app/runtime/card.h"
#include "app/runtime/card_cmd.h"
#include "app/runtime/card_fork.h"
#include "cli/cobalt.h"
#include "commands/card/show_card_interrupts.h"
#include "commands/qos/pb_stats.h"

class ClearPipelineInternalStateCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;  // --card and --bdf are card_cmd_s's

    static constexpr Cobalt::CommandInfo info{.use = "state", .description = "Clear pipeline internal state"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

// One card's five steps. The packet-buffer clear and the interrupt scan run
// in children the runner forks before the workers start
// (pipeline_clear_state_start); steps 2 and 3 collect them.
struct pipeline_clear_state_ctxt_s : card_thread_ctxt_s {
    card_pb_clear_ctxt_s pb;
    card_fork_s pb_child;
    card_interrupts_ctxt_s intr;
    card_fork_s intr_child;
};

void pipeline_clear_state_start(pipeline_clear_state_ctxt_s& ctxt);
// Every step runs whatever the others did; status: the last step that
// failed, error: the failed steps' texts in step order.
void pipeline_clear_state_cb(pipeline_clear_state_ctxt_s& ctxt);
int32_t pipeline_clear_pb_stats(pipeline_clear_state_ctxt_s& ctxt);
int32_t pipeline_clear_rdma_queues(pipeline_clear_state_ctxt_s& ctxt);
