/*
 * Gives the hidden pcie group node the card-selection flags that the commands below it rely on.
 */
#include "commands/pcie/clear_pcie.h"

#include "app/runtime/card_flags.h"

using Cobalt::detail::Command;

void ClearPcieCommand::RegisterFlags() { register_card_flags(this); }


