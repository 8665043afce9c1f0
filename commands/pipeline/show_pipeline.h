// tarvok show pipeline: the groups of the pipeline views. internal holds the
// pipeline's internal tables, statistics and knobs; rdma carries --card and
// --bdf and, today, no view.
#pragma once

#include <string>

#include "cli/cobalt.h"

class ShowPipelineCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "pipeline", .description = "Show pipeline commands"};
};

class ShowPipelineInternalCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "internal", .description = "Show pipeline internal commands"};
};

class ShowPipelineRDMACommand {
public:
    Cobalt::Talkback talkback;
    std::string card;  // --card: card UUIDs
    std::string bdf;   // --bdf: card PCIe BDFs

    static constexpr Cobalt::CommandInfo info{.use = "rdma", .description = "Show pipeline RDMA information"};

    void RegisterFlags();
};
