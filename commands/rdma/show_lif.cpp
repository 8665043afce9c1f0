#include "commands/rdma/show_lif.h"

#include "app/runtime/card_flags.h"
#include "commands/cmd_not_available.h"

using Cobalt::detail::Command;

void ShowLifCommand::RegisterFlags() {
    register_card_flags(this, {.nic_card = true});
    Command::AddPersistentFlag(this, &lif, "lif",
                               {.shorthand = "l",
                                .usage = "Specify lif UUIDs as comma separated list",
                                .value_name = "lif-uuid1, lif-uuid2, ..."});
    Command::AddFlag(this, &json, "json",
                     {.shorthand = "j", .usage = "Show logical interface (lif) information in json format"});
    Command::AddFlag(this, &detail, "detail",
                     {.shorthand = "d", .usage = "Show logical interface (lif) information in detail"});
}

int ShowLifCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }

int ShowLifInternalQueuetoUDMapCommand::Run(const std::vector<std::string>& args) {
    return cmd_not_available(talkback);
}
