#include "commands/pipeline/debug_update_internal_dcache_update.h"

#include "commands/cmd_not_available.h"

int DebugUpdateInternalDcacheUpdateCommand::Run(const std::vector<std::string>& args) {
    return cmd_not_available(talkback);
}
