#include "commands/pipeline/show_internal_rdma.h"

#include "app/runtime/card_flags.h"
#include "commands/cmd_not_available.h"

using Cobalt::detail::Command;

void ShowPipelineInternalRDMACommand::RegisterFlags() {
    register_card_flags(this);
    Command::AddFlag(this, &skip_data_copy, "skip-data-copy",
                     {.shorthand = "s", .usage = "Show RDMA skip data copy field"});
    Command::AddFlag(this, &json, "json", {.shorthand = "j", .usage = "Show output in json format"});
}

int ShowPipelineInternalRDMACommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }

void ShowPipelineInternalAckTimeoutModeCommand::RegisterFlags() {
    Command::AddFlag(this, &json, "json", {.shorthand = "j", .usage = "Output in JSON format"});
}

int ShowPipelineInternalAckTimeoutModeCommand::Run(const std::vector<std::string>& args) {
    return cmd_not_available(talkback);
}
