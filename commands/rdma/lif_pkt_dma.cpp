#include "commands/rdma/lif_pkt_dma.h"

#include "commands/cmd_not_available.h"

using Cobalt::detail::Command;

namespace {

void register_queue_id_flag(Cobalt::detail::CommandObject object, uint32_t* queue_id) {
    Command::AddFlag(object, queue_id, "queue-id",
                     {.shorthand = "q",
                      .usage = "Specify RDMA queue id",
                      .value_name = "queue-id",
                      .default_value = k_lif_queue_id_none});
}

}  // namespace

void ShowLifPktDMACommand::RegisterFlags() {
    register_queue_id_flag(this, &queue_id);
    Command::AddFlag(this, &json, "json",
                     {.shorthand = "j", .usage = "Show lif packet DMA address info in json format"});
}

int ShowLifPktDMACommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }

void UpdateLifPKtDMACommand::RegisterFlags() {
    Command::AddFlag(this, &adjust, "adjust",
                     {.shorthand = "a",
                      .usage = "Specify number of bytes to adjust",
                      .value_name = "no. of bytes to adjust",
                      .default_value = k_lif_pkt_dma_adjust_none});
    register_queue_id_flag(this, &queue_id);
}

int UpdateLifPKtDMACommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
