// The firmware engine's trace. Every message is one call of a callback that
// the session installs, with the session's context, a level and a format
// beginning "[%s] " whose first argument is the time stamp. A message above
// the sink's level, or with no callback installed, is not formatted at all.
//
//   FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to open file %s", path.c_str());
//   RFC_TRACE(rc, TRACE_LEVEL_DEBUG, "device open success, bdf %s", bdf);
//
// The engine (session set-up, package flow, installers) and its remote flash
// client each have a sink of their own, installed by fwupdate_init and
// rfc_init into the session (fw_session_s::trace) and its client
// (rfc_client_s::trace): every card's worker delivers to the context its own
// session installed, whatever other workers set up meanwhile.
#pragma once

#include <cstdint>

#include "sdk/include/sdk/timestamp.h"

enum trace_level_e : uint32_t {
    TRACE_LEVEL_NONE = 0,
    TRACE_LEVEL_ERROR = 1,
    TRACE_LEVEL_WARN = 2,     // the operation goes on
    TRACE_LEVEL_INFO = 3,     // progress
    TRACE_LEVEL_DEBUG = 4,    // detail
    TRACE_LEVEL_VERBOSE = 5,  // per-image digests and the like
};

// The callback's return value is ignored.
typedef int (*fwupdate_trace_cb_t)(void* ctxt, trace_level_e level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

struct fw_trace_sink_s {
    fwupdate_trace_cb_t cb = nullptr;
    int32_t level = 0;  // highest level delivered
    void* ctxt = nullptr;

    bool wants(trace_level_e lvl) const { return cb != nullptr && level >= static_cast<int32_t>(lvl); }
};

#define FW_TRACE_TO(sink, lvl, fmt, ...)                                                            \
    do {                                                                                            \
        const fw_trace_sink_s& fw_sink_ = (sink);                                                   \
        if (fw_sink_.wants(lvl)) {                                                                  \
            fw_sink_.cb(fw_sink_.ctxt, (lvl), "[%s] " fmt, fw_time_stamp_str().c_str() __VA_OPT__(, ) \
                            __VA_ARGS__);                                                           \
        }                                                                                           \
    } while (0)

// ses: the session (fw_session_s); rc: the remote flash client (rfc_client_s).
#define FWUPDATE_TRACE(ses, lvl, fmt, ...) FW_TRACE_TO((ses).trace, lvl, fmt __VA_OPT__(, ) __VA_ARGS__)
#define RFC_TRACE(rc, lvl, fmt, ...) FW_TRACE_TO((rc).trace, lvl, fmt __VA_OPT__(, ) __VA_ARGS__)
