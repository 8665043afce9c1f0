// tarvok show card coredump: the stored core dumps of the cards. Not built yet:
// the node has its final texts and flags and fails when run.
#pragma once

#include <string>
#include <vector>

#include "app/card.h"
#include "cli/cobalt.h"

class ShowCardCoreDumpCommand {
public:
    Cobalt::Talkback talkback;
    std::string out_dir;
    std::vector<card_s> cards;
    std::vector<std::string> failed_cards;

    static constexpr Cobalt::CommandInfo info{.use = "coredump", .description = "Show NIC/card core dump"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
