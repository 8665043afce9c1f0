// tarvok update pcie: ATS and the PCIe up-monitor. Not built yet: the node has
// its final texts and fails when run.
#pragma once

#include <string>
#include <vector>

#include "cli/cobalt.h"

class UpdatePcieCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "pcie", .description = "Update pcie configuration"};

    int Run(const std::vector<std::string>& args);
};
