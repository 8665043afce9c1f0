// tarvok clear card coredump: clears the core dumps the cards keep. Not built
// yet: the node has its final texts and fails when run. It takes --card and
// --bdf from its parent, clear card.
#pragma once

#include <string>
#include <vector>

#include "app/card.h"
#include "cli/cobalt.h"

class ClearCardCoredumpCommand {
public:
    Cobalt::Talkback talkback;
    std::vector<card_s> cards;
    std::vector<std::string> failed_cards;

    static constexpr Cobalt::CommandInfo info{.use = "coredump", .description = "Clear card coredump"};

    int Run(const std::vector<std::string>& args);
};
