// tarvok debug update pcie: the PCIe debug knobs. Not built yet: the node has
// its final texts and fails when run.
#pragma once

#include <string>
#include <vector>

#include "cli/cobalt.h"

class DebugUpdatePcieCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "pcie", .description = "Update pcie information"};

    bool Hidden() { return true; }
    int Run(const std::vector<std::string>& args);
};
