#include "commands/pcie/debug_update_pcie.h"

#include "commands/cmd_not_available.h"

int DebugUpdatePcieCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
