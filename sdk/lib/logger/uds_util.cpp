/*
 * Toggles O_NONBLOCK on a file descriptor through fcntl while keeping its other file-status flags,
 * and traces each failure, and the flags it set, under the calling thread's module id from the
 * logger.
 */
#include "sdk/lib/logger/uds_util.h"

#include <fcntl.h>

#include "sdk/lib/logger/logger.h"

int32_t uds_iofd_set_blocking(int32_t fd, bool blocking, uint32_t* old_flags) {
    uint32_t mod = static_cast<uint32_t>(logger_get_module_id());
    if (fd < 0) {
        SDK_TRACE(mod, SDK_TRACE_ERR, "Failed to set fd flag, invalid fd %d", fd);
        return -1;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0) {
        SDK_TRACE(mod, SDK_TRACE_ERR, "Failed to get flags for fd %u", static_cast<uint32_t>(fd));
        return -1;
    }
    // Receives the flags as read, before the change, so a caller can put them back; it is filled
    // even when the F_SETFL below fails.
    if (old_flags) *old_flags = static_cast<uint32_t>(flags);
    flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    if (fcntl(fd, F_SETFL, flags) != 0) {
        SDK_TRACE(mod, SDK_TRACE_ERR, "Failed to set flags %u for fd %u", static_cast<uint32_t>(flags),
                  static_cast<uint32_t>(fd));
        return -1;
    }
    SDK_TRACE(mod, SDK_TRACE_VERBOSE, "set flags %u for fd %u", static_cast<uint32_t>(flags),
              static_cast<uint32_t>(fd));
    return 0;
}
