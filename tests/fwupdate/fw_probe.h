// The firmware probe: runs engine calls in one worker thread, as the API
// does, and prints what a caller sees. Verbs register themselves; a new
// request or operation adds a verb in a fw_probe_<area>.cpp of its own:
//
//   sdk::sdk_ret_t verb_erase(fw_probe_s& p, const fw_probe_args_t& args) { ... }
//   FW_PROBE_VERB("erase", "PARTITION SIZE", 2, verb_erase);
//
// A verb returns the engine's status; it may add lines of its own with
// p.print(...) and hand &p.progress and &p.stage to the engine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_progress.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_state.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_trace.h"
#include "sdk/include/sdk/sdk_ret.h"

using fw_probe_args_t = std::vector<std::string>;

struct fw_probe_s {
    std::string bdf;           // --bdf: the card the session names
    std::string oper_dir;      // VELNOR_OPER_DIR, else /tmp/velnor
    std::string conf_dir;      // VELNOR_CONF_DIR, else /etc/korvex/velnor/
    uint32_t trace_level = 5;  // --level
    fw_progress_t progress{0};  // an update's progress byte and stage text
    fw_stage_s stage;
    fw_session_s ses;                // what init opened, handed to every later verb's engine call
    std::vector<std::string> lines;  // the output, in order

    void print(const std::string& line) { lines.push_back(line); }
};

// The probe's trace callback, collecting "trace <level> <text>" lines into
// the fw_probe_s given as context.
int fw_probe_trace_cb(void* ctxt, trace_level_e level, const char* format, ...) __attribute__((format(printf, 3, 4)));

using fw_probe_fn = sdk::sdk_ret_t (*)(fw_probe_s& probe, const fw_probe_args_t& args);

struct fw_probe_verb_registrar {
    fw_probe_verb_registrar(const char* name, const char* usage, int min_args, fw_probe_fn fn);
};

#define FW_PROBE_CAT2(a, b) a##b
#define FW_PROBE_CAT(a, b) FW_PROBE_CAT2(a, b)
#define FW_PROBE_VERB(name, usage, min_args, fn) \
    static fw_probe_verb_registrar FW_PROBE_CAT(fw_probe_verb_, __LINE__)(name, usage, min_args, fn)
