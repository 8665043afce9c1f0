// tarvok debug port: a group node with no command below it yet.
#pragma once

#include <memory>

#include "cli/cobalt.h"

class DebugPortCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "port", .description = "Debug port information"};
};
