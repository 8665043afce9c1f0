// tarvok show rdma: RDMA queues, queue pairs, statistics and collective-library
// telemetry. Not built yet: the node has its final texts and fails when run.
#pragma once

#include <string>
#include <vector>

#include "cli/cobalt.h"

class ShowRDMACommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "rdma", .description = "Show RDMA information"};

    int Run(const std::vector<std::string>& args);
};
