#include "commands/pipeline/clear_pipeline_internal_statistics.h"

#include "commands/cmd_not_available.h"

int ClearPipelineInternalStatisticsCommand::Run(const std::vector<std::string>& args) {
    return cmd_not_available(talkback);
}
