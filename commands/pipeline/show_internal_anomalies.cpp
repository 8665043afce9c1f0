#include "commands/pipeline/show_internal_anomalies.h"

#include "app/runtime/card_flags.h"
#include "commands/cmd_not_available.h"

using Cobalt::detail::Command;

void ShowPipelineInternalAnomaliesCommand::RegisterFlags() {
    register_card_flags(this, {.kind = CARD_FLAGS_OWN, .json = "Show pipeline anomalies in json format"});
    Command::AddFlag(this, &interrupts, "interrupts", {.usage = "Scan and display interrupt anomalies, if any"});
    Command::AddFlag(this, &port, "port", {.usage = "Scan and display port anomalies, if any"});
    Command::AddFlag(this, &packet_buffer, "packet-buffer",
                     {.usage = "Scan and display packet-buffer anomalies, if any"});
    Command::AddFlag(this, &lif, "lif", {.usage = "Scan and display lif anomalies, if any"});
    Command::AddFlag(this, &rdma, "rdma", {.usage = "Scan and display RDMA anomalies, if any"});
}

int ShowPipelineInternalAnomaliesCommand::Run(const std::vector<std::string>& args) {
    return cmd_not_available(talkback);
}
