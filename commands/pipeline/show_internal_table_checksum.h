// tarvok show pipeline internal table checksum: the entries of each card's checksum TCAM.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/runtime/card_cmd.h"
#include "cardmsg/jvx_pipeline_msg.h"
#include "commands/pipeline/pipeline_table.h"
#include "cli/cobalt.h"

class ShowPipelineInternalTableChecksum : public card_cmd_s {
public:
    Cobalt::Talkback talkback;  // --card and --bdf are card_cmd_s's

    static constexpr Cobalt::CommandInfo info{.use = "checksum", .description = "Show checksum TCAM table entries"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

using checksum_ctxt_s = pipeline_table_ctxt_s<checksum_entry_s>;

// The card's whole table, page by page.
void show_checksum_info_cb(checksum_ctxt_s& ctxt);
// The table of one card: frame, header, a row per entry, frame.
void checksum_table_print(const checksum_ctxt_s& ctxt);
// The headers an entry matches, "+" joined; "none" when it names none.
std::string checksum_key_text(uint8_t key, uint8_t key_qual);
// The checksums an action code updates.
const char* checksum_action_text(uint8_t action);
