// tarvok show pipeline internal table: a group, one view per internal table
// of the packet pipeline. Its --card and --bdf are persistent, so every view
// takes them; most views also have a pair of their own, which is the one
// they read.
#pragma once

#include <string>

#include "cli/cobalt.h"

class ShowPipelineInternalTableCommand {
public:
    Cobalt::Talkback talkback;
    std::string card;  // --card: card UUIDs
    std::string bdf;   // --bdf: card PCIe BDFs

    static constexpr Cobalt::CommandInfo info{.use = "table", .description = "internal table commands"};

    void RegisterFlags();
};
