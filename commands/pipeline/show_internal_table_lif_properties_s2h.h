// tarvok show pipeline internal table lif-properties-s2h: the LIF properties the cards' pipeline applies from switch to
// host. Not built yet: the node has its final texts and flags and fails when run.
#pragma once

#include <string>
#include <vector>

#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

class ShowPipelineInternalTableLifPropertiesS2H : public card_cmd_s {
public:
    Cobalt::Talkback talkback;  // --card and --bdf are card_cmd_s's

    static constexpr Cobalt::CommandInfo info{.use = "lif-properties-s2h",
                                              .description = "Show LIF properties table information"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
