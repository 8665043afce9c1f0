#include "commands/pipeline/debug_update_internal_pkt_drop.h"

#include "commands/cmd_not_available.h"

int DebugUpdateInternalPktDropCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
