#include "commands/card/show_card_logs.h"

#include "commands/cmd_not_available.h"

using Cobalt::detail::Command;

void ShowCardLogsCommand::RegisterFlags() {
    Command::AddFlag(this, &persistent, "persistent", {.shorthand = "p", .usage = "Show persistent logs"});
    Command::AddFlag(this, &non_persistent, "non-persistent", {.usage = "Show non-persistent logs"});
    Command::AddFlag(this, &secure_monitor, "secure-monitor", {.shorthand = "s", .usage = "Show secure monitor logs"});
    Command::AddFlag(this, &boot_fault, "boot-fault", {.shorthand = "f", .usage = "Show boot fault logs"});
    Command::AddFlag(this, &all, "all", {.shorthand = "a", .usage = "Show persistent and non-persistent logs"});
    Command::AddFlag(this, &out_dir, "out-dir",
                     {.shorthand = "o", .usage = "Specify directory to dump logs", .value_name = "directory-path"});
}

int ShowCardLogsCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
