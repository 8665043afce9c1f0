// tarvok show pipeline internal table mac-vlan-filter: one entry of each
// card's MAC/VLAN filter table, or all of them. Its cards come from table's
// --card and --bdf.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/runtime/card_cmd.h"
#include "cardmsg/jvx_pipeline_msg.h"
#include "cli/cobalt.h"
#include "commands/pipeline/pipeline_table.h"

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

// A card's entries: the one asked for (and, when the card's count says more,
// the rest of its page as zeros), or every page of the walk in order.
struct mac_vlan_filter_ctxt_s : pipeline_table_ctxt_s<mac_vlan_filter_entry_s> {
    bool all = false;
    uint32_t table_index = 0;
};

void mac_vlan_filter_get_cb(mac_vlan_filter_ctxt_s& ctxt);
void mac_vlan_filter_table_print(const mac_vlan_filter_ctxt_s& ctxt);
