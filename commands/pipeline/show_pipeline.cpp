/*
 * Registers the card flags, with their default kind, on the show pipeline rdma group.
 */
#include "commands/pipeline/show_pipeline.h"

#include "app/runtime/card_flags.h"

void ShowPipelineRDMACommand::RegisterFlags() { register_card_flags(this); }
