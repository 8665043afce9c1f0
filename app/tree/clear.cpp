// The nodes under "clear".
#include "app/tree/tree.h"
#include "app/tree/verbs.h"
#include "commands/card/clear_card.h"
#include "commands/card/clear_card_coredump.h"
#include "commands/card/clear_card_flash.h"
#include "commands/card/clear_card_interrupts.h"
#include "commands/card/clear_card_oper_set.h"
#include "commands/card/clear_card_stats.h"
#include "commands/pcie/clear_pcie.h"
#include "commands/pcie/pcie_ats_entries.h"
#include "commands/pipeline/clear_pipeline.h"
#include "commands/pipeline/clear_pipeline_internal.h"
#include "commands/pipeline/clear_pipeline_internal_state.h"
#include "commands/pipeline/clear_pipeline_internal_statistics.h"
#include "commands/port/clear_port.h"
#include "commands/rdma/clear_lif.h"
#include "commands/rdma/clear_rdma.h"

namespace {

// Each row pairs a parent node class with one child class. tree_children_grow in root.cpp scans
// every table for rows whose parent matches the info a node was grown with, and adds the children
// in row order. Rows for one parent need not sit together: the three ClearCardStatisticsPBCommand
// rows join that node wherever they appear. A class named by no row as parent gets no children.
// Rows below a verb are built only when a command line, usage or help reaches their parent, so a
// deep row such as ClearPipelineInternalStatisticsGlobal costs nothing until then.
constexpr tree_row_s k_rows[] = {
    tree_row<ClearCommand, ClearCardCommand>(),
    tree_row<ClearCardCommand, ClearCardCoredumpCommand>(),
    tree_row<ClearCardCommand, ClearCardInterruptsCommand>(),
    tree_row<ClearCardCommand, ClearCardStatisticsCommand>(),
    tree_row<ClearCardStatisticsCommand, ClearCardStatisticsPBCommand>(),
    tree_row<ClearCardStatisticsPBCommand, ClearCardStatisticsPBDropCommand>(),
    tree_row<ClearCardStatisticsPBCommand, ClearCardStatisticsPBSummaryCommand>(),
    tree_row<ClearCardStatisticsPBCommand, ClearCardStatisticsPBQueueCommand>(),
    tree_row<ClearCardCommand, ClearCardOperSetCommand>(),
    tree_row<ClearCardCommand, ClearCardFlashCommand>(),

    tree_row<ClearCommand, ClearLifCommand>(),
    tree_row<ClearLifCommand, ClearLifStatisticsCommand>(),
    tree_row<ClearCommand, ClearPcieCommand>(),
    tree_row<ClearPcieCommand, ClearPcieATSCommand>(),
    tree_row<ClearPcieATSCommand, ClearPcieATSEntriesCommand>(),
    tree_row<ClearCommand, ClearPipelineCommand>(),
    tree_row<ClearPipelineCommand, ClearPipelineInternalCommand>(),
    tree_row<ClearPipelineInternalCommand, ClearPipelineInternalStateCommand>(),
    tree_row<ClearPipelineInternalCommand, ClearPipelineInternalStatisticsCommand>(),
    tree_row<ClearPipelineInternalStatisticsCommand, ClearPipelineInternalStatisticsGlobal>(),
    tree_row<ClearCommand, ClearPortCommand>(),
    tree_row<ClearPortCommand, ClearPortStatisticsCommand>(),
    tree_row<ClearCommand, ClearRDMACommand>(),
    tree_row<ClearRDMACommand, ClearRDMAInternalCommand>(),
    tree_row<ClearRDMAInternalCommand, ClearRDMAInternalQueueCommand>(),
    tree_row<ClearRDMAInternalCommand, ClearRDMAInternalQPCommand>(),
    tree_row<ClearRDMAInternalCommand, ClearRDMAInternalStatisticsCommand>(),
};

}  // namespace

// The span views a static constexpr array, so it stays valid for the whole run; root.cpp's
// k_tables calls this function.
std::span<const tree_row_s> tree_clear_rows() { return k_rows; }
