// The firmware probe (see fw_probe.h).
//
//   fw_probe [--bdf BDF] [--level N] VERB [ARGS...] [-- VERB [ARGS...]]...
//
// The steps run in order in one worker thread, so per-thread engine state
// carries from one to the next. Output, one item a line:
//
//   trace <level> <text>    every message the engine's trace delivered
//   <verb's own lines>
//   status <n>              what the step returned (decimal)
//   progress <n>            after the last step: the progress byte
//   stage <text>            and the stage text, when one was set
//
// Exit status 0 once the steps ran (whatever they returned), 2 for bad usage.
#include "tests/fwupdate/fw_probe.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>

namespace {

struct verb_s {
    const char* usage;
    size_t min_args;
    fw_probe_fn fn;
};

std::map<std::string, verb_s>& verbs() {
    static std::map<std::string, verb_s> m;
    return m;
}

int usage() {
    fprintf(stderr, "usage: fw_probe [--bdf BDF] [--level N] VERB [ARGS...] [-- VERB [ARGS...]]...\nverbs:\n");
    for (const auto& [name, v] : verbs()) fprintf(stderr, "  %s %s\n", name.c_str(), v.usage);
    return 2;
}

std::string env_or(const char* name, const char* fallback) {
    const char* v = getenv(name);
    return v && *v ? v : fallback;
}

}  // namespace

fw_probe_verb_registrar::fw_probe_verb_registrar(const char* name, const char* usage, int min_args, fw_probe_fn fn) {
    verbs()[name] = verb_s{usage, static_cast<size_t>(min_args), fn};
}

int fw_probe_trace_cb(void* ctxt, trace_level_e level, const char* format, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, sizeof(buf), format, ap);
    va_end(ap);
    static_cast<fw_probe_s*>(ctxt)->print("trace " + std::to_string(level) + " " + buf);
    return 0;
}

int main(int argc, char** argv) {
    fw_probe_s probe;
    probe.oper_dir = env_or("VELNOR_OPER_DIR", "/tmp/velnor");
    probe.conf_dir = env_or("VELNOR_CONF_DIR", "/etc/korvex/velnor/");
    int i = 1;
    for (; i + 1 < argc && argv[i][0] == '-' && std::string(argv[i]) != "--"; i += 2) {
        std::string opt = argv[i];
        if (opt == "--bdf") {
            probe.bdf = argv[i + 1];
        } else if (opt == "--level") {
            probe.trace_level = static_cast<uint32_t>(strtoul(argv[i + 1], nullptr, 10));
        } else {
            return usage();
        }
    }
    std::vector<std::pair<const verb_s*, fw_probe_args_t>> steps;
    while (i < argc) {
        auto v = verbs().find(argv[i++]);
        if (v == verbs().end()) return usage();
        fw_probe_args_t args;
        for (; i < argc && std::string(argv[i]) != "--"; i++) args.push_back(argv[i]);
        i++;  // the "--" between steps
        if (args.size() < v->second.min_args) return usage();
        steps.emplace_back(&v->second, std::move(args));
    }
    if (steps.empty()) return usage();

    std::thread([&] {
        for (const auto& [verb, args] : steps) {
            sdk::sdk_ret_t status = verb->fn(probe, args);
            probe.print("status " + std::to_string(status));
        }
    }).join();
    for (const auto& l : probe.lines) printf("%s\n", l.c_str());
    printf("progress %u\n", probe.progress.load());
    const std::string stage = probe.stage.get();
    if (!stage.empty()) printf("stage %s\n", stage.c_str());
    return 0;
}
