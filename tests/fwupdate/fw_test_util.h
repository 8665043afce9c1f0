// What the firmware engine tests share: a trace sink that collects what the
// engine delivers, as the API's sink does.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_trace.h"

struct fw_trace_lines_s {
    std::vector<std::pair<trace_level_e, std::string>> full;  // as delivered, stamp included
    std::vector<std::string> lines;                           // "<level> <text without the stamp>"
};

inline int fw_collect_cb(void* ctxt, trace_level_e level, const char* format, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, sizeof(buf), format, ap);
    va_end(ap);
    auto* t = static_cast<fw_trace_lines_s*>(ctxt);
    std::string line = buf;
    size_t close = line.find("] ");
    t->full.emplace_back(level, line);
    t->lines.push_back(std::to_string(level) + " " + (close == std::string::npos ? line : line.substr(close + 2)));
    return 0;
}

// Runs fn in a fresh worker thread, as every engine call runs.
template <class Fn>
void fw_in_worker(Fn fn) {
    std::thread(fn).join();
}
