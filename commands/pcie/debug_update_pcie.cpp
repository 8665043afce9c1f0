#include "commands/pcie/debug_update_pcie.h"

#include "app/card_flags.h"
#include "commands/pcie/pcie_ats_load.h"

using Cobalt::detail::Command;
using Cobalt::detail::Convert;

void DebugUpdatePcieCommand::RegisterFlags() { register_card_flags(this); }

void DebugUpdatePcieCommand::CreateChildren(std::shared_ptr<Command> node) {
    node->AddCommand(Convert<DebugUpdatePcieATSCmd>{}());
}

void DebugUpdatePcieATSCmd::CreateChildren(std::shared_ptr<Command> node) {
    node->AddCommand(Convert<DebugUpdatePcieATSEntryCmd>{}());
}
