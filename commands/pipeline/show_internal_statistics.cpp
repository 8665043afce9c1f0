#include "commands/pipeline/show_internal_statistics.h"

#include "app/runtime/card_flags.h"
#include "commands/cmd_not_available.h"

using Cobalt::detail::Command;

void ShowPipelineInternalStatsMemCommand::RegisterFlags() { register_card_flags(this, {.kind = CARD_FLAGS_OWN}); }

int ShowPipelineInternalStatsMemCommand::Run(const std::vector<std::string>& args) {
    return cmd_not_available(talkback);
}

void ShowPipelineInternalStatisticsGlobal::RegisterFlags() { register_card_flags(this); }

int ShowPipelineInternalStatisticsGlobal::Run(const std::vector<std::string>& args) {
    return cmd_not_available(talkback);
}

void ShowPipelineInternalStatisticsCache::RegisterFlags() {
    register_card_flags(this, {.kind = CARD_FLAGS_OWN});
    Command::AddFlag(this, &p4_pipeline, "p4-pipeline",
                     {.shorthand = "p",
                      .usage = "Specify P4 pipeline (ingress, egress, sxdma, uxdma0, uxdma1, all), default: all",
                      .value_name = "p4-pipeline"});
    Command::AddFlag(this, &instruction_cache, "instruction-cache",
                     {.shorthand = "i", .usage = "Show instruction cache statistics"});
    Command::AddFlag(this, &data_cache, "data-cache", {.shorthand = "d", .usage = "Show data cache statistics"});
    Command::AddFlag(this, &mpu_cache, "mpu-cache", {.shorthand = "m", .usage = "Show MPU cache statistics"});
}

int ShowPipelineInternalStatisticsCache::Run(const std::vector<std::string>& args) {
    return cmd_not_available(talkback);
}
