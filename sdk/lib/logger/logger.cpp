#include "sdk/lib/logger/logger.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {

// Read by every trace of every worker thread, written by each worker's set-up
// (always with the same discarding callback): a plain atomic, no lock.
// (Stored without the format attribute, which a template argument drops.)
typedef int32_t (*trace_cb_ptr_t)(uint32_t, uint32_t, const char*, ...);
std::atomic<trace_cb_ptr_t> trace_cb_{nullptr};

thread_local int32_t t_module_id = -1;
std::atomic<int32_t> g_default_module_id{-1};

}  // namespace

void logger_init(logger_trace_cb_t cb) { trace_cb_.store(cb, std::memory_order_release); }

logger_trace_cb_t logger_trace_cb() {
    trace_cb_ptr_t cb = trace_cb_.load(std::memory_order_acquire);
    return cb ? cb : stdout_logger_cb_;
}

bool logger_is_trace_cb_set() { return trace_cb_.load(std::memory_order_acquire) != nullptr; }

int32_t null_logger_cb_(uint32_t, uint32_t, const char*, ...) { return 0; }

int32_t stdout_logger_cb_(uint32_t, uint32_t, const char* format, ...) {
    char line[SDK_TRACE_LINE_MAX];
    va_list ap;
    va_start(ap, format);
    vsnprintf(line, sizeof(line), format, ap);
    va_end(ap);
    printf("%s\n", line);
    return 0;
}

void logger_register_module_id(int32_t id) {
    t_module_id = id;
    int32_t unset = -1;
    g_default_module_id.compare_exchange_strong(unset, id);
}

int32_t logger_get_module_id() {
    if (t_module_id >= 0) return t_module_id;
    int32_t def = g_default_module_id.load();
    return def >= 0 ? def : -1;
}
