// tarvok clear lif: logical interface statistics. Not built yet: the node has
// its final texts and fails when run.
#pragma once

#include <string>
#include <vector>

#include "cli/cobalt.h"

class ClearLifCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "lif", .description = "clear lif information"};

    int Run(const std::vector<std::string>& args);
};
