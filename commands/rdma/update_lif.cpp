#include "commands/rdma/update_lif.h"

#include "app/runtime/card_flags.h"
#include "commands/cmd_not_available.h"

using Cobalt::detail::Command;

void UpdateLifCommand::RegisterFlags() {
    register_card_flags(this);
    Command::AddPersistentFlag(this, &lif, "lif",
                               {.shorthand = "l",
                                .usage = "Specify lif UUIDs as comma seprated list",
                                .value_name = "lif-uuid1, lif-uuid2, ..."});
    Command::AddFlag(this, &rdma_mtu, "rdma-mtu",
                     {.usage = "RDMA payload MTU (0, 1024, 2048, 4096 or 8192)",
                      .value_name = "rdma-payload-mtu",
                      .default_value = k_lif_rdma_mtu_none,
                      .hidden = true});
}

int UpdateLifCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
