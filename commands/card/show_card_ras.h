// tarvok show card internal ras block and statistics: a card's RAS catalogue
// (every block and sub-block with its handle, target and injection methods)
// and the error counters of one sub-block, named by its handle or by block
// and sub-block name (resolved on the first selected card, the handle then
// asked of every card). Both take --card and --bdf from show card, and with
// --json print the document even when no card could be shown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/runtime/card.h"
#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"
#include "commands/card/ras_catalogue.h"

class ShowRasBlocksCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "block", .description = "Enumerate RAS blocks and sub-blocks"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class ShowRasStatisticsCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    uint64_t handle;          // from --handle, or found by name on the first card
    std::string handle_text;  // --handle
    std::string block;        // --block
    std::string sub_block;    // --sub-block

    static constexpr Cobalt::CommandInfo info{.use = "statistics",
                                              .description = "Get RAS error statistics for a sub-block handle"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

struct ras_blocks_show_ctxt_s : card_thread_ctxt_s {
    std::vector<ras_block_info_s> blocks;
    ras_type_maps_s type_maps;
};

struct ras_statistics_show_ctxt_s : card_thread_ctxt_s {
    uint64_t handle = 0;  // the same for every card
    ras_error_report_s report = {};
    ras_type_maps_s type_maps;
};

void tarvok_ras_blocks_show_cb(ras_blocks_show_ctxt_s& ctxt);
void tarvok_ras_statistics_show_cb(ras_statistics_show_ctxt_s& ctxt);
