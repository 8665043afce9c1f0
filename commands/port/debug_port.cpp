/*
 * Returns the node unchanged, so debug port gets no child commands.
 */
#include "commands/port/debug_port.h"

std::shared_ptr<Cobalt::detail::Command> DebugPortCommand::CreateChildren(
    std::shared_ptr<Cobalt::detail::Command> node) {
    return node;
}
