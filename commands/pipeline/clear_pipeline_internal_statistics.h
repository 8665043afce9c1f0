// tarvok clear pipeline internal statistics: the pipeline's statistics. Not
// built yet: the node has its final texts and fails when run.
#pragma once

#include <string>
#include <vector>

#include "cli/cobalt.h"

class ClearPipelineInternalStatisticsCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "statistics", .description = "internal statistics commands"};

    int Run(const std::vector<std::string>& args);
};
