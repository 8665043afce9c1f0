// tarvok show dcqcn: the DCQCN congestion-control profiles. Not built yet: the
// node has its final texts and fails when run.
#pragma once

#include <string>
#include <vector>

#include "cli/cobalt.h"

class ShowDCQCNCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "dcqcn", .description = "Show DCQCN parameters"};

    int Run(const std::vector<std::string>& args);
};
