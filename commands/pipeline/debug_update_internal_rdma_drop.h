// tarvok debug update pipeline internal rdma-drop. Not built yet: the node has
// its final texts and fails when run.
#pragma once

#include <string>
#include <vector>

#include "cli/cobalt.h"

class DebugUpdateInternalRdmaDropCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "rdma-drop", .description = "RDMA packet drop test commands"};

    int Run(const std::vector<std::string>& args);
};
