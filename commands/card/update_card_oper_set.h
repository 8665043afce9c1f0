// tarvok update card operational-set: creates or replaces a named set of
// cards in the operational-set file, under the writers' lock. A card belongs
// to one set at most.
#pragma once

#include <string>
#include <vector>

#include "app/card.h"
#include "cli/cobalt.h"

class UpdateCardOperSetCommand {
public:
    Cobalt::Talkback talkback;
    std::string name;
    std::string card;
    std::string bdf;
    std::vector<card_s> cards;
    std::vector<std::string> failed_cards;

    static constexpr Cobalt::CommandInfo info{.use = "operational-set",
                                              .description = "Update operational cards set"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
