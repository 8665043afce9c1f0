// tarvok debug update pipeline internal packet-drop. Not built yet: the node
// has its final texts and fails when run.
#pragma once

#include <string>
#include <vector>

#include "cli/cobalt.h"

class DebugUpdateInternalPktDropCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "packet-drop", .description = "packet drop commands"};

    int Run(const std::vector<std::string>& args);
};
