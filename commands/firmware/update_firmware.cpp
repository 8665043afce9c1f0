#include "commands/firmware/update_firmware.h"

#include "app/card_flags.h"
#include "commands/cmd_not_available.h"
#include "commands/firmware/update_firmware_cpld.h"

using Cobalt::detail::Command;

void UpdateFirmwareCommand::RegisterFlags() {
    Command::AddFlag(this, &image, "image", "i", "", "Specify full path to the firmware package", "firmware-path");
    register_card_flags(this, &card, &bdf, CARD_FLAGS_OWN);
    Command::AddFlag(this, &gold_fw, "gold-fw", "g", "Upgrade golden firmware");
    Command::AddFlag(this, &sarnoc, "sarnoc", "", "Upgrade sarnoc firmware");
    Command::AddFlag(this, &quiet, "quiet", "q", true, "Do not show firmware update progress");
    Command::AddFlag(this, &force, "force", "f", "Perform force upgrade ignoring version checks");
    Command::AddFlag(this, &reset, "reset", "r",
                     "Reset card if firmware update is successful, when given along with --all option, both main "
                     "firmware partitions will be programmed and reset");
    Command::AddFlag(this, &log_file, "log-file", "l", "", "Specify file to save firmware upgrade logs", "log-file");
    Command::AddFlag(this, &all, "all", "a",
                     "Upgrade all main firmware partitions, can only be used with --reset flag");
}

std::shared_ptr<Command> UpdateFirmwareCommand::CreateAnchorChildren(std::shared_ptr<Command> node) {
    node->AddCommand(Cobalt::detail::Convert<UpdateFirmwareCPLDCommand>{}());
    return node;
}

int UpdateFirmwareCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
