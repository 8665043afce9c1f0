#include "commands/firmware/show_firmware.h"

#include "app/card_flags.h"
#include "commands/cmd_not_available.h"

using Cobalt::detail::Command;

void ShowFirmwareCommand::RegisterFlags() {
    register_card_flags(this, &card, &bdf, CARD_FLAGS_OWN);
    Command::AddFlag(this, &running, "running", "r", "Show running firmware information");
    Command::AddFlag(this, &all, "all", "a", "Show all partitions firmware information");
    Command::AddFlag(this, &detail, "detail", "d", "Show all partitions firmware detail");
}

int ShowFirmwareCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
