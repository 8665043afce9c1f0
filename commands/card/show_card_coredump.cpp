#include "commands/card/show_card_coredump.h"

#include "commands/cmd_not_available.h"

using Cobalt::detail::Command;

void ShowCardCoreDumpCommand::RegisterFlags() {
    Command::AddFlag(
        this, &out_dir, "out-dir",
        {.shorthand = "o", .usage = "Specify directory to save coredump output", .value_name = "directory-path"});
}

int ShowCardCoreDumpCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
