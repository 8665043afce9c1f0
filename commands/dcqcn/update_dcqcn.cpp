#include "commands/dcqcn/update_dcqcn.h"

#include "commands/cmd_not_available.h"

int UpdateDCQCNCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
