// tarvok update dcqcn: changes a DCQCN congestion-control profile. Not built
// yet: the node has its final texts and fails when run.
#pragma once

#include <string>
#include <vector>

#include "cli/cobalt.h"

class UpdateDCQCNCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "dcqcn", .description = "Update DCQCN parameters"};

    int Run(const std::vector<std::string>& args);
};
