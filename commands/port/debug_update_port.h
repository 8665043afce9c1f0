// tarvok debug update port: the port debug knobs. Not built yet: the node has
// its final texts and fails when run.
#pragma once

#include <string>
#include <vector>

#include "cli/cobalt.h"

class DebugUpdatePortCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "port", .description = "Debug update port information"};

    int Run(const std::vector<std::string>& args);
};
