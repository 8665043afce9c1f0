// tarvok debug update pipeline internal: groups the pipeline's internal
// knobs.
#pragma once

#include <memory>

#include "cli/cobalt.h"

class DebugUpdatePipelineInternalCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "internal",
                                              .description = "Debug update pipeline internal commands"};
};
