// tarvok show port internal serdes (hidden): the serdes views of the ports.
// Not built yet: the node has its final texts and fails when run.
#pragma once

#include <string>
#include <vector>

#include "cli/cobalt.h"

class ShowPortSerdesCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "serdes", .description = "Show port serdes information"};

    bool Hidden() { return true; }
    int Run(const std::vector<std::string>& args);
};
