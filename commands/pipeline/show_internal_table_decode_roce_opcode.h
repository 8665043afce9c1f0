// tarvok show pipeline internal table decode-roce-opcode: how each card's pipeline decodes RoCE opcodes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/runtime/card_cmd.h"
#include "cardmsg/jvx_pipeline_msg.h"
#include "commands/pipeline/pipeline_table.h"
#include "cli/cobalt.h"

class ShowPipelineInternalTableDecodeRoceOpcode : public card_cmd_s {
public:
    Cobalt::Talkback talkback;  // --card and --bdf are card_cmd_s's

    static constexpr Cobalt::CommandInfo info{.use = "decode-roce-opcode",
                                              .description = "Show decode_roce_opcode table entries"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

using decode_roce_opcode_ctxt_s = pipeline_table_ctxt_s<decode_roce_opcode_entry_s>;

// The card's whole table, page by page.
void show_decode_roce_opcode_info_cb(decode_roce_opcode_ctxt_s& ctxt);
// The table of one card: frame, header, a row per entry, frame.
void decode_roce_opcode_table_print(const decode_roce_opcode_ctxt_s& ctxt);
// The flags text of an entry: the codes of its queue type's set bits, "-"
// joined, or "-" for none.
std::string decode_roce_opcode_flags_text(uint8_t qtype, uint16_t flags);
// "RC" ... "XRC" by bits 5-7 of the opcode byte, else "Unknown".
const char* decode_roce_opcode_service(uint32_t index);
