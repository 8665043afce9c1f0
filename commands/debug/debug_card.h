// tarvok debug card: the card's RAS blocks and debug knobs. Not built yet: the
// node has its final texts and fails when run.
#pragma once

#include <string>
#include <vector>

#include "cli/cobalt.h"

class DebugCardCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "card", .description = "Card debug commands"};

    int Run(const std::vector<std::string>& args);
};
