#include "commands/card/show_card_interrupts.h"

#include "commands/cmd_not_available.h"

using Cobalt::detail::Command;

void ShowCardInterruptsCommand::RegisterFlags() {
    Command::AddFlag(this, &all, "all", {.shorthand = "a", .usage = "Show all interrupts"});
    Command::AddFlag(
        this, &out_dir, "out-dir",
        {.shorthand = "o", .usage = "Specify directory to save interrupts output", .value_name = "directory-path"});
    Command::AddFlag(this, &json, "json", {.shorthand = "j", .usage = "Show interrupts in json format"});
}

int ShowCardInterruptsCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
