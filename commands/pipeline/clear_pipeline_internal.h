// tarvok clear pipeline internal: groups the commands that clear the
// pipeline's internal state and statistics.
#pragma once

#include <memory>

#include "cli/cobalt.h"

class ClearPipelineInternalCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "internal", .description = "Clear pipeline internal commands"};
};
