#include "commands/qos/reset_qos.h"

#include "app/card_flags.h"
#include "commands/cmd_not_available.h"

using Cobalt::detail::Command;

void ResetQosCommand::RegisterFlags() {
    register_card_flags(this);
    Command::AddPersistentFlag(
        this, &port, "port",
        {.shorthand = "p", .usage = "Specify UUID of port to be reset", .value_name = "port-uuid1, port-uuid2, ..."});
}

int ResetQosCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
