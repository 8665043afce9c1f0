#include "commands/pipeline/show_pipeline.h"

#include "commands/cmd_not_available.h"

int ShowPipelineCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
