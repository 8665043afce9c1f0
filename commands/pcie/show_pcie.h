// tarvok show pcie: ATS, latency buckets, statistics, rates and port status.
// Not built yet: the node has its final texts and fails when run.
#pragma once

#include <string>
#include <vector>

#include "cli/cobalt.h"

class ShowPcieCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "pcie", .description = "Show pcie information"};

    int Run(const std::vector<std::string>& args);
};
