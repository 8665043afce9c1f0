// tarvok debug execute: runs a command in the card's firmware shell. The node
// is complete; the exchange is not built yet, so running it fails.
#pragma once

#include <string>
#include <vector>

#include "app/card.h"
#include "app/card_cmd.h"
#include "cli/cobalt.h"

class DebugExecuteCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    std::string cmd;
    std::vector<std::string> failed;  // names the selection could not resolve

    static constexpr Cobalt::CommandInfo info{.use = "execute",
                                              .description = "Execute shell command in Zephyr and get output"};

    bool Hidden() { return true; }
    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
