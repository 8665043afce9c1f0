/*
 * Registers the card flags on the clear port group and the port UUID flag on clear port
 * statistics. Run resets the counters through clear_port_statistics_cb with a 30-second timeout.
 */
#include "commands/port/clear_port.h"

#include "app/runtime/card_flags.h"
#include "app/runtime/card_run.h"
#include "commands/port/port_stats.h"

using Cobalt::detail::Command;

void ClearPortCommand::RegisterFlags() { register_card_flags(this); }

// The card flags come from the parent clear port node.
void ClearPortStatisticsCommand::RegisterFlags() { register_port_uuid_flag(this); }

int ClearPortStatisticsCommand::Run(const std::vector<std::string>& args) {
    return card_action_run<port_cmd_ctxt_s>(this, {.work = {.cb = clear_port_statistics_cb, .timeout_s = 30}});
}
