#include "commands/port/clear_port.h"

#include "app/card_flags.h"
#include "app/card_run.h"
#include "commands/port/port_stats.h"

using Cobalt::detail::Command;
using Cobalt::detail::Convert;

void ClearPortCommand::RegisterFlags() { register_card_flags(this); }

void ClearPortCommand::CreateChildren(std::shared_ptr<Command> node) {
    node->AddCommand(Convert<ClearPortStatisticsCommand>{}());
}

void ClearPortStatisticsCommand::RegisterFlags() { register_port_uuid_flag(this); }

int ClearPortStatisticsCommand::Run(const std::vector<std::string>& args) {
    return card_action_run<port_cmd_ctxt_s>(this, {.work = {.cb = clear_port_statistics_cb, .timeout_s = 30}});
}
