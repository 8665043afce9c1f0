#include "commands/pipeline/debug_update_internal_invalidate_coalesce.h"

#include "commands/cmd_not_available.h"

int DebugUpdateInternalInvalidateCoalesceCommand::Run(const std::vector<std::string>& args) {
    return cmd_not_available(talkback);
}
