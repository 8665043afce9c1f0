#include "commands/card/show_card_profile.h"

#include "commands/cmd_not_available.h"

using Cobalt::detail::Command;

void ShowCardProfileCommand::RegisterFlags() {
    Command::AddFlag(
        this, &image, "image",
        {.shorthand = "i", .usage = "Specify full path to the firmware bundle", .value_name = "firmware-path"});
    Command::AddFlag(this, &all, "all", {.shorthand = "a", .usage = "Show all available profiles"});
    Command::AddFlag(this, &json, "json", {.shorthand = "j", .usage = "Show profile information in json format"});
}

int ShowCardProfileCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
