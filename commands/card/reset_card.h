// tarvok reset card: resets the selected cards. Not built yet: the node has its
// final texts and fails when run.
#pragma once

#include <string>
#include <vector>

#include "cli/cobalt.h"

class ResetCardCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "card", .description = "Reset the card"};

    int Run(const std::vector<std::string>& args);
};
