// The one trace channel of the card-side layers (dispatch layer, back-ends,
// platform library, capture and replay). They never print on their own: they
// hand every line to the process-wide callback that the program installs.
#pragma once

#include <cstdint>

// Trace levels of the card-side layers.
constexpr uint32_t SDK_TRACE_ERR = 1;      // failures
constexpr uint32_t SDK_TRACE_WARN = 2;     // conditions that were dealt with
constexpr uint32_t SDK_TRACE_INFO = 3;     // progress
constexpr uint32_t SDK_TRACE_DEBUG = 4;    // debugging detail
constexpr uint32_t SDK_TRACE_VERBOSE = 5;  // fine detail

// Cut-off of one formatted trace line; longer text is truncated, not split.
constexpr uint32_t SDK_TRACE_LINE_MAX = 1024;

typedef int32_t (*logger_trace_cb_t)(uint32_t mod_id, uint32_t level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Installs the callback for the whole process; the last call wins.
void logger_init(logger_trace_cb_t cb);
// The installed callback, or stdout_logger_cb_ while none is installed.
logger_trace_cb_t logger_trace_cb();
bool logger_is_trace_cb_set();

// Discards everything.
int32_t null_logger_cb_(uint32_t mod_id, uint32_t level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// One line on standard output; module and level are ignored.
int32_t stdout_logger_cb_(uint32_t mod_id, uint32_t level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Sets the calling thread's module id, and the process default while that is
// still unset (-1).
void logger_register_module_id(int32_t id);
// The thread's id when set, else the process default, else -1.
int32_t logger_get_module_id();

#if defined(__FILE_NAME__)
#define SDK_TRACE_FILE __FILE_NAME__
#else
#define SDK_TRACE_FILE __FILE__
#endif

// Every card-side trace starts with "[file:line] ".
#define SDK_TRACE(mod, level, fmt, ...) \
    logger_trace_cb()((mod), (level), "[%s:%d] " fmt, SDK_TRACE_FILE, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
