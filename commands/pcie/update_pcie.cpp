#include "commands/pcie/update_pcie.h"

#include "commands/cmd_not_available.h"

int UpdatePcieCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
