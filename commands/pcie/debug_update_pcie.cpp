/*
 * Gives the hidden pcie group node the card-selection flags that its child commands inherit.
 */
#include "commands/pcie/debug_update_pcie.h"

#include "app/runtime/card_flags.h"

using Cobalt::detail::Command;

void DebugUpdatePcieCommand::RegisterFlags() { register_card_flags(this); }


