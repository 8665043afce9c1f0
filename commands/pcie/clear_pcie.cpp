#include "commands/pcie/clear_pcie.h"

#include "app/card_flags.h"
#include "commands/pcie/pcie_ats_entries.h"

using Cobalt::detail::Command;
using Cobalt::detail::Convert;

void ClearPcieCommand::RegisterFlags() { register_card_flags(this); }

void ClearPcieCommand::CreateChildren(std::shared_ptr<Command> node) {
    node->AddCommand(Convert<ClearPcieATSCommand>{}());
}

void ClearPcieATSCommand::CreateChildren(std::shared_ptr<Command> node) {
    node->AddCommand(Convert<ClearPcieATSEntriesCommand>{}());
}
