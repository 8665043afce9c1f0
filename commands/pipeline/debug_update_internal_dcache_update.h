// tarvok debug update pipeline internal dcache-update. Not built yet: the node
// has its final texts and fails when run.
#pragma once

#include <string>
#include <vector>

#include "cli/cobalt.h"

class DebugUpdateInternalDcacheUpdateCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "dcache-update", .description = "dcache update commands"};

    int Run(const std::vector<std::string>& args);
};
