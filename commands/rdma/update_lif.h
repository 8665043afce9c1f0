// tarvok update lif: logical interface settings. Not built yet: the node has
// its final texts and fails when run.
#pragma once

#include <string>
#include <vector>

#include "cli/cobalt.h"

class UpdateLifCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "lif", .description = "Update LIF information"};

    bool Hidden() { return true; }
    int Run(const std::vector<std::string>& args);
};
