// tarvok debug update pipeline internal rsq-ring. Not built yet: the node has
// its final texts and fails when run.
#pragma once

#include <string>
#include <vector>

#include "cli/cobalt.h"

class DebugUpdateInternalRSQRingCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "rsq-ring", .description = "rsq ring commands"};

    int Run(const std::vector<std::string>& args);
};
