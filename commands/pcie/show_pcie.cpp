/*
 * Registers the show pcie group node's card-selection flags.
 */
#include "commands/pcie/show_pcie.h"

#include "app/runtime/card_flags.h"

using Cobalt::detail::Command;

void ShowPcieCommand::RegisterFlags() { register_card_flags(this); }

