#include "commands/rdma/show_rdma.h"

#include "app/runtime/card_flags.h"
#include "commands/cmd_not_available.h"

using Cobalt::detail::Command;

void ShowRDMACommand::RegisterFlags() { register_card_flags(this); }

void ShowRDMAStatisticsCommand::RegisterFlags() {
    Command::AddFlag(this, &json, "json", {.shorthand = "j", .usage = "Display RDMA statistics in json format"});
}

int ShowRDMAStatisticsCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
