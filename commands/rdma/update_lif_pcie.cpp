#include "commands/rdma/update_lif_pcie.h"

#include "commands/cmd_not_available.h"

using Cobalt::detail::Command;

void UpdateLifPcieCommand::RegisterFlags() {
    Command::AddFlag(
        this, &read_relaxed_ordering, "read-relaxed-ordering",
        {.shorthand = "r",
         .usage = "Enable or disable PCIe relaxed ordering for read transaction - \"enable\" or \"disable\"",
         .value_name = "pcie-read-relaxed-ordering",
         .hidden = true});
    Command::AddFlag(
        this, &write_relaxed_ordering, "write-relaxed-ordering",
        {.shorthand = "w",
         .usage = "Enable or disable PCIe relaxed ordering for write transaction - \"enable\" or \"disable\"",
         .value_name = "pcie-write-relaxed-ordering"});
    Command::AddFlag(this, &relaxed_ordering, "relaxed-ordering",
                     {.shorthand = "p",
                      .usage = "Enable or disable PCIe relaxed ordering \"enable\" or \"disable\"",
                      .value_name = "pcie-relaxed-ordering",
                      .hidden = true});
}

int UpdateLifPcieCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
