// tarvok show pipeline internal table mac-vlan-filter: one entry of each
// card's MAC/VLAN filter table, or all of them. Its cards come from table's
// --card and --bdf. Not built yet: the node has its final texts and flags and
// fails when run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

// The table's entries are 0 to 1023; --table-index holds one past them when
// not given.
inline constexpr uint32_t k_mac_vlan_table_size = 1024;

class ShowPipelineInternalTableMacVlan : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    uint32_t table_index;  // --table-index, k_mac_vlan_table_size when not given
    bool all;              // --all

    static constexpr Cobalt::CommandInfo info{.use = "mac-vlan-filter",
                                              .description = "MAC_VLAN_FILTER table entry information"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
