#include "commands/pipeline/clear_pipeline_internal_state.h"

#include "app/runtime/card_flags.h"
#include "commands/cmd_not_available.h"

void ClearPipelineInternalStateCommand::RegisterFlags() { register_card_flags(this, {.kind = CARD_FLAGS_OWN}); }

int ClearPipelineInternalStateCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
