// tarvok debug update trace: sets the trace level of one firmware module
// (link manager, NIC manager or QoS manager) on each card.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/runtime/card.h"
#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

class DebugUpdateTraceCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    std::string level;
    std::string module;

    static constexpr Cobalt::CommandInfo info{.use = "trace", .description = "update trace level"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

struct trace_level_update_ctxt_s : card_thread_ctxt_s {
    uint32_t module = 0;  // TRACE_MODULE_*
    uint32_t level = 0;   // TRACE_LEVEL_NONE to TRACE_LEVEL_VERBOSE
};

// One TRACE_LEVEL_UPDATE: status 0, or -1 with the card-prefixed text.
void trace_level_update_cb(trace_level_update_ctxt_s& ctxt);

// The wire value of a module or level name (exact, case-sensitive); -1 for
// a name the card does not know.
int32_t trace_module_value(const std::string& name);
int32_t trace_level_value(const std::string& name);
