#include "commands/rdma/show_lif_stats.h"

#include "commands/cmd_not_available.h"
#include "sdk/lib/pal/pal.h"

using Cobalt::detail::Command;

void ShowLifStatisticsCommand::RegisterFlags() {
    Command::AddFlag(this, &json, "json",
                     {.shorthand = "j", .usage = "Show logical interface (lif) statistics in json format"});
    // The RDMA counters live in the RDMA pipeline program's LIF area.
    if (sdk::lib::p4_program() == "tiven") {
        Command::AddFlag(this, &rdma, "rdma", {.usage = "Show logical interface (lif) rdma statistics"});
    }
}

int ShowLifStatisticsCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
