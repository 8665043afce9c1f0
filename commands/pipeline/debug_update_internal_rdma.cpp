#include "commands/pipeline/debug_update_internal_rdma.h"

#include "commands/cmd_not_available.h"

int DebugUpdateInternalRDMACommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
