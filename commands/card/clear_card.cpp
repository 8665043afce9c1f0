/*
 * Registers the card-selecting flags on the clear card node.
 */
#include "commands/card/clear_card.h"

#include "app/runtime/card_flags.h"

using Cobalt::detail::Command;

void ClearCardCommand::RegisterFlags() { register_card_flags(this); }
