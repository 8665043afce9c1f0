#include "app/card_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "app/runtime.h"
#include "base/card_prefix.h"
#include "base/sys_util.h"

namespace {

// A holder removes the file before it unlocks, so a lock taken on a file that
// is no longer the one at the path is worthless and is taken again. Each retry
// means another process released in between; past this many the path is busy.
constexpr int CARD_LOCK_TRIES = 64;

// id empty: the text without its "ERROR - " head; else the card prefix and the
// whole text.
void card_lock_msg(std::string* err, const std::string& id, const std::string& text) {
    if (!err) return;
    if (id.empty()) {
        err->append(text, strlen("ERROR - "));
    } else {
        err->append(nic_msg_format(id, text));
    }
}

// The lock descriptor is never 0: 0 is the callers' "no lock held" mark, and
// a process started with stdin closed would otherwise get it.
int card_lock_fd_above_stdin(int fd) {
    if (fd != 0) return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 1);
    int saved = errno;
    close(fd);
    errno = saved;
    return moved;
}

// The locked descriptor's file is still the one at the path.
bool card_lock_file_current(int fd, const std::string& lock_file) {
    struct stat held, at_path;
    if (fstat(fd, &held) != 0 || stat(lock_file.c_str(), &at_path) != 0) return false;
    return held.st_dev == at_path.st_dev && held.st_ino == at_path.st_ino;
}

// The lock file, opened with flags: 0 never, -1 with errno and *why set. A
// kept file is opened as root opens any file others may plant names beside
// (root_file_open); a removed one is made with O_EXCL or taken as found, the
// file at the path checked once it is locked.
int card_lock_open(const std::string& lock_file, int flags, bool kept, std::string* why) {
    int fd = kept ? root_file_open(lock_file, flags, 0600, why) : open_nofollow(lock_file, flags, 0600);
    if (fd >= 0) fd = card_lock_fd_above_stdin(fd);
    if (fd < 0 && (!kept || why->empty())) *why = strerror(errno);
    return fd;
}

// The flock of a waiting policy: tried again every 5 ms until its time. 0, or
// the error number it gave up with (ETIMEDOUT once the time has come).
int card_lock_flock_waiting(int fd, std::chrono::steady_clock::time_point until) {
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
        if (errno != EWOULDBLOCK && errno != EINTR) return errno;
        if (std::chrono::steady_clock::now() >= until) return ETIMEDOUT;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

int32_t card_lock_acquire(int* fd, const std::string& id, const std::string& lock_file, std::string* err,
                          const card_lock_policy_s& policy) {
    *fd = 0;
    for (int attempt = 0; attempt < CARD_LOCK_TRIES; attempt++) {
        std::string why;
        int lfd = -1;
        if (policy.keep_file) {
            lfd = card_lock_open(lock_file, O_RDWR | O_CREAT, true, &why);
        } else {
            lfd = card_lock_open(lock_file, O_CREAT | O_EXCL | O_RDONLY, false, &why);
            if (lfd < 0 && errno == EEXIST) {
                why.clear();
                lfd = card_lock_open(lock_file, O_RDWR, false, &why);
                // Removed by its holder between the two opens: create it afresh.
                if (lfd < 0 && errno == ENOENT) continue;
            }
        }
        if (lfd < 0) {
            card_lock_msg(err, id, "ERROR - Failed to open " + lock_file + ", err - " + why + "\n");
            return -1;
        }
        if (policy.wait_until) {
            const int lock_err = card_lock_flock_waiting(lfd, *policy.wait_until);
            if (lock_err != 0) {
                close(lfd);
                card_lock_msg(err, id,
                              "ERROR - Failed to acquire lock " + lock_file + ", err - " + strerror(lock_err) + "\n");
                return -1;
            }
        } else if (flock(lfd, LOCK_EX | LOCK_NB) != 0) {
            int lock_err = errno;
            close(lfd);
            if (lock_err != EWOULDBLOCK) {
                // The file is left in place: removing it could take it away
                // from a process that holds it.
                card_lock_msg(err, id,
                              "ERROR - Failed to acquire lock on, " + lock_file + ", err - " + strerror(lock_err) + "\n");
                return -1;
            }
            break;
        }
        if (policy.keep_file || card_lock_file_current(lfd, lock_file)) {
            *fd = lfd;
            return 0;
        }
        close(lfd);
    }
    if (getenv("RECURSIVE_NIC_DEFAULT_CONFIG")) {
        if (err) err->append(nic_msg_format(id, "DEBUG - Restore default configuration already in progress, ignore ...\n"));
    } else {
        card_lock_msg(err, id,
                      "ERROR - Failed to acquire lock " + lock_file + ", another instance might be running for card " +
                          id + "\n");
    }
    return -1;
}

std::string card_lock_file(const std::string& bdf) { return oper_dir_get() + "tarvok_card_" + bdf + ".lock"; }

void card_lock_release(int fd, const std::string& id, const std::string& lock_file, std::string* err,
                       const card_lock_policy_s& policy) {
    if (fd == 0) return;
    // Removed while still locked: a process that opened the old file before
    // the removal finds it no longer at the path once it gets the lock.
    if (!policy.keep_file && unlink(lock_file.c_str()) != 0 && errno != ENOENT) {
        card_lock_msg(err, id, "ERROR - Failed to remove tarvok lock file " + lock_file + "err - " + strerror(errno) + "\n");
    }
    if (flock(fd, LOCK_UN) != 0) {
        card_lock_msg(err, id, "ERROR - Failed to release lock on " + lock_file + "err - " + strerror(errno) + "\n");
    }
    close(fd);
}
