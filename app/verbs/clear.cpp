/*
 * Builds the subtree under "clear". ClearCommand::CreateChildren makes each family command through
 * Convert and adds it to the node in a fixed order. The one local group, pipeline, exists only to
 * hold the internal pipeline clear command.
 */
#include "app/verbs/verbs.h"
#include "commands/card/clear_card.h"
#include "commands/pcie/clear_pcie.h"
#include "commands/pipeline/clear_pipeline_internal.h"
#include "commands/port/clear_port.h"
#include "commands/rdma/clear_lif.h"
#include "commands/rdma/clear_rdma.h"

using Cobalt::detail::Command;
using Cobalt::detail::Convert;

namespace {

class ClearPipelineCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "pipeline", .description = "Clear pipeline information"};

    // The group has no Run and no flags; its only child is the internal pipeline clear command.
    void CreateChildren(std::shared_ptr<Command> node) { node->AddCommand(Convert<ClearPipelineInternalCommand>{}()); }
};

}  // namespace

void ClearCommand::CreateChildren(std::shared_ptr<Command> node) {
    node->AddCommand(Convert<ClearCardCommand>{}());
    node->AddCommand(Convert<ClearLifCommand>{}());
    node->AddCommand(Convert<ClearPcieCommand>{}());
    node->AddCommand(Convert<ClearPipelineCommand>{}());
    node->AddCommand(Convert<ClearPortCommand>{}());
    node->AddCommand(Convert<ClearRDMACommand>{}());
}
