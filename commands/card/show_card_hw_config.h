// tarvok show card hardware-config: the board configuration record of the
// cards. Not built yet: the node has its final texts and flags and fails when
// run.
#pragma once

#include <string>
#include <vector>

#include "app/card.h"
#include "cli/cobalt.h"

class ShowCardHardwareConfigCommand {
public:
    Cobalt::Talkback talkback;
    std::vector<card_s> cards;
    std::vector<std::string> failed_cards;

    static constexpr Cobalt::CommandInfo info{.use = "hardware-config",
                                              .description = "Show NIC/card config information"};

    int Run(const std::vector<std::string>& args);
};
