// tarvok show card statistics: the cards' statistics (packet buffer and below;
// a node of the packet-buffer views family). Not built yet: the node has its
// final texts and flags and fails when run.
#pragma once

#include <string>
#include <vector>

#include "app/card.h"
#include "cli/cobalt.h"

class ShowCardStatsCommand {
public:
    Cobalt::Talkback talkback;
    std::vector<card_s> cards;
    std::vector<std::string> failed_cards;

    static constexpr Cobalt::CommandInfo info{.use = "statistics", .description = "Show NIC/card statistics"};

    int Run(const std::vector<std::string>& args);
};
