#include "commands/pipeline/clear_pipeline_internal_state.h"

#include "commands/cmd_not_available.h"

int ClearPipelineInternalStateCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
