#include "commands/rdma/update_lif.h"

#include "commands/cmd_not_available.h"

int UpdateLifCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
