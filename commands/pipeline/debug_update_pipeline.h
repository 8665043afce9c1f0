// tarvok debug update pipeline: groups the pipeline's debug updates.
#pragma once

#include "cli/cobalt.h"

class DebugUpdatePipelineCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "pipeline", .description = "Debug update pipeline commands"};
};
