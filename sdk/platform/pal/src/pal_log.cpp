/*
 * Formats the platform library's log lines and sends them to the logger's trace callback, or to
 * standard output when no module id is registered. Levels from SDK_TRACE_INFO up pass only after
 * pal_set_log_enable(true).
 */
#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "sdk/lib/logger/logger.h"
#include "sdk/platform/pal/src/pal_platform.h"

namespace {

std::atomic<bool> g_pal_log_enable{false};

}  // namespace

void pal_set_log_enable(bool enable) { g_pal_log_enable.store(enable); }

void pal_log(uint32_t level, const char* format, ...) {
    if (level == 0 || level > SDK_TRACE_VERBOSE) return;
    if (level >= SDK_TRACE_INFO && !g_pal_log_enable.load()) return;
    char text[SDK_TRACE_LINE_MAX];
    va_list ap;
    va_start(ap, format);
    // Longer text is cut to SDK_TRACE_LINE_MAX - 1 characters.
    vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    int32_t mod = logger_get_module_id();
    if (mod >= 0) {
        logger_trace_cb()(static_cast<uint32_t>(mod), level, "Pal-trace %s", text);
    } else {
        printf("Pal-trace %s\n", text);
    }
}
