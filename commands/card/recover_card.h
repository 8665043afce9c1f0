// tarvok recover card: brings back the cards whose IPC channel no longer
// opens (PCIe removal and rescan, then a reset cycle), then lists the cards
// found.
#pragma once

#include <string>
#include <vector>

#include "cli/cobalt.h"

class RecoverCardCommand {
public:
    Cobalt::Talkback talkback;
    bool all;
    std::string bdf;
    std::vector<std::string> bdfs;  // the cards to recover

    static constexpr Cobalt::CommandInfo info{.use = "card", .description = "Recover the card"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
