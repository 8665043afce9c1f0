#include "commands/rdma/show_rdma_qp.h"

#include "app/runtime/card_flags.h"
#include "commands/cmd_not_available.h"
#include "sdk/lib/pal/pal.h"

using Cobalt::detail::Command;

namespace {

// The two flags queue-pair and its statistics both have as their own.
void register_qp_id_flags(Cobalt::detail::CommandObject object, uint32_t* lif_hw_id, std::string* queue_pair_id) {
    register_lif_hw_id_flag(object, lif_hw_id);
    Command::AddFlag(object, queue_pair_id, "queue-pair-id",
                     {.usage = "Specify the queue pair id as a comma separated list (along with lif uuid)",
                      .value_name = "queue-pair-id1, queue-pair-id2, ..."});
}

}  // namespace

void ShowRDMAQPCommand::RegisterFlags() {
    Command::AddPersistentFlag(this, &lif, "lif", {.usage = "Specify lif UUID", .value_name = "lif-uuid"});
    register_qp_id_flags(this, &lif_hw_id, &queue_pair_id);
    Command::AddPersistentFlag(this, &src_ip, "src-ip",
                               {.usage = "Specify queue pair source IP address", .value_name = "source-ip"});
    Command::AddPersistentFlag(this, &dst_ip, "dst-ip",
                               {.usage = "Specify queue pair destination IP address", .value_name = "destination-ip"});
    Command::AddPersistentFlag(
        this, &state, "state",
        {.usage = "Specify comma separated list of queue pair states (all,reset,error,active,in-progress) ",
         .value_name = "state1, state2, ..."});
    Command::AddPersistentFlag(this, &error_disabled, "error-disabled", {.usage = "Show error-disabled queue pairs"});
    Command::AddFlag(this, &used, "used", {.usage = "Show only used queue pairs"});
    Command::AddPersistentFlag(this, &tezra_cts, "tezra-cts", {.usage = "Show TEZRA CTS queue pairs"});
    Command::AddPersistentFlag(this, &tezra_data, "tezra-data", {.usage = "Show TEZRA data queue pairs"});
    Command::AddFlag(this, &status, "status", {.usage = "Display operational status of the queue pair"});
    Command::AddFlag(this, &summary, "summary", {.usage = "Display queue pair summary"});
    Command::AddFlag(this, &detail, "detail", {.usage = "Display detailed output"});
    Command::AddFlag(this, &raw, "raw", {.usage = "Display raw output", .hidden = true});
    Command::AddFlag(this, &json, "json", {.shorthand = "j", .usage = "Display json output"});
    // The queue-pair list is read from the RDMA pipeline program.
    if (sdk::lib::p4_program() == "tiven") {
        Command::AddFlag(this, &list, "list",
                         {.usage = "Display list of queue-pairs, all other queue-pair filters will be ignored"});
    }
}

int ShowRDMAQPCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }

void ShowRDMAQPStatisticsCommand::RegisterFlags() {
    register_qp_id_flags(this, &lif_hw_id, &queue_pair_id);
    Command::AddFlag(this, &json, "json",
                     {.shorthand = "j", .usage = "Show RDMA queue pair statistics in json format"});
    Command::AddFlag(this, &brief, "brief", {.usage = "Show RDMA queue pair statistics brief"});
    Command::AddFlag(this, &skip_zero, "skip-zero",
                     {.usage = "Show only non-zero queue pair statistics (not-applicable for json)"});
}

int ShowRDMAQPStatisticsCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
