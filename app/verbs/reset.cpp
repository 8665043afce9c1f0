/*
 * Adds the card and QoS reset commands, in that order, under the "reset" node.
 */
#include "app/verbs/verbs.h"
#include "commands/card/reset_card.h"
#include "commands/qos/reset_qos.h"

using Cobalt::detail::Command;
using Cobalt::detail::Convert;

void ResetCommand::CreateChildren(std::shared_ptr<Command> node) {
    node->AddCommand(Convert<ResetCardCommand>{}());
    node->AddCommand(Convert<ResetQosCommand>{}());
}
