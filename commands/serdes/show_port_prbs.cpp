#include "commands/serdes/show_port_prbs.h"

#include "app/runtime/port_cmd.h"
#include "commands/cmd_not_available.h"

void ShowPortPRBSCommand::RegisterFlags() {
    register_port_uuid_flag(this);
    Cobalt::detail::Command::AddFlag(this, &json, "json",
                                     {.shorthand = "j", .usage = "Show port PRBS status in json format"});
}

int ShowPortPRBSCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
