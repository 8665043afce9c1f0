// Shared by the chip-layer unit tests: addresses in text form as the
// recording back-end writes them, and the traces the layer sends.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "sdk/lib/logger/logger.h"

namespace chiptest {

inline std::string w(uint64_t pa, uint32_t value) {
    char b[64];
    snprintf(b, sizeof(b), "w 0x%lx 0x%x", pa, value);
    return b;
}
inline std::string r(uint64_t pa) {
    char b[64];
    snprintf(b, sizeof(b), "r 0x%lx", pa);
    return b;
}
// Zero writes of n consecutive words.
inline void zero_words(std::vector<std::string>* out, uint64_t pa, uint32_t n) {
    for (uint32_t i = 0; i < n; i++) out->push_back(w(pa + 4 * i, 0));
}
inline size_t count_of(const std::vector<std::string>& seen, const std::string& entry) {
    size_t n = 0;
    for (const auto& s : seen) n += s == entry;
    return n;
}

// The traces of the chip layer while one is alive: "level text" each, with
// the "[file:line] " head cut off (raw() keeps it).
class trace_capture {
  public:
    trace_capture() {
        lines().clear();
        logger_init(capture);
    }
    ~trace_capture() { logger_init(null_logger_cb_); }
    std::vector<std::string> get() const {
        std::vector<std::string> out;
        for (const auto& l : lines()) {
            const size_t level_end = l.find(' '), head = l.find("] ");
            out.push_back(l.substr(0, level_end + 1) + (head == std::string::npos ? "" : l.substr(head + 2)));
        }
        return out;
    }
    const std::vector<std::string>& raw() const { return lines(); }

  private:
    static std::vector<std::string>& lines() {
        static std::vector<std::string> l;
        return l;
    }
    static int32_t capture(uint32_t, uint32_t level, const char* format, ...) {
        char b[SDK_TRACE_LINE_MAX];
        va_list ap;
        va_start(ap, format);
        vsnprintf(b, sizeof(b), format, ap);
        va_end(ap);
        lines().push_back(std::to_string(level) + " " + b);
        return 0;
    }
};

}  // namespace chiptest
