// The nodes under "debug update".
#include "app/tree/tree.h"
#include "app/tree/verbs.h"
#include "commands/debug/debug_update_card.h"
#include "commands/debug/debug_update_health_monitor.h"
#include "commands/debug/debug_update_multiplane.h"
#include "commands/debug/debug_update_trace.h"
#include "commands/firmware/debug_update_firmware.h"
#include "commands/firmware/debug_update_firmware_secure_boot.h"
#include "commands/pcie/debug_update_pcie.h"
#include "commands/pcie/pcie_ats_load.h"
#include "commands/pipeline/debug_update_internal_auto_clear.h"
#include "commands/pipeline/debug_update_internal_dcache_update.h"
#include "commands/pipeline/debug_update_internal_invalidate_coalesce.h"
#include "commands/pipeline/debug_update_internal_pb_to_p4dma_credit_accounting.h"
#include "commands/pipeline/debug_update_internal_pkt_drop.h"
#include "commands/pipeline/debug_update_internal_rdma.h"
#include "commands/pipeline/debug_update_internal_rdma_drop.h"
#include "commands/pipeline/debug_update_internal_rsq_ring.h"
#include "commands/pipeline/debug_update_pipeline.h"
#include "commands/pipeline/debug_update_pipeline_internal.h"
#include "commands/port/debug_update_port.h"
#include "commands/serdes/debug_update_port_prbs.h"

namespace {

// Rows are matched to a node by parent, not by position. Every debug update subtree lives here
// even though DebugUpdateCommand itself is attached in debug.cpp. The two children of
// DebugUpdateInternalRDMACommand, listed after all pipeline-internal siblings, still join that
// node, and they are added after it. Growing one node walks every row of every table, so the cost
// of each growth rises with the total row count. Deep chains such as the secure-boot commit pair
// under DebugUpdateFwSecureBootCommitCmd are built only when routing reaches each level in turn.
// The same parent and child listed twice would add that child twice.
constexpr tree_row_s k_rows[] = {
    tree_row<DebugUpdateCommand, DebugUpdateCardCommand>(),
    tree_row<DebugUpdateCardCommand, DebugUpdateCardHardwareConfigCommand>(),
    tree_row<DebugUpdateCommand, DebugUpdateFirmwareCommand>(),
    tree_row<DebugUpdateFirmwareCommand, DebugUpdateFirmwareSecureBootCmd>(),
    tree_row<DebugUpdateFirmwareSecureBootCmd, DebugUpdateFwSecureBootSarnocCmd>(),
    tree_row<DebugUpdateFirmwareSecureBootCmd, DebugUpdateFwSecureBootBl1Cmd>(),
    tree_row<DebugUpdateFirmwareSecureBootCmd, DebugUpdateFwSecureBootCommitCmd>(),
    tree_row<DebugUpdateFwSecureBootCommitCmd, DebugUpdateFwSecureBootCommitLCSCmd>(),
    tree_row<DebugUpdateFwSecureBootCommitCmd, DebugUpdateFwSecureBootCommitARCounterCmd>(),
    tree_row<DebugUpdateCommand, DebugUpdateHealthMonitorCommand>(),
    tree_row<DebugUpdateCommand, DebugUpdateMultiplaneStatusCommand>(),
    tree_row<DebugUpdateCommand, DebugUpdatePcieCommand>(),
    tree_row<DebugUpdatePcieCommand, DebugUpdatePcieATSCmd>(),
    tree_row<DebugUpdatePcieATSCmd, DebugUpdatePcieATSEntryCmd>(),

    tree_row<DebugUpdateCommand, DebugUpdatePipelineCommand>(),
    tree_row<DebugUpdatePipelineCommand, DebugUpdatePipelineInternalCommand>(),
    tree_row<DebugUpdatePipelineInternalCommand, DebugUpdateInternalRDMACommand>(),
    tree_row<DebugUpdatePipelineInternalCommand, DebugUpdateInternalDcacheUpdateCommand>(),
    tree_row<DebugUpdatePipelineInternalCommand, DebugUpdateInternalInvalidateCoalesceCommand>(),
    tree_row<DebugUpdatePipelineInternalCommand, DebugUpdateInternalAutoClearCommand>(),
    tree_row<DebugUpdatePipelineInternalCommand, DebugUpdateInternalPbToP4dmaCreditAccountingCommand>(),
    tree_row<DebugUpdatePipelineInternalCommand, DebugUpdateInternalPktDropCommand>(),
    tree_row<DebugUpdatePipelineInternalCommand, DebugUpdateInternalRdmaDropCommand>(),
    tree_row<DebugUpdatePipelineInternalCommand, DebugUpdateInternalRSQRingCommand>(),

    tree_row<DebugUpdateInternalRDMACommand, DebugUpdateInternalAckTimeoutModeCommand>(),
    tree_row<DebugUpdateInternalRDMACommand, DebugUpdateInternalTxAckCoalesceCommand>(),

    tree_row<DebugUpdateCommand, DebugUpdatePortCommand>(),
    tree_row<DebugUpdatePortCommand, DebugUpdatePortTransceiverCommand>(),
    tree_row<DebugUpdatePortTransceiverCommand, DebugUpdatePortTransceiverEepromCommand>(),
    tree_row<DebugUpdatePortCommand, DebugUpdatePortPRBSCommand>(),
    tree_row<DebugUpdatePortPRBSCommand, DebugUpdatePortPRBSGeneratorCommand>(),
    tree_row<DebugUpdatePortPRBSCommand, DebugUpdatePortPRBSCheckerCommand>(),
    tree_row<DebugUpdatePortPRBSCommand, DebugUpdatePortPRBSBERTimerCommand>(),

    tree_row<DebugUpdateCommand, DebugUpdateTraceCommand>(),
};

}  // namespace

// Returns a span over the static array above, valid for the whole run; root.cpp's k_tables calls
// this function.
std::span<const tree_row_s> tree_debug_update_rows() { return k_rows; }
