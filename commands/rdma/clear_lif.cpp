#include "commands/rdma/clear_lif.h"

#include "app/runtime/card_flags.h"
#include "commands/cmd_not_available.h"

using Cobalt::detail::Command;

void ClearLifCommand::RegisterFlags() {
    register_card_flags(this);
    Command::AddPersistentFlag(this, &lif, "lif",
                               {.shorthand = "l",
                                .usage = "Specify lif UUIDs as comma separated list",
                                .value_name = "lif-uuid1, lif-uuid2, ..."});
}

int ClearLifStatisticsCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
