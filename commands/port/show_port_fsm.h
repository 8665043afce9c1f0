// tarvok show port fsm: the recent history of each port's link state
// machine. Not built yet: the node has its final texts and fails when run.
#pragma once

#include <string>
#include <vector>

#include "cli/cobalt.h"

class ShowPortFSMCommand {
public:
    Cobalt::Talkback talkback;
    std::string port;

    static constexpr Cobalt::CommandInfo info{.use = "fsm", .description = "Show port fsm"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
