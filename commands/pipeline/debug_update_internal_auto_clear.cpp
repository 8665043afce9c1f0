#include "commands/pipeline/debug_update_internal_auto_clear.h"

#include "commands/cmd_not_available.h"

int DebugUpdateInternalAutoClearCommand::Run(const std::vector<std::string>& args) {
    return cmd_not_available(talkback);
}
