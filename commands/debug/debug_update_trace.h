// tarvok debug update trace: the card's trace levels. Not built yet: the node
// has its final texts and fails when run.
#pragma once

#include <string>
#include <vector>

#include "cli/cobalt.h"

class DebugUpdateTraceCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "trace", .description = "update trace level"};

    int Run(const std::vector<std::string>& args);
};
