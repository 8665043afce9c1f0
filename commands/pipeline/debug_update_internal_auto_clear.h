// tarvok debug update pipeline internal auto-clear. Not built yet: the node has
// its final texts and fails when run.
#pragma once

#include <string>
#include <vector>

#include "cli/cobalt.h"

class DebugUpdateInternalAutoClearCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "auto-clear", .description = "auto clear commands"};

    int Run(const std::vector<std::string>& args);
};
