// tarvok show pipeline: the pipeline's tables and statistics. Not built yet:
// the node has its final texts and fails when run.
#pragma once

#include <string>
#include <vector>

#include "cli/cobalt.h"

class ShowPipelineCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "pipeline", .description = "Show pipeline commands"};

    int Run(const std::vector<std::string>& args);
};
