/*
 * Switches the selected cards' health monitor on or off. The flag rules demand exactly one of
 * --enable and --disable, and Run captures the choice once. card_action_run then copies it into
 * each card's context and calls health_monitor_update_cb, which sends one request and turns an
 * empty error text into status 0. Each result line names the card and says whether the change
 * succeeded.
 */
#include "commands/debug/debug_update_health_monitor.h"

#include "app/runtime/card_flags.h"
#include "app/runtime/card_ipc.h"
#include "app/runtime/card_run.h"
#include "cardmsg/jvx_env_msg.h"

using Cobalt::detail::Command;

namespace {

// The first rule refuses both switches and the second refuses neither, so between them exactly one
// is given.
constexpr Cobalt::FlagRule k_rules[] = {
    Cobalt::Exclusive("enable", "disable", "ERROR - Cannot specify both --enable and --disable\n").BlankHelp(),
    Cobalt::OneRequired("enable", "disable", "ERROR - Must specify --enable or --disable\n").BlankHelp(),
};

}  // namespace

void DebugUpdateHealthMonitorCommand::RegisterFlags() {
    register_card_flags(this);
    Command::AddFlag(this, &enable, "enable", {.usage = "enable health-monitoring on the card"});
    Command::AddFlag(this, &disable, "disable", {.usage = "disable health-monitoring on the card"});
    Command::AddFlagRules(this, k_rules);
}

void health_monitor_update_cb(health_monitor_update_ctxt_s& ctxt) {
    health_monitor_rsp_s rsp{};
    const health_monitor_req_s req{ctxt.enable ? HEALTH_MONITOR_ENABLE : HEALTH_MONITOR_DISABLE};
    ctxt.error = card_ipc_request(ctxt.card, k_health_monitor_msg, req, &rsp);
    ctxt.status = ctxt.error.empty() ? 0 : -1;
}

int DebugUpdateHealthMonitorCommand::Run(const std::vector<std::string>& args) {
    // Since one switch is always given, false here means --disable, so the fill and the result
    // line agree.
    const bool on = enable;
    return card_action_run<health_monitor_update_ctxt_s>(this, {
        .selection = {.flags = CARD_SELECT_NO_OPER_SET},
        .work = {.cb = health_monitor_update_cb, .timeout_s = 10, .fill = [on](auto& c) { c.enable = on; }},
        .line = [on](const health_monitor_update_ctxt_s& c) {
            return nic_msg_format(c.card, std::string("health monitor ") + (on ? "enable" : "disable") +
                                              (c.status == 0 ? " successful\n" : " unsuccessful\n"));
        },
    });
}
