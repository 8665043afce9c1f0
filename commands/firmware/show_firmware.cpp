#include "commands/firmware/show_firmware.h"

#include "app/runtime/card_flags.h"
#include "commands/cmd_not_available.h"

using Cobalt::detail::Command;

void ShowFirmwareCommand::RegisterFlags() {
    register_card_flags(this, {.kind = CARD_FLAGS_OWN});
    Command::AddFlag(this, &running, "running", {.shorthand = "r", .usage = "Show running firmware information"});
    Command::AddFlag(this, &all, "all", {.shorthand = "a", .usage = "Show all partitions firmware information"});
    Command::AddFlag(this, &detail, "detail", {.shorthand = "d", .usage = "Show all partitions firmware detail"});
}

int ShowFirmwareCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
