// tarvok update port: port settings, breakout and transceivers. Not built yet:
// the node has its final texts and fails when run.
#pragma once

#include <string>
#include <vector>

#include "cli/cobalt.h"

class UpdatePortCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "port", .description = "Update port information"};

    int Run(const std::vector<std::string>& args);
};
