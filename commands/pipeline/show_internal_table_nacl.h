// tarvok show pipeline internal table nacl: the entries of each card's NACL table.
// Not built yet: the node has its final texts and flags and fails when run.
#pragma once

#include <string>
#include <vector>

#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

class ShowPipelineInternalTableNacl : public card_cmd_s {
public:
    Cobalt::Talkback talkback;  // --card and --bdf are card_cmd_s's

    static constexpr Cobalt::CommandInfo info{.use = "nacl", .description = "Show NACL table entries"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
