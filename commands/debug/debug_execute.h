// tarvok debug execute: runs a command in the card's firmware shell. The node
// is complete; the exchange is not built yet, so running it fails.
#pragma once

#include <string>
#include <vector>

#include "app/card.h"
#include "cli/cobalt.h"

class DebugExecuteCommand {
public:
    Cobalt::Talkback talkback;
    std::string card;
    std::string bdf;
    std::string cmd;
    std::vector<card_s> cards;        // filled by Run's card selection
    std::vector<std::string> failed;  // names the selection could not resolve

    static constexpr Cobalt::CommandInfo info{.use = "execute",
                                              .description = "Execute shell command in Zephyr and get output"};

    bool Hidden() { return true; }
    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
