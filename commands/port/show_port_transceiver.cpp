#include "commands/port/show_port_transceiver.h"

#include "app/port_cmd.h"
#include "commands/cmd_not_available.h"

using Cobalt::detail::Command;

void ShowPortTransceiverCommand::RegisterFlags() {
    register_port_uuid_flag(this);
    Command::AddFlag(this, &json, "json", {.shorthand = "j", .usage = "Show port transceiver in json format"});
    Command::AddFlag(this, &detail, "detail", {.shorthand = "d", .usage = "Show port transceiver details"});
}

int ShowPortTransceiverCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
