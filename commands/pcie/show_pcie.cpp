#include "commands/pcie/show_pcie.h"

#include "app/card_flags.h"
#include "commands/pcie/pcie_ats.h"

using Cobalt::detail::Command;
using Cobalt::detail::Convert;

void ShowPcieCommand::RegisterFlags() { register_card_flags(this); }

void ShowPcieCommand::CreateChildren(std::shared_ptr<Command> node) {
    node->AddCommand(Convert<ShowPcieATSCommand>{}());
}
