#include "commands/pipeline/debug_update_internal_rsq_ring.h"

#include "commands/cmd_not_available.h"

int DebugUpdateInternalRSQRingCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
