// tarvok debug update health-monitor: switches each card's health monitor on
// or off.
#pragma once

#include <string>
#include <vector>

#include "app/runtime/card.h"
#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

class DebugUpdateHealthMonitorCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    bool enable;
    bool disable;

    static constexpr Cobalt::CommandInfo info{.use = "health-monitor",
                                              .description = "Enable or disable health monitoring"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

struct health_monitor_update_ctxt_s : card_thread_ctxt_s {
    bool enable = false;
};

// One HEALTH_MONITOR enable or disable: status 0, or -1 with the
// card-prefixed text.
void health_monitor_update_cb(health_monitor_update_ctxt_s& ctxt);
