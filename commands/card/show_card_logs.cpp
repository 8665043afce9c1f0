#include "commands/card/show_card_logs.h"

#include "commands/cmd_not_available.h"

using Cobalt::detail::Command;

void ShowCardLogsCommand::RegisterFlags() {
    Command::AddFlag(this, &persistent, "persistent", "p", "Show persistent logs");
    Command::AddFlag(this, &non_persistent, "non-persistent", "", "Show non-persistent logs");
    Command::AddFlag(this, &secure_monitor, "secure-monitor", "s", "Show secure monitor logs");
    Command::AddFlag(this, &boot_fault, "boot-fault", "f", "Show boot fault logs");
    Command::AddFlag(this, &all, "all", "a", "Show persistent and non-persistent logs");
    Command::AddFlag(this, &out_dir, "out-dir", "o", "", "Specify directory to dump logs", "directory-path");
}

int ShowCardLogsCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
