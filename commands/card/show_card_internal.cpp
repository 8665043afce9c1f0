#include "commands/card/show_card_internal.h"

#include "commands/cmd_not_available.h"

using Cobalt::detail::Command;
using Cobalt::detail::Convert;

void ShowCardInternalDTBCommand::RegisterFlags() {
    Command::AddFlag(this, &device, "device", {.usage = "Show PF/VF device information on the card"});
    Command::AddFlag(this, &catalog, "catalog", {.usage = "Show catalog information the card"});
    Command::AddFlag(this, &datapath_memory, "datapath-memory",
                     {.usage = "Show P4 pipeline/datapath memory regions on the card"});
    Command::AddFlag(this, &p4_table, "p4-table", {.usage = "Show P4 table information on the card"});
}

int ShowCardInternalDTBCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }

void ShowCardInternalRegisterCommand::RegisterFlags() {
    Command::AddFlag(this, &cpld, "cpld", {.usage = "Show CPLD register"});
}

int ShowCardInternalRegisterCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }

void ShowCardInternalCommand::CreateChildren(std::shared_ptr<Command> node) {
    node->AddCommand(Convert<ShowCardInternalDTBCommand>{}());
    node->AddCommand(Convert<ShowCardInternalRegisterCommand>{}());
    node->AddCommand(Convert<ShowCardInternalRasCommand>{}());
}
