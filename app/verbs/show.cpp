/*
 * Fills the "show" node with thirteen family commands, each made by Convert together with whatever
 * children it creates. Help lists them in the order they are added here. A new show command needs
 * its header included and one AddCommand line in this list.
 */
#include "app/verbs/verbs.h"
#include "commands/card/show_card.h"
#include "commands/card/show_env.h"
#include "commands/card/show_multiplane.h"
#include "commands/dcqcn/show_dcqcn.h"
#include "commands/firmware/show_firmware.h"
#include "commands/firmware/show_trovek.h"
#include "commands/firmware/show_version.h"
#include "commands/pcie/show_pcie.h"
#include "commands/pipeline/show_pipeline.h"
#include "commands/port/show_port.h"
#include "commands/qos/show_qos.h"
#include "commands/rdma/show_lif.h"
#include "commands/rdma/show_rdma.h"

using Cobalt::detail::Command;
using Cobalt::detail::Convert;

// The order is kept alphabetical by family, not by the order of the includes above.
void ShowCommand::CreateChildren(std::shared_ptr<Command> node) {
    node->AddCommand(Convert<ShowCardCommand>{}());
    node->AddCommand(Convert<ShowDCQCNCommand>{}());
    node->AddCommand(Convert<ShowEnvCommand>{}());
    node->AddCommand(Convert<ShowFirmwareCommand>{}());
    node->AddCommand(Convert<ShowLifCommand>{}());
    node->AddCommand(Convert<ShowMultiplaneStatusCommand>{}());
    node->AddCommand(Convert<ShowPcieCommand>{}());
    node->AddCommand(Convert<ShowPipelineCommand>{}());
    node->AddCommand(Convert<ShowPortCommand>{}());
    node->AddCommand(Convert<ShowQosCommand>{}());
    node->AddCommand(Convert<ShowRDMACommand>{}());
    node->AddCommand(Convert<ShowRVKCommand>{}());
    node->AddCommand(Convert<ShowVersionCommand>{}());
}
