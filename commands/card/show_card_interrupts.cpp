#include "commands/card/show_card_interrupts.h"

#include "commands/cmd_not_available.h"

using Cobalt::detail::Command;

void ShowCardInterruptsCommand::RegisterFlags() {
    Command::AddFlag(this, &all, "all", "a", "Show all interrupts");
    Command::AddFlag(this, &out_dir, "out-dir", "o", "", "Specify directory to save interrupts output",
                     "directory-path");
    Command::AddFlag(this, &json, "json", "j", "Show interrupts in json format");
}

int ShowCardInterruptsCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
