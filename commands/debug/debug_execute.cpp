#include "commands/debug/debug_execute.h"

#include "app/runtime/card_flags.h"
#include "commands/cmd_not_available.h"

using Cobalt::detail::Command;

void DebugExecuteCommand::RegisterFlags() {
    register_card_flags(this, {.kind = CARD_FLAGS_OWN});
    Command::AddFlag(
        this, &cmd, "cmd",
        {.shorthand = "s", .usage = "Specify firmware shell command to execute", .value_name = "fw-shell-cmd"});
}

int DebugExecuteCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
