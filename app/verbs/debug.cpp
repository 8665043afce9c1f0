/*
 * Builds the subtree under "debug" in two levels. DebugCommand::CreateChildren adds card, execute
 * and port commands, and then the DebugUpdateCommand node. When that node is converted, its own
 * CreateChildren fills it with the debug update family commands. A local pipeline group sits among
 * those and holds only the internal pipeline command.
 */
#include "app/verbs/verbs.h"
#include "commands/debug/debug_card.h"
#include "commands/debug/debug_execute.h"
#include "commands/debug/debug_update_card.h"
#include "commands/debug/debug_update_health_monitor.h"
#include "commands/debug/debug_update_multiplane.h"
#include "commands/debug/debug_update_trace.h"
#include "commands/firmware/debug_update_firmware.h"
#include "commands/pcie/debug_update_pcie.h"
#include "commands/pipeline/debug_update_pipeline_internal.h"
#include "commands/port/debug_port.h"
#include "commands/port/debug_update_port.h"

using Cobalt::detail::Command;
using Cobalt::detail::Convert;

namespace {

class DebugUpdatePipelineCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "pipeline", .description = "Debug update pipeline commands"};

    void CreateChildren(std::shared_ptr<Command> node) {
        node->AddCommand(Convert<DebugUpdatePipelineInternalCommand>{}());
    }
};

}  // namespace

void DebugCommand::CreateChildren(std::shared_ptr<Command> node) {
    node->AddCommand(Convert<DebugCardCommand>{}());
    node->AddCommand(Convert<DebugExecuteCommand>{}());
    node->AddCommand(Convert<DebugPortCommand>{}());
    // The debug update node is built by Convert, which reaches DebugUpdateCommand::CreateChildren
    // below, so its subtree is complete when it is added here.
    node->AddCommand(Convert<DebugUpdateCommand>{}());
}

void DebugUpdateCommand::CreateChildren(std::shared_ptr<Command> node) {
    node->AddCommand(Convert<DebugUpdateCardCommand>{}());
    node->AddCommand(Convert<DebugUpdateFirmwareCommand>{}());
    node->AddCommand(Convert<DebugUpdateHealthMonitorCommand>{}());
    node->AddCommand(Convert<DebugUpdateMultiplaneStatusCommand>{}());
    node->AddCommand(Convert<DebugUpdatePcieCommand>{}());
    // The file-local pipeline group; its only child is the internal pipeline debug update command.
    node->AddCommand(Convert<DebugUpdatePipelineCommand>{}());
    node->AddCommand(Convert<DebugUpdatePortCommand>{}());
    node->AddCommand(Convert<DebugUpdateTraceCommand>{}());
}
