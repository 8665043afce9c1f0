/*
 * Attaches the state and statistics commands as the children of the internal group node.
 */
#include "commands/pipeline/clear_pipeline_internal.h"

#include "commands/pipeline/clear_pipeline_internal_state.h"
#include "commands/pipeline/clear_pipeline_internal_statistics.h"

using Cobalt::detail::Command;
using Cobalt::detail::Convert;

// The node passed in is returned with its two children added.
std::shared_ptr<Command> ClearPipelineInternalCommand::CreateChildren(std::shared_ptr<Command> node) {
    node->AddCommand(Convert<ClearPipelineInternalStateCommand>{}());
    node->AddCommand(Convert<ClearPipelineInternalStatisticsCommand>{}());
    return node;
}
