// The nodes under "show".
#include "app/tree/tree.h"
#include "app/tree/verbs.h"
#include "commands/card/show_card.h"
#include "commands/card/show_card_config_pref.h"
#include "commands/card/show_card_coredump.h"
#include "commands/card/show_card_device.h"
#include "commands/card/show_card_flash.h"
#include "commands/card/show_card_heartbeat.h"
#include "commands/card/show_card_hw_config.h"
#include "commands/card/show_card_internal.h"
#include "commands/card/show_card_interrupts.h"
#include "commands/card/show_card_logs.h"
#include "commands/card/show_card_oper_set.h"
#include "commands/card/show_card_profile.h"
#include "commands/card/show_card_ras.h"
#include "commands/card/show_card_stats.h"
#include "commands/card/show_card_time.h"
#include "commands/card/show_env.h"
#include "commands/card/show_multiplane.h"
#include "commands/dcqcn/show_dcqcn.h"
#include "commands/firmware/show_firmware.h"
#include "commands/firmware/show_trovek.h"
#include "commands/firmware/show_version.h"
#include "commands/pcie/pcie_ats.h"
#include "commands/pcie/pcie_ats_entries.h"
#include "commands/pcie/show_pcie.h"
#include "commands/pipeline/show_pipeline.h"
#include "commands/port/port_breakout.h"
#include "commands/port/show_port.h"
#include "commands/port/show_port_eeprom.h"
#include "commands/port/show_port_fsm.h"
#include "commands/port/show_port_internal.h"
#include "commands/port/show_port_stats.h"
#include "commands/port/show_port_temperature.h"
#include "commands/port/show_port_transceiver.h"
#include "commands/qos/show_card_pb_stats.h"
#include "commands/qos/show_qos.h"
#include "commands/qos/show_qos_pb.h"
#include "commands/qos/show_qos_views.h"
#include "commands/rdma/show_lif.h"
#include "commands/rdma/show_rdma.h"
#include "commands/serdes/show_port_prbs.h"
#include "commands/serdes/show_port_serdes.h"
#include "commands/serdes/show_port_serdes_capture.h"
#include "commands/serdes/show_port_serdes_dump.h"
#include "commands/serdes/show_port_serdes_eye.h"

namespace {

// The largest table. Row order is the order each parent receives its children, for example
// ShowQosCommand's eight direct children in the order listed, interleaved with the packet-buffer
// rows. Growth is lazy: a line reaching ShowPortSerdesEyeCmd grows ShowCommand's children, then
// ShowPortCommand's, then ShowPortInternalCommand's, then ShowPortSerdesCommand's seven. Other
// branches, such as ShowCardCommand's, stay unbuilt, and their flags unregistered. Every growth
// scans all rows of all eight tables, so each row added here also lengthens the growth of nodes in
// other families.
constexpr tree_row_s k_rows[] = {
    tree_row<ShowCommand, ShowCardCommand>(),
    tree_row<ShowCardCommand, ShowCardInterruptsCommand>(),
    tree_row<ShowCardCommand, ShowCardStatsCommand>(),
    tree_row<ShowCardStatsCommand, ShowCardPBStatsCommand>(),
    tree_row<ShowCardPBStatsCommand, ShowCardPBStatsDropCommand>(),
    tree_row<ShowCardPBStatsCommand, ShowCardPBStatsSummaryCommand>(),
    tree_row<ShowCardCommand, ShowCardLogsCommand>(),
    tree_row<ShowCardCommand, ShowCardCoreDumpCommand>(),
    tree_row<ShowCardCommand, ShowCardInternalCommand>(),
    tree_row<ShowCardInternalCommand, ShowCardInternalDTBCommand>(),
    tree_row<ShowCardInternalCommand, ShowCardInternalRegisterCommand>(),
    tree_row<ShowCardInternalCommand, ShowCardInternalRasCommand>(),
    tree_row<ShowCardInternalRasCommand, ShowRasBlocksCommand>(),
    tree_row<ShowCardInternalRasCommand, ShowRasStatisticsCommand>(),
    tree_row<ShowCardCommand, ShowCardTimeCommand>(),
    tree_row<ShowCardCommand, ShowCardHeartbeatCommand>(),
    tree_row<ShowCardCommand, ShowCardFlashCommand>(),
    tree_row<ShowCardFlashCommand, ShowCardFlashPartitionCommand>(),
    tree_row<ShowCardFlashCommand, ShowCardFlashStatusRegisterCommand>(),
    tree_row<ShowCardFlashCommand, ShowCardFlashWriteProtectCommand>(),
    tree_row<ShowCardCommand, ShowCardOperSetCommand>(),
    tree_row<ShowCardCommand, ShowCardProfileCommand>(),
    tree_row<ShowCardCommand, ShowCardDeviceCommand>(),
    tree_row<ShowCardCommand, ShowCardHardwareConfigCommand>(),
    tree_row<ShowCardCommand, ShowConfigPreferenceCommand>(),

    tree_row<ShowCommand, ShowDCQCNCommand>(),
    tree_row<ShowCommand, ShowEnvCommand>(),
    tree_row<ShowCommand, ShowFirmwareCommand>(),
    tree_row<ShowCommand, ShowLifCommand>(),
    tree_row<ShowCommand, ShowMultiplaneStatusCommand>(),
    tree_row<ShowCommand, ShowPcieCommand>(),
    tree_row<ShowPcieCommand, ShowPcieATSCommand>(),
    tree_row<ShowPcieATSCommand, ShowPcieATSEntryCmd>(),
    tree_row<ShowCommand, ShowPipelineCommand>(),

    tree_row<ShowCommand, ShowPortCommand>(),
    tree_row<ShowPortCommand, ShowPortStatisticsCommand>(),
    tree_row<ShowPortStatisticsCommand, ShowPortStatisticsFecCommand>(),
    tree_row<ShowPortCommand, ShowPortFSMCommand>(),
    tree_row<ShowPortCommand, ShowPortEEPROMCommand>(),
    tree_row<ShowPortCommand, ShowPortTemperatureCommand>(),
    tree_row<ShowPortCommand, ShowPortTransceiverCommand>(),
    tree_row<ShowPortCommand, ShowPortBreakoutCommand>(),
    tree_row<ShowPortCommand, ShowPortInternalCommand>(),
    tree_row<ShowPortInternalCommand, ShowPortSerdesCommand>(),
    tree_row<ShowPortSerdesCommand, ShowPortSerdesEyeCmd>(),
    tree_row<ShowPortSerdesCommand, ShowPortSerdesADCInfoCmd>(),
    tree_row<ShowPortSerdesCommand, ShowPortSerdesYKscanCmd>(),
    tree_row<ShowPortSerdesCommand, ShowPortSerdesANLTCmd>(),
    tree_row<ShowPortSerdesCommand, ShowPortSerdesPMADebugCmd>(),
    tree_row<ShowPortSerdesCommand, ShowPortSerdesFFECmd>(),
    tree_row<ShowPortSerdesCommand, ShowPortSerdesGTALogCmd>(),
    tree_row<ShowPortInternalCommand, ShowPortMacCommand>(),
    tree_row<ShowPortCommand, ShowPortPRBSCommand>(),

    tree_row<ShowCommand, ShowQosCommand>(),
    tree_row<ShowQosCommand, ShowDSCPToPriorityMapCommand>(),
    tree_row<ShowQosCommand, ShowPCPToPriorityMapCommand>(),
    tree_row<ShowQosCommand, ShowSchedulingCommand>(),
    tree_row<ShowQosCommand, ShowPFCCommand>(),
    tree_row<ShowQosCommand, ShowHeadroomCommand>(),
    tree_row<ShowQosCommand, ShowDSCPToPurposeCommand>(),
    tree_row<ShowQosCommand, ShowPCPToPurposeCommand>(),
    tree_row<ShowQosCommand, ShowPacketBufferCommand>(),
    tree_row<ShowPacketBufferCommand, ShowPacketBufferQueuemapCommand>(),
    tree_row<ShowPacketBufferCommand, ShowPacketBufferXoffCommand>(),
    tree_row<ShowPacketBufferCommand, ShowPacketBufferConfigCommand>(),
    tree_row<ShowPacketBufferCommand, ShowPacketBufferAccountingGroupCommand>(),
    tree_row<ShowPacketBufferCommand, ShowPacketBufferSharedPoolCommand>(),
    tree_row<ShowPacketBufferCommand, ShowPacketBufferHeadroomMapCommand>(),
    tree_row<ShowQosCommand, ShowPriorityCommand>(),

    tree_row<ShowCommand, ShowRDMACommand>(),
    tree_row<ShowCommand, ShowRVKCommand>(),
    tree_row<ShowCommand, ShowVersionCommand>(),
    tree_row<ShowVersionCommand, ShowVersionFirmwareCommand>(),
    tree_row<ShowVersionFirmwareCommand, ShowVersionFwInternalCmd>(),
    tree_row<ShowVersionFwInternalCmd, ShowVersionFwInternalSecBootCmd>(),
    tree_row<ShowVersionCommand, ShowVersionHostSoftwareCommand>(),
};

}  // namespace

// The span views a static constexpr array and stays valid for the whole run; root.cpp's k_tables
// calls this function.
std::span<const tree_row_s> tree_show_rows() { return k_rows; }
