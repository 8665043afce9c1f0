#include "commands/debug/debug_update_health_monitor.h"

#include "app/runtime/card_flags.h"
#include "commands/cmd_not_available.h"

using Cobalt::detail::Command;

void DebugUpdateHealthMonitorCommand::RegisterFlags() {
    register_card_flags(this);
    Command::AddFlag(this, &enable, "enable", {.usage = "enable health-monitoring on the card"});
    Command::AddFlag(this, &disable, "disable", {.usage = "disable health-monitoring on the card"});
}

int DebugUpdateHealthMonitorCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
