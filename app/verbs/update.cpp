/*
 * Fills the "update" node with eight family commands, each made by Convert. Two of them are local.
 * The pipeline group holds only an RDMA node, and that node registers the card flags but has no
 * Run and no children. Naming it therefore only parses those flags and prints usage.
 */
#include <string>

#include "app/card_flags.h"
#include "app/verbs/verbs.h"
#include "commands/card/update_card.h"
#include "commands/dcqcn/update_dcqcn.h"
#include "commands/firmware/update_firmware.h"
#include "commands/pcie/update_pcie.h"
#include "commands/port/update_port.h"
#include "commands/qos/update_qos.h"
#include "commands/rdma/update_lif.h"

using Cobalt::detail::Command;
using Cobalt::detail::Convert;

namespace {

// update pipeline rdma takes the card flags but has no command below it yet:
// a command line naming it parses them and prints its usage.
class UpdatePipelineRDMACommand {
public:
    Cobalt::Talkback talkback;
    std::string card;
    std::string bdf;

    static constexpr Cobalt::CommandInfo info{.use = "rdma", .description = "Update pipeline RDMA information"};

    // register_card_flags is given this object, whose card and bdf fields it is written against.
    void RegisterFlags() { register_card_flags(this); }
};

class UpdatePipelineCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "pipeline", .description = "pipeline commands"};

    void CreateChildren(std::shared_ptr<Command> node) { node->AddCommand(Convert<UpdatePipelineRDMACommand>{}()); }
};

}  // namespace

// Same order as the direct children of UpdateCommand in the tree table: card, DCQCN, firmware,
// LIF, PCIe, pipeline, port, QoS.
void UpdateCommand::CreateChildren(std::shared_ptr<Command> node) {
    node->AddCommand(Convert<UpdateCardCommand>{}());
    node->AddCommand(Convert<UpdateDCQCNCommand>{}());
    node->AddCommand(Convert<UpdateFirmwareCommand>{}());
    node->AddCommand(Convert<UpdateLifCommand>{}());
    node->AddCommand(Convert<UpdatePcieCommand>{}());
    node->AddCommand(Convert<UpdatePipelineCommand>{}());
    node->AddCommand(Convert<UpdatePortCommand>{}());
    node->AddCommand(Convert<UpdateQosCommand>{}());
}
