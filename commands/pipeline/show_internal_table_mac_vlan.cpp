#include "commands/pipeline/show_internal_table_mac_vlan.h"

#include "commands/cmd_not_available.h"

using Cobalt::detail::Command;

void ShowPipelineInternalTableMacVlan::RegisterFlags() {
    Command::AddFlag(
        this, &table_index, "table-index",
        {.shorthand = "i", .usage = "0-1023", .value_name = "table-index", .default_value = k_mac_vlan_table_size});
    Command::AddFlag(this, &all, "all", {.usage = "Display all the entries of mac vlan filter table"});
}

int ShowPipelineInternalTableMacVlan::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
