#include "app/card_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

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

}  // namespace

int32_t card_lock_acquire(int* fd, const std::string& id, const std::string& lock_file, std::string* err) {
    *fd = 0;
    for (int attempt = 0; attempt < CARD_LOCK_TRIES; attempt++) {
        int lfd = open_nofollow(lock_file, O_CREAT | O_EXCL | O_RDONLY, 0600);
        if (lfd < 0 && errno == EEXIST) {
            lfd = open_nofollow(lock_file, O_RDWR);
            // Removed by its holder between the two opens: create it afresh.
            if (lfd < 0 && errno == ENOENT) continue;
        }
        if (lfd >= 0) lfd = card_lock_fd_above_stdin(lfd);
        if (lfd < 0) {
            card_lock_msg(err, id, "ERROR - Failed to open " + lock_file + ", err - " + strerror(errno) + "\n");
            return -1;
        }
        if (flock(lfd, LOCK_EX | LOCK_NB) != 0) {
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
        if (card_lock_file_current(lfd, lock_file)) {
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

int32_t card_lock_run(const std::string& bdf, std::string* err, const std::function<void()>& work) {
    const std::string lock_file = card_lock_file(bdf);
    int fd = 0;
    int32_t rc = card_lock_acquire(&fd, bdf, lock_file, err);
    if (rc != 0) return rc;
    work();
    card_lock_release(fd, bdf, lock_file, err);
    return 0;
}

void card_lock_release(int fd, const std::string& id, const std::string& lock_file, std::string* err) {
    if (fd == 0) return;
    // Removed while still locked: a process that opened the old file before
    // the removal finds it no longer at the path once it gets the lock.
    if (unlink(lock_file.c_str()) != 0 && errno != ENOENT) {
        card_lock_msg(err, id, "ERROR - Failed to remove tarvok lock file " + lock_file + "err - " + strerror(errno) + "\n");
    }
    if (flock(fd, LOCK_UN) != 0) {
        card_lock_msg(err, id, "ERROR - Failed to release lock on " + lock_file + "err - " + strerror(errno) + "\n");
    }
    close(fd);
}
