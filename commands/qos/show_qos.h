// tarvok show qos: classification, priority maps, PFC, scheduling and packet
// buffer. Not built yet: the node has its final texts and fails when run.
#pragma once

#include <string>
#include <vector>

#include "cli/cobalt.h"

class ShowQosCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "qos", .description = "Show QoS information"};

    int Run(const std::vector<std::string>& args);
};
