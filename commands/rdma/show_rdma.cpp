#include "commands/rdma/show_rdma.h"

#include "commands/cmd_not_available.h"

int ShowRDMACommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
