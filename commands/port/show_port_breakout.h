// tarvok show port breakout (hidden): the breakout mode of each front-panel
// port. Not built yet: the node has its final texts and fails when run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/cobalt.h"

class ShowPortBreakoutCommand {
public:
    Cobalt::Talkback talkback;
    uint32_t physical_port;  // 0: every port

    static constexpr Cobalt::CommandInfo info{.use = "breakout", .description = "Show port breakout mode"};

    bool Hidden() { return true; }
    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
