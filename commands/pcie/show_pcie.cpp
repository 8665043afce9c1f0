#include "commands/pcie/show_pcie.h"

#include "commands/cmd_not_available.h"

int ShowPcieCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
