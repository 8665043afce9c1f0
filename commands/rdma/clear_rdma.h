// tarvok clear rdma: RDMA queues and statistics. Not built yet: the node has
// its final texts and fails when run.
#pragma once

#include <string>
#include <vector>

#include "cli/cobalt.h"

class ClearRDMACommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "rdma", .description = "Clear rdma information"};

    int Run(const std::vector<std::string>& args);
};
