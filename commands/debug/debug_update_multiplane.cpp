#include "commands/debug/debug_update_multiplane.h"

#include "commands/cmd_not_available.h"

int DebugUpdateMultiplaneStatusCommand::Run(const std::vector<std::string>& args) {
    return cmd_not_available(talkback);
}
