/*
 * Named locks: pal_lock_init chooses a lock's kind by looking for older-scheme lock files, builds
 * the record path under /share/ or /dev/shm/, and maps that shared record, creating it and
 * initialising its mutex when it is new. Creation is serialised twice: g_lock_init_mutex keeps
 * threads of this process apart, and a whole-file fcntl write lock on the host-wide lock file
 * keeps processes apart. A handle that is already set is returned unchanged, so each handle maps
 * its record once. pal_lock and pal_unlock then dispatch on the kind stored in the record: the
 * mutex kinds are handled here, and the file-lock kinds go to pal_compat_lock and
 * pal_compat_unlock.
 */
#include "sdk/platform/pal/src/locks.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "sdk/lib/logger/logger.h"
#include "sdk/platform/pal/src/pal_platform.h"

namespace {

// Serialises lock initialisation within the process; the host-wide lock file
// does the same between processes.
pthread_mutex_t g_lock_init_mutex = PTHREAD_MUTEX_INITIALIZER;
// The access() check on /share/ runs once per process, under g_lock_init_mutex, and its result
// decides the paths of every later lock.
bool g_share_checked;
bool g_share_mode;  // "/share/" is accessible: lock files live there

// Pairs a lock name with the older scheme's lock file and the kind the lock gets when that file
// exists.
struct pal_compat_name_s {
    const char* name;
    const char* file;
    pal_lock_kind_t kind;
};

constexpr pal_compat_name_s PAL_COMPAT_NAMES[] = {
    {"mem_lock", "/tmp/.pal_mem.lck", PAL_LOCK_COMPAT_MEM},
    {"cpld_lock", "/tmp/.pal_cpld.lck", PAL_LOCK_COMPAT_CPLD},
    {"sbus_lock", "/tmp/.pal_sbus.lck", PAL_LOCK_COMPAT_SBUS},
    {"hbm_sbus_lock", "/tmp/.pal_sbus_hbm.lck", PAL_LOCK_COMPAT_HBM_SBUS},
    {"qsfp_lock", "/tmp/.pal_qsfp.lck", PAL_LOCK_COMPAT_QSFP},
};

// lstat does not follow the link, so a symlink counts as existing even when its target is missing.
bool path_exists(const char* path) {
    struct stat st;
    return lstat(path, &st) == 0;
}

// A fresh record: a process-shared, recursive, robust mutex and no owner yet.
int32_t pal_lock_record_init(pal_lock_s* rec, const char* path) {
    pthread_mutexattr_t attr;
    int rc = pthread_mutexattr_init(&attr);
    if (rc != 0) {
        pal_log(SDK_TRACE_ERR, "Lock:%s pthread_mutexattr_init %s", path, strerror(rc));
        return -1;
    }
    // Process-shared is needed because the mutex sits in a MAP_SHARED record used by several
    // processes. Recursive lets the holding thread lock it again. Robust makes pthread_mutex_lock
    // return EOWNERDEAD when the holder died.
    rc = pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    if (rc != 0) {
        pal_log(SDK_TRACE_ERR, "Lock:%s pthread_mutexattr_setpshared %s", path, strerror(rc));
        pthread_mutexattr_destroy(&attr);
        return -1;
    }
    rc = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    if (rc == 0) rc = pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    if (rc != 0) {
        pal_log(SDK_TRACE_ERR, "Lock:%s pthread_mutex_init %s", path, strerror(rc));
        pthread_mutexattr_destroy(&attr);
        return -1;
    }
    rc = pthread_mutex_init(&rec->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    if (rc != 0) {
        pal_log(SDK_TRACE_ERR, "Lock:%s pthread_mutex_init  %s", path, strerror(rc));
        return -1;
    }
    // Zero owner fields mean nobody has taken the lock yet.
    rec->owner_pid = 0;
    rec->owner_tid = 0;
    return 0;
}

// Maps the lock's record, creating it when nobody has. Caller holds the
// host-wide lock file.
pal_lock_s* pal_lock_record_open(const char* path) {
    bool fresh = true;
    // With O_CREAT and O_EXCL, success means this caller made the record. On EEXIST the file is
    // reopened without creating it and fresh is cleared, so a mutex another process may be holding
    // is never reinitialised.
    int fd = pal_lock_file_open(path, true, true, 0660);
    if (fd >= 0) {
        pal_log(SDK_TRACE_INFO, "Lock:%s is created", path);
    } else if (errno == EEXIST) {
        fresh = false;
        fd = pal_lock_file_open(path, false, false, 0);
        if (fd >= 0) pal_log(SDK_TRACE_INFO, "Lock:%s exist", path);
    }
    // Reached when the first open fails with anything but EEXIST, or when the reopen fails. errno
    // comes from the open, or is EPERM for a file that is not regular or not owned by root.
    if (fd < 0) {
        pal_log(SDK_TRACE_ERR, "Lock:%s open %s", path, strerror(errno));
        return nullptr;
    }
    struct stat st;
    // A record cut short (its creator died before sizing it) holds no mutex
    // yet: initialise it as new rather than lock zeroes.
    if (!fresh && fstat(fd, &st) == 0 && st.st_size < static_cast<off_t>(sizeof(pal_lock_s))) fresh = true;
    // A record that is already full size is left as it is. A shorter one is extended with zeroes,
    // which is why it was marked fresh just above.
    if (ftruncate(fd, sizeof(pal_lock_s)) != 0) {
        pal_log(SDK_TRACE_ERR, "Lock:%s ftruncate %s", path, strerror(errno));
        close(fd);
        return nullptr;
    }
    void* p = mmap(nullptr, sizeof(pal_lock_s), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        pal_log(SDK_TRACE_ERR, "Lock:%s mmap %s", path, strerror(errno));
        close(fd);
        return nullptr;
    }
    close(fd);  // the mapping keeps the file
    pal_lock_s* rec = static_cast<pal_lock_s*>(p);
    // Only a fresh record is initialised. If that fails, the mapping is dropped so no half-made
    // handle is returned.
    if (fresh && pal_lock_record_init(rec, path) != 0) {
        munmap(p, sizeof(pal_lock_s));
        return nullptr;
    }
    return rec;
}

}  // namespace

// Ownership and type are checked with fstat on the open descriptor, so the file that is checked is
// the file that was opened. On a failed check the descriptor is closed and errno is set to EPERM.
int pal_lock_file_open(const char* path, bool create, bool exclusive, mode_t mode) {
    // Non-blocking, so that a FIFO planted in place of the file cannot stall
    // the open; the flag means nothing for the regular file that must be there.
    int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    if (create) flags |= O_CREAT;
    if (exclusive) flags |= O_EXCL;
    int fd = open(path, flags, mode);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != 0) {
        close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

// The zeroed flock has l_start and l_len at 0, so the lock covers the whole file however large it
// grows. F_SETLKW waits for the lock. The sleep runs only before attempts 2 to 5, so at most 40 ms
// are spent sleeping, and after five failures errno holds the last fcntl error.
int32_t pal_lock_file_setlk(int fd, short type) {
    struct flock fl;
    memset(&fl, 0, sizeof(fl));
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    for (int attempt = 0; attempt < 5; attempt++) {
        if (attempt) usleep(10 * 1000);
        if (fcntl(fd, F_SETLKW, &fl) == 0) return 0;
    }
    return -1;
}

// A record in /dev/shm takes precedence over the older lock files. For example, "sbus_lock" with
// /tmp/.pal_sbus.lck present and no /dev/shm/sbus_lock gives PAL_LOCK_COMPAT_SBUS. A name that is
// not in the table always gets PAL_LOCK_MUTEX.
pal_lock_kind_t pal_check_compat(const char* name) {
    char path[PATH_MAX];
    snprintf(path, sizeof(path), "/dev/shm/%s", name);
    if (path_exists(path)) return PAL_LOCK_COMPAT_SHM;
    for (const auto& c : PAL_COMPAT_NAMES) {
        if (strcmp(name, c.name) == 0 && path_exists(c.file)) return c.kind;
    }
    return PAL_LOCK_MUTEX;
}

int32_t pal_lock_init(const char* name, pal_lock_s** handle) {
    if (!name || !handle) return -1;
    pthread_mutex_lock(&g_lock_init_mutex);
    // The handle is checked under the mutex, so two threads initialising the same handle create
    // and map the record only once.
    if (*handle) {
        pthread_mutex_unlock(&g_lock_init_mutex);
        return 0;
    }
    if (!g_share_checked) {
        g_share_mode = access("/share/", R_OK | W_OK | X_OK) == 0;
        g_share_checked = true;
    }
    pal_lock_kind_t kind = pal_check_compat(name);
    char path[PATH_MAX];
    // A COMPAT_SHM record stays in /dev/shm, where another process made it, even in share mode. In
    // share mode "qsfp_lock" otherwise maps /share/qsfp_lock.pal_lock.
    if (g_share_mode && kind != PAL_LOCK_COMPAT_SHM) {
        snprintf(path, sizeof(path), "/share/%s.pal_lock", name);
    } else {
        snprintf(path, sizeof(path), "/dev/shm/%s", name);
    }

    char host_path[PATH_MAX];
    // Every process opens the same file, /share/pal_lockfile or /tmp/pal_lockfile, without O_EXCL,
    // so they all contend for one fcntl lock.
    snprintf(host_path, sizeof(host_path), g_share_mode ? "/share/%s" : "/tmp/%s", "pal_lockfile");
    int host_fd = pal_lock_file_open(host_path, true, false, 0666);
    if (host_fd < 0) {
        pal_log(SDK_TRACE_ERR, "Lock:%s open %s", host_path, strerror(errno));
        pthread_mutex_unlock(&g_lock_init_mutex);
        return -1;
    }
    // fcntl locks belong to the whole process, so they do not keep this process's own threads
    // apart; g_lock_init_mutex does that.
    if (pal_lock_file_setlk(host_fd, F_WRLCK) != 0) {
        pal_log(SDK_TRACE_ERR, "Lock:%s fcntl %s", host_path, strerror(errno));
        close(host_fd);
        pthread_mutex_unlock(&g_lock_init_mutex);
        return -1;
    }
    pal_lock_s* rec = pal_lock_record_open(path);
    if (rec) {
        // Each process's init rewrites the shared name and kind. The name is cut to 31 characters
        // plus the NUL.
        snprintf(rec->name, sizeof(rec->name), "%s", name);
        rec->kind = kind;
        *handle = rec;
    }
    // The result of the unlock is ignored. Closing the descriptor releases this process's fcntl
    // locks on the file in any case.
    pal_lock_file_setlk(host_fd, F_UNLCK);
    close(host_fd);
    pthread_mutex_unlock(&g_lock_init_mutex);
    return rec ? 0 : -1;
}

// Owner fields are written after each successful lock, including a recursive relock by the holding
// thread.
int32_t pal_lock_mutex(pal_lock_s* lock, bool compat_report) {
    int rc = pthread_mutex_lock(&lock->mutex);
    if (rc == 0) {
        lock->owner_pid = static_cast<uint32_t>(getpid());
        lock->owner_tid = static_cast<uint32_t>(gettid());
        return 0;
    }
    // Any other error, such as ENOTRECOVERABLE, leaves the lock not taken.
    if (rc != EOWNERDEAD) return -1;
    // The holder died with the lock: the mutex is ours, its state is whatever
    // the dead holder left. The owner fields keep naming the dead holder.
    long old_pid = lock->owner_pid, old_tid = lock->owner_tid, pid = getpid();
    if (compat_report) {
        fprintf(stderr, "Owner pid:%ld tid:%ld of the (%.31s)lock hascrashed, locking-pid:%ld\n", old_pid, old_tid,
                lock->name, pid);
        pal_log(SDK_TRACE_WARN, "Owner pid:%ld tid:%ld the (%.31s)lock has crashed,locking-pid:%ld\n", old_pid,
                old_tid, lock->name, pid);
    } else {
        pal_log(SDK_TRACE_WARN, "Owner pid:%ld tid:%ld of the (%.31s)lock has crashed, locking-pid:%ld\n", old_pid,
                old_tid, lock->name, pid);
    }
    // Without this call, unlocking would leave the mutex permanently unusable (ENOTRECOVERABLE).
    // The lock is reported as taken whether or not the call succeeds.
    if (pthread_mutex_consistent(&lock->mutex) != 0) {
        if (compat_report) fprintf(stderr, "Error making (%.31s)lock consistent\n", lock->name);
        pal_log(SDK_TRACE_ERR, "Error making (%.31s)lock consistent\n", lock->name);
    }
    return 0;
}

int32_t pal_lock(pal_lock_s* lock) {
    if (!lock) return -1;
    // Only PAL_LOCK_MUTEX is locked here. COMPAT_SHM reaches pal_lock_mutex through
    // pal_compat_lock, which also reports a dead owner on stderr.
    if (lock->kind == PAL_LOCK_MUTEX) return pal_lock_mutex(lock, false);
    return pal_compat_lock(lock);
}

int32_t pal_unlock(pal_lock_s* lock) {
    if (!lock) return -1;
    // Both mutex kinds unlock here. A failure returns pthread's positive error number (for example
    // EPERM when the caller does not own the mutex), not -1.
    if (lock->kind == PAL_LOCK_MUTEX || lock->kind == PAL_LOCK_COMPAT_SHM) {
        return pthread_mutex_unlock(&lock->mutex);
    }
    return pal_compat_unlock(lock);
}
