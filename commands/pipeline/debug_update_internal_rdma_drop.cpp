#include "commands/pipeline/debug_update_internal_rdma_drop.h"

#include "commands/cmd_not_available.h"

int DebugUpdateInternalRdmaDropCommand::Run(const std::vector<std::string>& args) {
    return cmd_not_available(talkback);
}
