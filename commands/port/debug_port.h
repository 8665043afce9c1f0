// tarvok debug port: a group node with no command below it yet.
#pragma once

#include <memory>

#include "cli/cobalt.h"

class DebugPortCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "port", .description = "Debug port information"};

    // Adds nothing and hands the node back; factories with nothing to attach
    // at this step call it too.
    static std::shared_ptr<Cobalt::detail::Command> CreateChildren(std::shared_ptr<Cobalt::detail::Command> node);
};
