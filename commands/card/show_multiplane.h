// tarvok show multiplane: the multiplane status of the cards. Not built yet:
// the node has its final texts and fails when run.
#pragma once

#include <string>
#include <vector>

#include "cli/cobalt.h"

class ShowMultiplaneStatusCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "multiplane", .description = "Show multiplane status"};

    int Run(const std::vector<std::string>& args);
};
