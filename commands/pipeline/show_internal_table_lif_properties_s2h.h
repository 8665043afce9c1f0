// tarvok show pipeline internal table lif-properties-s2h: the LIF properties the cards' pipeline applies from switch to
// host.
#pragma once

#include <string>
#include <vector>

#include "app/runtime/card_cmd.h"
#include "cardmsg/jvx_pipeline_msg.h"
#include "cli/cobalt.h"
#include "commands/pipeline/pipeline_table.h"

class ShowPipelineInternalTableLifPropertiesS2H : public card_cmd_s {
public:
    Cobalt::Talkback talkback;  // --card and --bdf are card_cmd_s's

    static constexpr Cobalt::CommandInfo info{.use = "lif-properties-s2h",
                                              .description = "Show LIF properties table information"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

using lif_properties_s2h_ctxt_s = pipeline_table_ctxt_s<lif_properties_s2h_entry_s>;

// The card's table, both passes, page by page.
void show_lif_properties_s2h_info_cb(lif_properties_s2h_ctxt_s& ctxt);
void lif_properties_s2h_table_print(const lif_properties_s2h_ctxt_s& ctxt);
