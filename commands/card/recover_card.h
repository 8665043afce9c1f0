// tarvok recover card: brings cards that no longer answer back. The node is
// complete; the recovery is not built yet, so running it fails.
#pragma once

#include <string>
#include <vector>

#include "cli/cobalt.h"

class RecoverCardCommand {
public:
    Cobalt::Talkback talkback;
    bool all;
    std::string bdf;

    static constexpr Cobalt::CommandInfo info{.use = "card", .description = "Recover the card"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
