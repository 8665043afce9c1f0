/*
 * Registers the group's card flags.
 */
#include "commands/pipeline/show_internal_table.h"

#include "app/runtime/card_flags.h"

void ShowPipelineInternalTableCommand::RegisterFlags() { register_card_flags(this); }
