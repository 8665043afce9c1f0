#include "commands/rdma/clear_lif.h"

#include "commands/cmd_not_available.h"

int ClearLifCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
