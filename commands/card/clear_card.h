// tarvok clear card: clears core dumps, interrupts, flash and statistics of the
// cards. Not built yet: the node has its final texts and fails when run.
#pragma once

#include <string>
#include <vector>

#include "cli/cobalt.h"

class ClearCardCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "card", .description = "clear card information"};

    int Run(const std::vector<std::string>& args);
};
