// tarvok clear pipeline internal state: resets the pipeline's statistics and
// RDMA queue state. Not built yet: the node has its final texts and fails when
// run.
#pragma once

#include <string>
#include <vector>

#include "cli/cobalt.h"

class ClearPipelineInternalStateCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "state", .description = "Clear pipeline internal state"};

    int Run(const std::vector<std::string>& args);
};
