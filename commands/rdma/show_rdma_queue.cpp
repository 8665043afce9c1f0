#include "commands/rdma/show_rdma_queue.h"

#include "app/runtime/card_flags.h"
#include "commands/cmd_not_available.h"
#include "sdk/lib/pal/pal.h"

using Cobalt::detail::Command;

namespace {

void register_queue_id_flag(Cobalt::detail::CommandObject object, uint32_t* queue_id) {
    Command::AddFlag(
        object, queue_id, "queue-id",
        {.usage = "Specify RDMA queue id", .value_name = "queue-id", .default_value = k_rdma_queue_id_all});
}

}  // namespace

void ShowRDMAQueueCommand::RegisterFlags() {
    Command::AddPersistentFlag(this, &lif, "lif", {.usage = "Specify lif UUID", .value_name = "lif-uuid"});
    register_lif_hw_id_flag(this, &lif_hw_id);
    register_queue_id_flag(this, &queue_id);
    Command::AddPersistentFlag(
        this, &type, "type",
        {.usage = "Specify queue type (admin|aq, send|sq, receive|rq, completion|cq)", .value_name = "queue-type"});
    Command::AddPersistentFlag(this, &status, "status", {.usage = "Show RDMA queue status"});
    Command::AddPersistentFlag(
        this, &state, "state",
        {.usage = "Specify comma separated list of queue states (all,reset,error,active,in-progress) ",
         .value_name = "queue-state1, queue-state2, ..."});
    Command::AddPersistentFlag(this, &error_disabled, "error-disabled", {.usage = "Show error-disabled queue pairs"});
    Command::AddFlag(this, &summary, "summary", {.usage = "Display RDMA queue summary"});
    Command::AddFlag(this, &raw, "raw", {.usage = "Display raw RDMA queue output", .hidden = true});
    Command::AddFlag(this, &json, "json", {.shorthand = "j", .usage = "Display RDMA queue in json format"});
    // The queue list is read from the RDMA pipeline program.
    if (sdk::lib::p4_program() == "tiven") {
        Command::AddFlag(
            this, &list, "list",
            {.usage = "Display list of queues, all other queue filters, except \"--type\", will be ignored"});
    }
}

int ShowRDMAQueueCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }

void ShowRDMAQueueStatisticsCommand::RegisterFlags() {
    register_lif_hw_id_flag(this, &lif_hw_id);
    Command::AddFlag(this, &drop, "drop", {.usage = "Show drop statistics"});
    register_queue_id_flag(this, &queue_id);
    Command::AddFlag(this, &json, "json", {.shorthand = "j", .usage = "Display RDMA queue in json format"});
}

int ShowRDMAQueueStatisticsCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
