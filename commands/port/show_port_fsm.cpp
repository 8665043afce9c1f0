#include "commands/port/show_port_fsm.h"

#include "app/port_cmd.h"
#include "commands/cmd_not_available.h"

void ShowPortFSMCommand::RegisterFlags() { register_port_uuid_flag(this); }

int ShowPortFSMCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
