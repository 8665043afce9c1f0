// tarvok show port transceiver: the transceiver module in each port's cage.
// Not built yet: the node has its final texts and fails when run.
#pragma once

#include <string>
#include <vector>

#include "cli/cobalt.h"

class ShowPortTransceiverCommand {
public:
    Cobalt::Talkback talkback;
    bool json;
    bool detail;
    std::string port;

    static constexpr Cobalt::CommandInfo info{.use = "transceiver", .description = "show port transceiver"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
