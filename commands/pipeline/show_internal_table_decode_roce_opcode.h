// tarvok show pipeline internal table decode-roce-opcode: how each card's pipeline decodes RoCE opcodes.
// Not built yet: the node has its final texts and flags and fails when run.
#pragma once

#include <string>
#include <vector>

#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

class ShowPipelineInternalTableDecodeRoceOpcode : public card_cmd_s {
public:
    Cobalt::Talkback talkback;  // --card and --bdf are card_cmd_s's

    static constexpr Cobalt::CommandInfo info{.use = "decode-roce-opcode",
                                              .description = "Show decode_roce_opcode table entries"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
