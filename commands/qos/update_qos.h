// tarvok update qos: classification, priority maps, PFC, scheduling and
// headroom. Not built yet: the node has its final texts and fails when run.
#pragma once

#include <string>
#include <vector>

#include "cli/cobalt.h"

class UpdateQosCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "qos", .description = "Update QoS information"};

    int Run(const std::vector<std::string>& args);
};
