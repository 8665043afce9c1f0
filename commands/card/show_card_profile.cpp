#include "commands/card/show_card_profile.h"

#include "commands/cmd_not_available.h"

using Cobalt::detail::Command;

void ShowCardProfileCommand::RegisterFlags() {
    Command::AddFlag(this, &image, "image", "i", "", "Specify full path to the firmware bundle", "firmware-path");
    Command::AddFlag(this, &all, "all", "a", "Show all available profiles");
    Command::AddFlag(this, &json, "json", "j", "Show profile information in json format");
}

int ShowCardProfileCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
