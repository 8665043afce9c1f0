#include "commands/card/show_card_flash.h"

#include "commands/cmd_not_available.h"

using Cobalt::detail::Command;
using Cobalt::detail::Convert;

void ShowCardFlashPartitionCommand::RegisterFlags() {
    Command::AddFlag(this, &json, "json",
                     {.shorthand = "j", .usage = "Show NIC flash partition information in json format"});
}

int ShowCardFlashPartitionCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }

void ShowCardFlashStatusRegisterCommand::RegisterFlags() {
    Command::AddFlag(this, &json, "json",
                     {.shorthand = "j", .usage = "Show card flash status register in json format"});
}

int ShowCardFlashStatusRegisterCommand::Run(const std::vector<std::string>& args) {
    return cmd_not_available(talkback);
}

void ShowCardFlashWriteProtectCommand::RegisterFlags() {
    Command::AddFlag(this, &json, "json", {.shorthand = "j", .usage = "Show card flash write protect in json format"});
}

int ShowCardFlashWriteProtectCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }

void ShowCardFlashCommand::CreateChildren(std::shared_ptr<Command> node) {
    node->AddCommand(Convert<ShowCardFlashPartitionCommand>{}());
    node->AddCommand(Convert<ShowCardFlashStatusRegisterCommand>{}());
    node->AddCommand(Convert<ShowCardFlashWriteProtectCommand>{}());
}
