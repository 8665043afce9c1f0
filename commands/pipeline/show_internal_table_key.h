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
    std::string lif;       // --lif: a LIF UUID
    uint32_t lif_hw_id;    // --lif-hw-id, k_lif_hw_id_any when not given
    std::string key_type;  // --key-type: "translation-only" or "memory-region"

    static constexpr Cobalt::CommandInfo info{.use = "key-table",
                                              .description = "Show pipeline internal table key-table"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class ShowPipelineInternalTableKeyTableXlate : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    std::string lif;                 // --lif: a LIF UUID
    uint32_t lif_hw_id;              // --lif-hw-id, k_lif_hw_id_any when not given
    std::string key_xlate_index;     // --key-xlate-index
    std::string key_type;            // --key-type
    unsigned long address_to_xlate;  // --address-to-xlate; 0: none
    std::string level;               // --level

    static constexpr Cobalt::CommandInfo info{.use = "key-table-xlate",
                                              .description = "Show pipeline internal table key-table translations"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

// The selection of the views that take one LIF (--lif, --lif-hw-id) or
// cards: --lif with --lif-hw-id, --lif with --card or --bdf
// (lif_and_cards_text), --lif-hw-id without either, each refused on stderr;
// then the one card that holds --lif, or the cards of --card and --bdf (read
// by name from object). 0, or -1 after the message.
int32_t key_table_select(card_cmd_s* cmd, Cobalt::detail::CommandObject object, const std::string& lif,
                         uint32_t lif_hw_id, const char* lif_and_cards_text);
