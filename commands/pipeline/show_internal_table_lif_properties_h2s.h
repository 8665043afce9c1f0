// tarvok show pipeline internal table lif-properties-h2s: the LIF properties the cards' pipeline applies from host to
// switch, read one row at a time.
#pragma once

#include <string>
#include <vector>

#include "app/runtime/card_cmd.h"
#include "cardmsg/jvx_pipeline_msg.h"
#include "cli/cobalt.h"
#include "commands/pipeline/pipeline_table.h"

class ShowPipelineInternalTableLifPropertiesH2s : public card_cmd_s {
public:
    Cobalt::Talkback talkback;  // --card and --bdf are card_cmd_s's

    static constexpr Cobalt::CommandInfo info{
        .use = "lif-properties-h2s", .description = "Show LIF properties host-to-switch table entry information"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

using lif_properties_h2s_ctxt_s = pipeline_table_ctxt_s<lif_properties_h2s_entry_s>;

// The card's 16 rows, one exchange each on one channel; the first failing row
// ends it.
void lif_properties_h2s_get_cb(lif_properties_h2s_ctxt_s& ctxt);
// Six bytes stored least significant first, written most significant first.
std::string pipeline_mac_text(const uint8_t (&mac)[6]);
void lif_properties_h2s_table_print(const lif_properties_h2s_ctxt_s& ctxt);
