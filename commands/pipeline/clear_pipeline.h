// tarvok clear pipeline: groups the pipeline's clear commands.
#pragma once

#include "cli/cobalt.h"

class ClearPipelineCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "pipeline", .description = "Clear pipeline information"};
};
