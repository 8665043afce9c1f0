// tarvok show card interrupts: the chip interrupts pending on the cards. Not
// built yet: the node has its final texts and flags and fails when run.
#pragma once

#include <string>
#include <vector>

#include "app/card.h"
#include "cli/cobalt.h"

class ShowCardInterruptsCommand {
public:
    Cobalt::Talkback talkback;
    bool all;
    std::string out_dir;
    bool json;
    std::vector<card_s> cards;
    std::vector<std::string> failed_cards;

    static constexpr Cobalt::CommandInfo info{.use = "interrupts", .description = "Show NIC/card interrupts"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
