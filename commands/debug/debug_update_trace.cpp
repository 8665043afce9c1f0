#include "commands/debug/debug_update_trace.h"

#include "commands/cmd_not_available.h"

int DebugUpdateTraceCommand::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }
