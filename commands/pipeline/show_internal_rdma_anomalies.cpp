#include "commands/pipeline/show_internal_rdma_anomalies.h"

#include "app/runtime/card_flags.h"
#include "commands/cmd_not_available.h"

using Cobalt::detail::Command;

void ShowPipelineInternalRDMAAnomalies::RegisterFlags() { register_lif_flags(this); }

int ShowPipelineInternalRDMAAnomalies::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }

void ShowPipelineInternalRDMAAnomaliesTEZRA::RegisterFlags() {
    Command::AddFlag(this, &input_json, "input-json",
                     {.shorthand = "i",
                      .usage = "Specify full path to the tezra telemetry json",
                      .value_name = "tezra-telemetry-path"});
}

int ShowPipelineInternalRDMAAnomaliesTEZRA::Run(const std::vector<std::string>& args) {
    return cmd_not_available(talkback);
}
