#include "commands/card/show_card_device.h"

#include "commands/cmd_not_available.h"

using Cobalt::detail::Command;

void ShowCardDeviceCommand::RegisterFlags() {
    Command::AddFlag(this, &detail, "detail", {.shorthand = "d", .usage = "Show card device information in detail"});
    Command::AddFlag(this, &json, "json", {.shorthand = "j", .usage = "Show card device information in json format"});
}

int ShowCardDeviceCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
