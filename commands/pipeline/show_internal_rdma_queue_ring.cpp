#include "commands/pipeline/show_internal_rdma_queue_ring.h"

#include "commands/cmd_not_available.h"

using Cobalt::detail::Command;

void ShowPipelineInternalRDMAQueueRing::RegisterFlags() {
    Command::AddFlag(this, &lif, "lif", {.usage = "Specify lif UUID", .value_name = "lif-uuid"});
    Command::AddFlag(
        this, &queue_id, "queue-id",
        {.usage = "Specify RDMA queue id", .value_name = "queue-id", .default_value = k_queue_ring_not_given});
    Command::AddFlag(
        this, &type, "type",
        {.usage = "Specify queue type (admin|aq, send|sq, receive|rq, completion|cq)", .value_name = "queue-type"});
    Command::AddFlag(this, &ring_id, "ring-id", {.usage = "Specify RDMA queue ring id", .value_name = "ring-id"});
    Command::AddFlag(this, &start_entry_id, "start-entry-id",
                     {.usage = "Specify start entry id for ring dump",
                      .value_name = "start-entry-id",
                      .default_value = k_queue_ring_not_given});
    Command::AddFlag(this, &num_entry, "num-entry",
                     {.usage = "Specify number of entries for ring dump",
                      .value_name = "num-entry",
                      .default_value = k_queue_ring_not_given});
}

int ShowPipelineInternalRDMAQueueRing::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
