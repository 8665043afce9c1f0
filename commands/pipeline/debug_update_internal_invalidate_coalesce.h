// tarvok debug update pipeline internal invalidate-coalesce. Not built yet: the
// node has its final texts and fails when run.
#pragma once

#include <string>
#include <vector>

#include "cli/cobalt.h"

class DebugUpdateInternalInvalidateCoalesceCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "invalidate-coalesce",
                                              .description = "invalidate coalesce commands"};

    int Run(const std::vector<std::string>& args);
};
