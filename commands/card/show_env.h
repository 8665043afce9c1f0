// tarvok show environment: power, temperature, voltage and frequency readings
// of the cards. The node is complete; the readings are not built yet, so
// running it fails.
#pragma once

#include <string>
#include <vector>

#include "app/card.h"
#include "cli/cobalt.h"

class ShowEnvCommand {
public:
    Cobalt::Talkback talkback;
    bool json;
    std::string card;
    std::string bdf;
    std::vector<card_s> cards;        // filled by Run's card selection
    std::vector<std::string> failed;  // names the selection could not resolve

    static constexpr Cobalt::CommandInfo info{.use = "environment", .description = "Show environment information"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
