/*
 * Registers the card selection and switch flags so the command parses, but Run rejects every
 * invocation as not supported.
 */
#include "commands/pipeline/debug_update_internal_pb_to_p4dma_credit_accounting.h"

#include <cstdio>

#include "app/runtime/card_flags.h"

using Cobalt::detail::Command;

void DebugUpdateInternalPbToP4dmaCreditAccountingCommand::RegisterFlags() {
    register_card_flags(this);
    Command::AddFlag(this, &enable, "enable", {.usage = "Enable pb-to-p4dma credit accounting"});
    Command::AddFlag(this, &disable, "disable", {.usage = "Disable pb-to-p4dma credit accounting"});
}

int DebugUpdateInternalPbToP4dmaCreditAccountingCommand::Run(const std::vector<std::string>& args) {
    // No card is selected or contacted, and the return is -1.
    fputs("ERROR - Not supported\n", stderr);
    return -1;
}
