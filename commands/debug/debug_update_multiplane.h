// tarvok debug update multiplane: sets the multiplane status of the cards. Not
// built yet: the node has its final texts and fails when run.
#pragma once

#include <string>
#include <vector>

#include "cli/cobalt.h"

class DebugUpdateMultiplaneStatusCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "multiplane", .description = "Update the multiplane status"};

    bool Hidden() { return true; }
    int Run(const std::vector<std::string>& args);
};
