// tarvok show pipeline internal table key-table and key-table-xlate: a LIF's
// RDMA memory key tables, and one key's page-table translation, as read from
// card memory. Their cards come from table's --card and --bdf, or from the
// LIF --lif names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

class ShowPipelineInternalTableKeyTable : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    uint32_t lif_hw_id;    // --lif-hw-id, k_lif_hw_id_any when not given; --lif is card_cmd_s's
    std::string key_type;  // --key-type: "translation-only" or "memory-region"

    static constexpr Cobalt::CommandInfo info{.use = "key-table",
                                              .description = "Show pipeline internal table key-table"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class ShowPipelineInternalTableKeyTableXlate : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    uint32_t lif_hw_id;              // --lif-hw-id, k_lif_hw_id_any when not given; --lif is card_cmd_s's
    std::string key_xlate_index;     // --key-xlate-index
    std::string key_type;            // --key-type
    unsigned long address_to_xlate;  // --address-to-xlate; 0: none
    std::string level;               // --level

    static constexpr Cobalt::CommandInfo info{.use = "key-table-xlate",
                                              .description = "Show pipeline internal table key-table translations"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
