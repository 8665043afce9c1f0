// tarvok recover card: brings back the cards whose IPC channel no longer
// opens (PCIe removal and rescan, then a reset cycle), then lists the cards
// found.
#pragma once

#include <string>
#include <vector>

#include "app/card_cmd.h"
#include "cli/cobalt.h"

// Its selection: the cards to recover, records that hold only their BDF.
class RecoverCardCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    bool all;

    static constexpr Cobalt::CommandInfo info{.use = "card", .description = "Recover the card"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
