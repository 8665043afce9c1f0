// The older scheme's locks: fcntl record locks on fixed lock files, for hosts
// where those files exist, and the mutex of a record another process made.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

#include "sdk/lib/logger/logger.h"
#include "sdk/platform/pal/src/locks.h"
#include "sdk/platform/pal/src/pal_platform.h"

namespace {

constexpr const char* PAL_COMPAT_FILES[] = {
    "/tmp/.pal_mem.lck",       // PAL_LOCK_COMPAT_MEM
    "/tmp/.pal_cpld.lck",      // PAL_LOCK_COMPAT_CPLD
    "/tmp/.pal_sbus.lck",      // PAL_LOCK_COMPAT_SBUS
    "/tmp/.pal_sbus_hbm.lck",  // PAL_LOCK_COMPAT_HBM_SBUS
    nullptr,                   // PAL_LOCK_COMPAT_SHM: the record's mutex
    "/tmp/.pal_qsfp.lck",      // PAL_LOCK_COMPAT_QSFP
};
constexpr uint32_t PAL_COMPAT_FILE_KINDS = sizeof(PAL_COMPAT_FILES) / sizeof(PAL_COMPAT_FILES[0]);

// One descriptor per file, opened on first use and kept. A record lock
// belongs to the process, so threads of one process would all "hold" it at
// once: a recursive mutex per file makes them take turns, and only the
// outermost lock and unlock touch the record lock.
struct pal_compat_file_s {
    std::once_flag opened;
    int fd = -1;
    std::recursive_mutex threads;
    uint32_t depth = 0;
};
pal_compat_file_s g_compat_files[PAL_COMPAT_FILE_KINDS];

pal_compat_file_s* pal_compat_file(uint32_t kind) {
    if (kind >= PAL_COMPAT_FILE_KINDS || !PAL_COMPAT_FILES[kind]) return nullptr;
    pal_compat_file_s& f = g_compat_files[kind];
    std::call_once(f.opened, [&] {
        f.fd = pal_lock_file_open(PAL_COMPAT_FILES[kind], true, false, 0666);
        if (f.fd < 0) pal_log(SDK_TRACE_ERR, "Lock:%s open %s", PAL_COMPAT_FILES[kind], strerror(errno));
    });
    return f.fd >= 0 ? &f : nullptr;
}

}  // namespace

int32_t pal_compat_lock(pal_lock_s* lock) {
    if (!lock) return -1;
    if (lock->kind == PAL_LOCK_COMPAT_SHM) return pal_lock_mutex(lock, true);
    pal_compat_file_s* f = pal_compat_file(lock->kind);
    if (!f) return -1;
    f->threads.lock();
    if (f->depth == 0 && pal_lock_file_setlk(f->fd, F_WRLCK) != 0) {
        f->threads.unlock();
        return -1;
    }
    f->depth++;
    return 0;
}

int32_t pal_compat_unlock(pal_lock_s* lock) {
    if (!lock) return -1;
    if (lock->kind == PAL_LOCK_COMPAT_SHM) return pthread_mutex_unlock(&lock->mutex);
    pal_compat_file_s* f = pal_compat_file(lock->kind);
    if (!f) return -1;
    // Only the holding thread may get here with depth above 0.
    if (f->depth == 0) return -1;
    int32_t rc = 0;
    if (--f->depth == 0) rc = pal_lock_file_setlk(f->fd, F_UNLCK);
    f->threads.unlock();
    return rc;
}
