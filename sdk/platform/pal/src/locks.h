// Named locks of the platform library: a robust, recursive, process-shared
// mutex in a small shared-memory file named after the lock, so that threads
// and processes serialise on shared board resources (SerDes-bus rings, QSFP
// modules). Hosts that still carry an older scheme's lock files get fcntl
// record locks on those files instead.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <cstdint>

constexpr uint32_t PAL_LOCK_NAME_MAX = 32;  // NUL included

// How a lock is taken, decided when a process first initialises it.
typedef enum pal_lock_kind_e : uint32_t {
    PAL_LOCK_COMPAT_MEM = 0,        // fcntl lock on /tmp/.pal_mem.lck
    PAL_LOCK_COMPAT_CPLD = 1,       // fcntl lock on /tmp/.pal_cpld.lck
    PAL_LOCK_COMPAT_SBUS = 2,       // fcntl lock on /tmp/.pal_sbus.lck
    PAL_LOCK_COMPAT_HBM_SBUS = 3,   // fcntl lock on /tmp/.pal_sbus_hbm.lck
    PAL_LOCK_COMPAT_SHM = 4,        // the mutex of a record another process made
    PAL_LOCK_COMPAT_QSFP = 5,       // fcntl lock on /tmp/.pal_qsfp.lck
    PAL_LOCK_MUTEX = 6,
} pal_lock_kind_t;

// The whole content of a lock's shared-memory file, mapped shared by every
// process that opened the lock.
struct pal_lock_s {
    char name[PAL_LOCK_NAME_MAX];
    pthread_mutex_t mutex;  // process-shared, recursive, robust
    uint32_t kind;          // pal_lock_kind_t
    uint32_t owner_pid;     // last owner; 0 when created
    uint32_t owner_tid;
    uint32_t reserved;
};
static_assert(sizeof(pthread_mutex_t) == 40);
static_assert(sizeof(pal_lock_s) == 88);

extern "C" {

// 0 once *handle is set (also when it already was); -1 on failure.
int32_t pal_lock_init(const char* name, pal_lock_s** handle);
// 0 when the lock is held; a lock whose holder died is made consistent and
// taken. -1 on failure.
int32_t pal_lock(pal_lock_s* lock);
int32_t pal_unlock(pal_lock_s* lock);

// The kind a lock of this name gets in this process now.
pal_lock_kind_t pal_check_compat(const char* name);
// Locking of kinds 0 to 5.
int32_t pal_compat_lock(pal_lock_s* lock);
int32_t pal_compat_unlock(pal_lock_s* lock);

}  // extern "C"

// Opens a lock or lock-record file for reading and writing without following
// a symlink, creating it with mode when create is set, and refuses anything
// but a regular file owned by root: these files live in world-writable
// directories and are truncated, mapped and locked by root. -1 with errno.
int pal_lock_file_open(const char* path, bool create, bool exclusive, mode_t mode);

// Locks the record's mutex (kinds 4 and 6); compat_report chooses the
// compatibility path's reporting of an owner that died.
int32_t pal_lock_mutex(pal_lock_s* lock, bool compat_report);

// Whole-file write lock (F_WRLCK) or unlock (F_UNLCK) with F_SETLKW, at most
// five attempts 10 ms apart. 0 or -1.
int32_t pal_lock_file_setlk(int fd, short type);
