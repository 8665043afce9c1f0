// tarvok show pipeline internal table rss-params: each card's RSS parameters per index and direction.
#pragma once

#include <string>
#include <vector>

#include "app/runtime/card_cmd.h"
#include "cardmsg/jvx_pipeline_msg.h"
#include "cli/cobalt.h"
#include "commands/pipeline/pipeline_table.h"

class ShowPipelineInternalTableRssParams : public card_cmd_s {
public:
    Cobalt::Talkback talkback;  // --card and --bdf are card_cmd_s's

    static constexpr Cobalt::CommandInfo info{.use = "rss-params",
                                              .description = "Show RSS paramater table information"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

using rss_params_ctxt_s = pipeline_table_ctxt_s<rss_params_entry_s>;

// The card's table, both passes, page by page.
void show_rss_params_info_cb(rss_params_ctxt_s& ctxt);
// The 40 key bytes as 80 lower-case hex digits.
std::string rss_params_key_text(const rss_params_entry_s& e);
// The table of one card: frame, header, a row per entry, frame.
void rss_params_table_print(const rss_params_ctxt_s& ctxt);
