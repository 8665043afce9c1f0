// tarvok show pipeline internal table nacl: the entries of each card's NACL table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/runtime/card_cmd.h"
#include "cardmsg/jvx_pipeline_msg.h"
#include "cli/cobalt.h"
#include "commands/pipeline/pipeline_table.h"

class ShowPipelineInternalTableNacl : public card_cmd_s {
public:
    Cobalt::Talkback talkback;  // --card and --bdf are card_cmd_s's

    static constexpr Cobalt::CommandInfo info{.use = "nacl", .description = "Show NACL table entries"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

// One NACL row, its body read by its direction: an ingress row has no TM
// port, an egress row no LIFs, queue type or queue id (all 0).
struct nacl_entry_s {
    uint32_t index = 0;
    uint8_t dir = 0;
    uint16_t lif_id = 0;
    uint8_t tm_port = 0;
    uint32_t action = 0;
    uint8_t nh_type = 0;
    uint16_t nh_id = 0;
    uint16_t lif = 0;
    uint8_t qtype = 0;
    uint32_t qid = 0;
};

using nacl_ctxt_s = pipeline_table_ctxt_s<nacl_wire_entry_s>;

// The card's table, both passes, page by page.
void show_nacl_info_cb(nacl_ctxt_s& ctxt);
nacl_entry_s nacl_entry_unpack(const nacl_wire_entry_s& w);
const char* nacl_action_text(uint32_t action);
const char* nacl_nh_type_text(uint8_t type);
const char* nacl_qtype_text(uint8_t qtype);
void nacl_table_print(const nacl_ctxt_s& ctxt);
