// tarvok debug update pipeline internal rdma. Not built yet: the node has its
// final texts and fails when run.
#pragma once

#include <string>
#include <vector>

#include "cli/cobalt.h"

class DebugUpdateInternalRDMACommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "rdma", .description = "internal rdma commands"};

    int Run(const std::vector<std::string>& args);
};
