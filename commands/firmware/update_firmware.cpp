#include "commands/firmware/update_firmware.h"

#include "app/runtime/card_flags.h"
#include "commands/cmd_not_available.h"

using Cobalt::detail::Command;

void UpdateFirmwareCommand::RegisterFlags() {
    Command::AddFlag(
        this, &image, "image",
        {.shorthand = "i", .usage = "Specify full path to the firmware package", .value_name = "firmware-path"});
    register_card_flags(this, {.kind = CARD_FLAGS_OWN});
    Command::AddFlag(this, &gold_fw, "gold-fw", {.shorthand = "g", .usage = "Upgrade golden firmware"});
    Command::AddFlag(this, &sarnoc, "sarnoc", {.usage = "Upgrade sarnoc firmware"});
    Command::AddFlag(this, &quiet, "quiet",
                     {.shorthand = "q", .usage = "Do not show firmware update progress", .hidden = true});
    Command::AddFlag(this, &force, "force",
                     {.shorthand = "f", .usage = "Perform force upgrade ignoring version checks"});
    Command::AddFlag(
        this, &reset, "reset",
        {.shorthand = "r",
         .usage = "Reset card if firmware update is successful, when given along with --all option, both main "
                  "firmware partitions will be programmed and reset"});
    Command::AddFlag(
        this, &log_file, "log-file",
        {.shorthand = "l", .usage = "Specify file to save firmware upgrade logs", .value_name = "log-file"});
    Command::AddFlag(
        this, &all, "all",
        {.shorthand = "a", .usage = "Upgrade all main firmware partitions, can only be used with --reset flag"});
}

int UpdateFirmwareCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
