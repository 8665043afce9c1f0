// tarvok debug update card: the card's hardware configuration. Not built yet:
// the node has its final texts and fails when run.
#pragma once

#include <string>
#include <vector>

#include "cli/cobalt.h"

class DebugUpdateCardCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "card", .description = "Debug update card commands"};

    bool Hidden() { return true; }
    int Run(const std::vector<std::string>& args);
};
