#include "commands/port/show_port_internal.h"

#include "app/card_flags.h"
#include "app/port_cmd.h"
#include "commands/cmd_not_available.h"
#include "commands/serdes/show_port_serdes.h"

using Cobalt::detail::Command;
using Cobalt::detail::Convert;

void ShowPortMacCommand::RegisterFlags() {
    register_card_flags(this, {.arg_value_names = true});
    Command::AddFlag(this, &port, "port", {.shorthand = "p", .usage = k_port_flag_usage});
}

int ShowPortMacCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }

void ShowPortInternalCommand::CreateChildren(std::shared_ptr<Command> node) {
    node->AddCommand(Convert<ShowPortSerdesCommand>{}());
}

std::shared_ptr<Command> ShowPortInternalCommand::CreateAnchorChildren(std::shared_ptr<Command> node) {
    node->AddCommand(Convert<ShowPortMacCommand>{}());
    return node;
}
