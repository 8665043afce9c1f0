/*
 * Controls the PCIe up monitor. Rules require exactly one of four switches and allow --timeout
 * only with --enable, within 300-5400 seconds. Run maps the switch to an action. Each card's
 * worker opens the PCIe IPC channel, sends the action and time-out, and keeps the reply's enabled
 * state and time-out. The line function prints the state for a query, or the action's result
 * otherwise.
 */
#include "commands/pcie/update_pcie_up_monitor.h"

#include <cstdio>
#include <string_view>

#include "app/runtime/card_ipc.h"
#include "app/runtime/card_run.h"
#include "cardmsg/jvx_pcie_msg.h"
#include "commands/pcie/pcie_ats.h"

using Cobalt::detail::Command;

namespace {

constexpr uint32_t k_timeout_min = 300;
constexpr uint32_t k_timeout_max = 5400;

constexpr std::string_view k_switches[] = {"enable", "disable", "status", "default"};
constexpr const char k_one_switch[] = "ERROR - Specify exactly one of --enable, --disable, --status or --default\n";
constexpr const char k_timeout_alone[] = "ERROR - --timeout is only valid with --enable\n";
// OneRequired and Exclusive run before the Refused rules, which depend on exactly one switch being
// set.
constexpr Cobalt::FlagRule k_rules[] = {
    Cobalt::OneRequired(k_switches, k_one_switch).BlankHelp(),
    Cobalt::Exclusive(k_switches, k_one_switch).BlankHelp(),
    // Exactly one switch by now: --timeout goes with --enable alone.
    Cobalt::Refused("timeout", k_timeout_alone).When("disable").BlankHelp(),
    Cobalt::Refused("timeout", k_timeout_alone).When("status").BlankHelp(),
    Cobalt::Refused("timeout", k_timeout_alone).When("default").BlankHelp(),
    Cobalt::Range("timeout", k_timeout_min, k_timeout_max,
                  "ERROR - Invalid timeout {value}: must be {min}-{max} seconds\n")
        .BlankHelp(),
};

const char* action_word(uint8_t action) {
    switch (action) {
        case PCIE_UP_MONITOR_DISABLE: return "disable";
        case PCIE_UP_MONITOR_ENABLE: return "enable";
        // Every action other than enable and disable reads as "reset"; a query never reaches this,
        // since its line is built without it.
        default: return "reset";
    }
}

}  // namespace

void UpdatePcieUpMonitorCommand::RegisterFlags() {
    Command::AddFlag(this, &enable, "enable", {.usage = "enable the PCIe up monitor"});
    Command::AddFlag(this, &disable, "disable", {.usage = "disable the PCIe up monitor"});
    Command::AddFlag(this, &status, "status", {.usage = "show the current PCIe up monitor state"});
    Command::AddFlag(this, &defaults, "default", {.usage = "reset the PCIe up monitor to defaults"});
    // 0 is no time-out asked for: the firmware keeps its own.
    Command::AddFlag(this, &timeout, "timeout",
                     {.usage = "host-up timeout in seconds (300-5400), used with --enable",
                      .unset = Cobalt::Unset::kDefault});
    Command::AddFlagRules(this, k_rules);
}

void pcie_up_monitor_cb(pcie_up_monitor_ctxt_s& ctxt) {
    card_ipc_channel_s ch;
    ctxt.error = pcie_ipc_open(&ch, ctxt.card, false);
    if (ctxt.error.empty()) {
        pcie_up_monitor_req_s req{};
        req.action = ctxt.action;
        req.timeout = ctxt.timeout;
        pcie_up_monitor_rsp_s rsp{};
        // The exchange runs only if the channel opened; enabled and reply_timeout are set only
        // when it returns no error.
        ctxt.error = card_ipc_exchange(&ch, ctxt.card, k_pcie_up_monitor_msg, req, &rsp);
        if (ctxt.error.empty()) {
            ctxt.enabled = rsp.enabled != 0;
            ctxt.reply_timeout = rsp.timeout;
        }
    }
    // Status follows only the error text: empty is 0, anything else -1.
    ctxt.status = ctxt.error.empty() ? 0 : -1;
}

std::string pcie_up_monitor_line(const pcie_up_monitor_ctxt_s& ctxt) {
    // A failed card gets no line here.
    if (ctxt.status != 0) return "";
    const char* state = ctxt.enabled ? "enabled" : "disabled";
    char text[128];
    if (ctxt.action == PCIE_UP_MONITOR_QUERY) {
        snprintf(text, sizeof(text), "PCIe up monitor %s, timeout %u sec\n", state, ctxt.reply_timeout);
    } else {
        // An enable on a card reads, for example, "PCIe up monitor enable successful (enabled,
        // timeout 600 sec)".
        snprintf(text, sizeof(text), "PCIe up monitor %s successful (%s, timeout %u sec)\n", action_word(ctxt.action),
                 state, ctxt.reply_timeout);
    }
    return nic_msg_format(ctxt.card, text);
}

int UpdatePcieUpMonitorCommand::Run(const std::vector<std::string>& args) {
    // The rules leave at most one switch set; with none of enable, disable or default set, only
    // --status remains, giving a query.
    action = enable     ? PCIE_UP_MONITOR_ENABLE
             : disable  ? PCIE_UP_MONITOR_DISABLE
             : defaults ? PCIE_UP_MONITOR_RESET
                        : PCIE_UP_MONITOR_QUERY;
    return card_action_run<pcie_up_monitor_ctxt_s>(this, {
        .selection = {.flags = CARD_SELECT_NO_OPER_SET},
        .work = {.cb = pcie_up_monitor_cb,
                 .timeout_s = 10,
                 .fill =
                     [this](auto& c) {
                         c.action = action;
                         // The time-out goes out with every action, but the rules let it be
                         // nonzero only with --enable.
                         c.timeout = timeout;
                     }},
        .line = pcie_up_monitor_line,
    });
}
