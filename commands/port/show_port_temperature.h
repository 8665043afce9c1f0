// tarvok show port temperature: each port's transceiver temperature with its
// warning and alarm thresholds. Not built yet: the node has its final texts
// and fails when run.
#pragma once

#include <string>
#include <vector>

#include "cli/cobalt.h"

class ShowPortTemperatureCommand {
public:
    Cobalt::Talkback talkback;
    bool json;
    std::string port;

    static constexpr Cobalt::CommandInfo info{.use = "temperature", .description = "show port temperature"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
