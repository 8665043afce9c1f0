// tarvok show pipeline internal table rss-indir: the RSS indirection entries of every LIF of each card.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/runtime/card_cmd.h"
#include "cardmsg/jvx_pipeline_msg.h"
#include "commands/pipeline/pipeline_table.h"
#include "cli/cobalt.h"

class ShowPipelineInternalTableRssIndir : public card_cmd_s {
public:
    Cobalt::Talkback talkback;  // --card and --bdf are card_cmd_s's

    static constexpr Cobalt::CommandInfo info{.use = "rss-indir",
                                              .description = "Show RSS indirection table information"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

using rss_indir_ctxt_s = pipeline_table_ctxt_s<rss_indir_entry_s>;

// The card's whole table, page by page.
void show_rss_indir_info_cb(rss_indir_ctxt_s& ctxt);
// The table of one card: frame, header, a row per entry, frame.
void rss_indir_table_print(const rss_indir_ctxt_s& ctxt);
