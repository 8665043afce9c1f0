// tarvok update pcie up-monitor: enables, disables, queries or resets the
// card firmware's PCIe up monitor, which watches for the host to come up
// within a time-out (300 to 5400 seconds, set with --enable).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/runtime/card.h"
#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

class UpdatePcieUpMonitorCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    bool enable;
    bool disable;
    bool status;
    bool defaults;     // --default
    uint32_t timeout;  // --timeout; 0: not given
    uint8_t action;    // PCIE_UP_MONITOR_*, set by Run

    static constexpr Cobalt::CommandInfo info{.use = "up-monitor",
                                              .description = "Enable, disable, query or reset the PCIe up monitor"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

struct pcie_up_monitor_ctxt_s : card_thread_ctxt_s {
    uint8_t action = 0;   // PCIE_UP_MONITOR_*
    uint32_t timeout = 0;  // seconds; 0: the firmware's choice
    // The reply.
    bool enabled = false;
    uint32_t reply_timeout = 0;
};

// One PCIE_UP_MONITOR with the context's action and time-out.
void pcie_up_monitor_cb(pcie_up_monitor_ctxt_s& ctxt);
// The card's result line: its state and time-out after the action; "" for a
// card that failed.
std::string pcie_up_monitor_line(const pcie_up_monitor_ctxt_s& ctxt);
