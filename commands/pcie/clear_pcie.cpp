#include "commands/pcie/clear_pcie.h"

#include "commands/cmd_not_available.h"

int ClearPcieCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
