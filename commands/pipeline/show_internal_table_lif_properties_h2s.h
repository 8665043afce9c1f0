// tarvok show pipeline internal table lif-properties-h2s: the LIF properties the cards' pipeline applies from host to
// switch. Not built yet: the node has its final texts and flags and fails when run.
#pragma once

#include <string>
#include <vector>

#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

class ShowPipelineInternalTableLifPropertiesH2s : public card_cmd_s {
public:
    Cobalt::Talkback talkback;  // --card and --bdf are card_cmd_s's

    static constexpr Cobalt::CommandInfo info{
        .use = "lif-properties-h2s", .description = "Show LIF properties host-to-switch table entry information"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
