#include "commands/rdma/show_lif_pcie.h"

#include "commands/cmd_not_available.h"

using Cobalt::detail::Command;

void ShowLifPcieCommand::RegisterFlags() {
    Command::AddFlag(this, &json, "json",
                     {.shorthand = "j", .usage = "Show logical interface (lif) PCIE in json format"});
}

int ShowLifPcieCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
