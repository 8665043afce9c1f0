#include "commands/rdma/clear_rdma.h"

#include "commands/cmd_not_available.h"

int ClearRDMACommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
