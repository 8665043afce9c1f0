/*
 * Fills the internal node of the debug update pipeline tree. CreateChildren converts each of eight
 * update commands into a command node, attaches it to the node it is given and returns that node.
 */
#include "commands/pipeline/debug_update_pipeline_internal.h"

#include "commands/pipeline/debug_update_internal_auto_clear.h"
#include "commands/pipeline/debug_update_internal_dcache_update.h"
#include "commands/pipeline/debug_update_internal_invalidate_coalesce.h"
#include "commands/pipeline/debug_update_internal_pb_to_p4dma_credit_accounting.h"
#include "commands/pipeline/debug_update_internal_pkt_drop.h"
#include "commands/pipeline/debug_update_internal_rdma.h"
#include "commands/pipeline/debug_update_internal_rdma_drop.h"
#include "commands/pipeline/debug_update_internal_rsq_ring.h"

using Cobalt::detail::Command;
using Cobalt::detail::Convert;

std::shared_ptr<Command> DebugUpdatePipelineInternalCommand::CreateChildren(std::shared_ptr<Command> node) {
    // Each line adds one child; a new internal command needs its header included above and a line
    // here.
    node->AddCommand(Convert<DebugUpdateInternalRDMACommand>{}());
    node->AddCommand(Convert<DebugUpdateInternalDcacheUpdateCommand>{}());
    node->AddCommand(Convert<DebugUpdateInternalInvalidateCoalesceCommand>{}());
    node->AddCommand(Convert<DebugUpdateInternalAutoClearCommand>{}());
    node->AddCommand(Convert<DebugUpdateInternalPbToP4dmaCreditAccountingCommand>{}());
    node->AddCommand(Convert<DebugUpdateInternalPktDropCommand>{}());
    node->AddCommand(Convert<DebugUpdateInternalRdmaDropCommand>{}());
    node->AddCommand(Convert<DebugUpdateInternalRSQRingCommand>{}());
    return node;
}
