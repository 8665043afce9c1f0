#include "commands/pipeline/clear_pipeline_internal_statistics.h"

#include "app/runtime/card_flags.h"
#include "commands/cmd_not_available.h"

void ClearPipelineInternalStatisticsGlobal::RegisterFlags() { register_card_flags(this); }

int ClearPipelineInternalStatisticsGlobal::Run(const std::vector<std::string>& args) {
    return cmd_not_available(talkback);
}
