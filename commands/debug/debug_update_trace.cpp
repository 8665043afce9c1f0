/*
 * Sets one firmware module's trace level on each selected card. The module and level names are
 * matched against two name tables and turned into wire values by their table position. The values
 * are copied into each card's context, and trace_level_update_cb sends them as one request whose
 * empty error text means status 0. RegisterFlags does not register the rules with the flags, so
 * Run checks them itself before any card is touched.
 */
#include "commands/debug/debug_update_trace.h"

#include <string_view>

#include "app/runtime/card_flags.h"
#include "app/runtime/card_ipc.h"
#include "app/runtime/card_run.h"
#include "cardmsg/jvx_debug_msg.h"

using Cobalt::detail::Command;

namespace {

// In wire order: a name's index is its value.
constexpr std::string_view k_modules[] = {"linkmgr", "nicmgr", "qosmgr"};
constexpr std::string_view k_levels[] = {"none", "error", "warn", "info", "debug", "verbose"};

constexpr Cobalt::FlagRule k_rules[] = {
    Cobalt::Required("module", "ERROR - module cannot be empty\n").Help(),
    Cobalt::Choice("module", k_modules, "ERROR - Unknown module specified\n").Help(),
    Cobalt::Required("level", "ERROR - trace level must be specified\n").Help(),
    Cobalt::Choice("level", k_levels, "ERROR - Invalid trace level specified\n").Help(),
};

// Linear search by exact comparison that returns the first matching position, or -1 when nothing
// matches; for example "info" in k_levels gives 3.
template <size_t N>
int32_t index_of(const std::string_view (&names)[N], const std::string& name) {
    for (size_t i = 0; i < N; i++) {
        if (names[i] == name) return static_cast<int32_t>(i);
    }
    return -1;
}

}  // namespace

int32_t trace_module_value(const std::string& name) {
    const int32_t i = index_of(k_modules, name);
    // Module values are offsets from TRACE_MODULE_LINKMGR, so "qosmgr" at index 2 becomes
    // TRACE_MODULE_LINKMGR + 2. An unknown name stays -1 instead of being offset.
    return i < 0 ? -1 : static_cast<int32_t>(TRACE_MODULE_LINKMGR) + i;
}

// Level values are the table positions themselves, so "none" is 0 and "verbose" is 5.
int32_t trace_level_value(const std::string& name) { return index_of(k_levels, name); }

void DebugUpdateTraceCommand::RegisterFlags() {
    register_card_flags(this);
    Command::AddFlag(this, &module, "module",
                     {.shorthand = "m",
                      .usage = "Specify module (allowed: linkmgr, nicmgr, qosmgr)",
                      .value_name = "module"});
    Command::AddFlag(this, &level, "level",
                     {.shorthand = "l",
                      .usage = "Specify trace level (allowed: none, error, warn, info, debug, verbose)",
                      .value_name = "trace-level"});
}

void trace_level_update_cb(trace_level_update_ctxt_s& ctxt) {
    trace_level_update_rsp_s rsp{};
    ctxt.error = card_ipc_request(ctxt.card, k_trace_level_update_msg,
                                  trace_level_update_req_s{ctxt.module, ctxt.level}, &rsp);
    ctxt.status = ctxt.error.empty() ? 0 : -1;
}

int DebugUpdateTraceCommand::Run(const std::vector<std::string>& args) {
    // Once the Required and Choice rules pass, both names are in their tables, so neither lookup
    // below returns -1 for the unsigned casts to turn into 0xffffffff.
    if (Cobalt::detail::CheckFlags(this, k_rules) != 0) return -1;
    const uint32_t module_value = static_cast<uint32_t>(trace_module_value(module));
    const uint32_t level_value = static_cast<uint32_t>(trace_level_value(level));
    // The result lines, one blank line, then the failed cards' texts alone.
    return card_action_run<trace_level_update_ctxt_s>(this, {
        .work = {.cb = trace_level_update_cb,
                 .timeout_s = 10,
                 .fill = [=](auto& c) {
                     c.module = module_value;
                     c.level = level_value;
                 }},
        .lines_blank = {.before = false},
        .errors = {},
    });
}
