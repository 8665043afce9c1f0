// tarvok clear pcie: PCIe statistics and settings. Not built yet: the node has
// its final texts and fails when run.
#pragma once

#include <string>
#include <vector>

#include "cli/cobalt.h"

class ClearPcieCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "pcie", .description = "clear pcie configuration"};

    bool Hidden() { return true; }
    int Run(const std::vector<std::string>& args);
};
