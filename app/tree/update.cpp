// The nodes under "update".
#include "app/tree/tree.h"
#include "app/tree/verbs.h"
#include "commands/card/update_card.h"
#include "commands/card/update_card_cmb.h"
#include "commands/card/update_card_config_pref.h"
#include "commands/card/update_card_flash.h"
#include "commands/card/update_card_oper_set.h"
#include "commands/card/update_card_profile.h"
#include "commands/card/update_card_store.h"
#include "commands/card/update_card_threshold.h"
#include "commands/dcqcn/update_dcqcn.h"
#include "commands/firmware/update_firmware.h"
#include "commands/firmware/update_firmware_cpld.h"
#include "commands/pcie/pcie_latency_bucket.h"
#include "commands/pcie/update_pcie.h"
#include "commands/pcie/update_pcie_up_monitor.h"
#include "commands/pipeline/update_pipeline.h"
#include "commands/port/port_breakout.h"
#include "commands/port/update_port.h"
#include "commands/port/update_port_xcvr.h"
#include "commands/qos/update_qos.h"
#include "commands/rdma/lif_pkt_dma.h"
#include "commands/rdma/update_lif.h"
#include "commands/rdma/update_lif_pcie.h"

namespace {

// Each row joins a parent class's info to a child class's info and a maker that builds the child
// alone. Children are added in the order their rows appear among rows naming that parent, so rows
// for deeper levels may sit between siblings. For example, UpdateCardCommand gets Time, OperSet,
// OperStore, ConfigStore, ConfigPreference, Flash, Threshold, CMB and Profile in that order; the
// Flash and Threshold rows in between only give those two nodes their own children. The eight
// direct children of UpdateCommand run card, DCQCN, firmware, LIF, PCIe, pipeline, port, QoS.
constexpr tree_row_s k_rows[] = {
    tree_row<UpdateCommand, UpdateCardCommand>(),
    tree_row<UpdateCardCommand, UpdateCardTimeCommand>(),
    tree_row<UpdateCardCommand, UpdateCardOperSetCommand>(),
    tree_row<UpdateCardCommand, UpdateCardOperStoreCommand>(),
    tree_row<UpdateCardCommand, UpdateCardConfigStoreCommand>(),
    tree_row<UpdateCardCommand, UpdateConfigPreferenceCommand>(),
    tree_row<UpdateCardCommand, UpdateCardFlashCommand>(),
    tree_row<UpdateCardFlashCommand, UpdateCardFlashStatusRegisterCommand>(),
    tree_row<UpdateCardFlashCommand, UpdateCardFlashWriteProtectCommand>(),
    tree_row<UpdateCardCommand, UpdateCardThresholdCommand>(),
    tree_row<UpdateCardThresholdCommand, UpdateCardPowerThresholdCommand>(),
    tree_row<UpdateCardThresholdCommand, UpdateCardThresholdTemperatureCommand>(),
    tree_row<UpdateCardCommand, UpdateCardCMBCommand>(),
    tree_row<UpdateCardCommand, UpdateCardProfileCommand>(),

    tree_row<UpdateCommand, UpdateDCQCNCommand>(),
    tree_row<UpdateCommand, UpdateFirmwareCommand>(),
    tree_row<UpdateFirmwareCommand, UpdateFirmwareCPLDCommand>(),
    tree_row<UpdateCommand, UpdateLifCommand>(),
    tree_row<UpdateLifCommand, UpdateLifPcieCommand>(),
    tree_row<UpdateLifCommand, UpdateLifPKtDMACommand>(),
    tree_row<UpdateCommand, UpdatePcieCommand>(),
    tree_row<UpdatePcieCommand, UpdatePcieUpMonitorCommand>(),
    tree_row<UpdatePcieCommand, UpdatePcieInternalCommand>(),
    tree_row<UpdatePcieInternalCommand, UpdatePcieInternalLatencyBucketCommand>(),
    tree_row<UpdateCommand, UpdatePipelineCommand>(),
    tree_row<UpdatePipelineCommand, UpdatePipelineRDMACommand>(),

    tree_row<UpdateCommand, UpdatePortCommand>(),
    tree_row<UpdatePortCommand, UpdatePortBreakoutCommand>(),
    tree_row<UpdatePortCommand, UpdatePortTransceiverCommand>(),
    tree_row<UpdatePortTransceiverCommand, UpdatePortTransceiverFirmwareCommand>(),
    tree_row<UpdatePortTransceiverCommand, UpdatePortTransceiverResetCommand>(),

    tree_row<UpdateCommand, UpdateQosCommand>(),
    tree_row<UpdateQosCommand, UpdateDSCPToPriorityMapCommand>(),
    tree_row<UpdateQosCommand, UpdatePCPToPriorityMapCommand>(),
    tree_row<UpdateQosCommand, UpdateSchedulerCommand>(),
    tree_row<UpdateQosCommand, UpdatePFCCommand>(),
    tree_row<UpdateQosCommand, UpdateHeadroomCommand>(),
    tree_row<UpdateQosCommand, UpdateDSCPToPurposeCommand>(),
    tree_row<UpdateQosCommand, UpdatePriorityCommand>(),
    tree_row<UpdateQosCommand, UpdatePCPToPurposeCommand>(),
};

}  // namespace

// The span covers the whole constexpr array, all 40 rows, and stays valid for the life of the
// program because the array has static storage. Callers read the rows; they never own or copy
// them.
std::span<const tree_row_s> tree_update_rows() { return k_rows; }
