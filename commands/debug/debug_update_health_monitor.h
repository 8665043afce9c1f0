// tarvok debug update health-monitor: switches the card's health monitor on
// or off. The node is complete; the request is not built yet, so running it
// fails.
#pragma once

#include <string>
#include <vector>

#include "app/card.h"
#include "app/card_cmd.h"
#include "cli/cobalt.h"

class DebugUpdateHealthMonitorCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    bool enable;
    bool disable;
    std::vector<std::string> failed;  // names the selection could not resolve

    static constexpr Cobalt::CommandInfo info{.use = "health-monitor",
                                              .description = "Enable or disable health monitoring"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
