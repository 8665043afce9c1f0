#include "app/runtime/card_fork.h"

#include "base/sys_util.h"
#include "sdk/include/sdk/deadline.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Bytes read before the end of the stream, an error, or the thread's deadline.
size_t read_all(int fd, void* data, size_t len) {
    char* p = static_cast<char*>(data);
    size_t got = 0;
    errno = 0;
    while (got < len) {
        if (sdk::deadline_wait_fd(fd, POLLIN) != 0) break;
        ssize_t n = read(fd, p + got, len - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    return got;
}

[[noreturn]] void child_main(int wfd, pid_t parent, const card_fork_fn& query) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent thread may have ended between the fork and the request.
    if (getppid() != parent) _exit(255);
    // Other children's pipe ends (and whatever else the parent had open) would
    // keep their readers waiting for an end of file as long as this child
    // lives; it keeps stdio and its own write end only.
    if (wfd > 3) close_range(3, static_cast<unsigned>(wfd) - 1, 0);
    close_range(static_cast<unsigned>(wfd) + 1, ~0u, 0);
    int rc = -1;
    std::string blocks[2];
    try {
        rc = query(blocks);
    } catch (...) {
        rc = -1;
    }
    for (const std::string& b : blocks) {
        const uint64_t len = b.size();
        if (fd_write_all(wfd, &len, sizeof(len)) != 0 || fd_write_all(wfd, b.data(), b.size()) != 0) _exit(255);
    }
    _exit(rc == 0 ? 0 : 255);
}

// Waits for pid and no other process; false when it could not be reaped.
bool reap(pid_t pid, int* ws) {
    pid_t waited;
    while ((waited = waitpid(pid, ws, 0)) < 0 && errno == EINTR) {
    }
    return waited == pid;
}

}  // namespace

card_fork_s& card_fork_s::operator=(card_fork_s&& o) noexcept {
    if (this != &o) {
        drop();
        pid_ = o.pid_;
        fd_ = o.fd_;
        error_ = std::move(o.error_);
        o.pid_ = o.fd_ = -1;
        o.error_.clear();
    }
    return *this;
}

void card_fork_s::drop() {
    if (fd_ >= 0) close(fd_);
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        int ws;
        reap(pid_, &ws);
    }
    pid_ = fd_ = -1;
    error_.clear();
}

card_fork_s card_fork_start(const card_fork_fn& query) {
    card_fork_s child;
    int fds[2];
    // Close-on-exec: a program another thread starts meanwhile must not keep
    // the pipe open.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        child.error_ = std::string("ERROR - Failed to open pipe, err ") + strerror(errno) + "\n";
        return child;
    }
    const pid_t parent = getpid();
    // What the parent has buffered is written once, by the parent.
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        child.error_ = std::string("ERROR - Failed to fork, err ") + strerror(errno) + "\n";
        close(fds[0]);
        close(fds[1]);
        return child;
    }
    if (pid == 0) {
        close(fds[0]);
        child_main(fds[1], parent, query);
    }
    close(fds[1]);
    child.pid_ = pid;
    child.fd_ = fds[0];
    return child;
}

card_fork_result_s card_fork_finish(card_fork_s& child, const card_fork_opts_s& opts) {
    card_fork_result_s r;
    if (child.pid_ <= 0) {
        r.error = child.error_.empty() ? "ERROR - Query result incomplete\n" : child.error_;
        child.error_.clear();
        return r;
    }
    bool ok = true, ended = false;
    for (std::string& block : r.blocks) {
        uint64_t len = 0;
        if (ended || read_all(child.fd_, &len, sizeof(len)) != sizeof(len)) {
            // The child ended before it sent this block (or the deadline came).
            ended = true;
            if (!opts.missing_is_empty || errno == ETIMEDOUT) {
                ok = false;
                r.error = "ERROR - Query result incomplete\n";
                break;
            }
            continue;
        }
        if (len > opts.max_block) {
            ok = false;
            r.error = "ERROR - Query result of " + std::to_string(len) + " bytes exceeds the limit of " +
                      std::to_string(opts.max_block) + "\n";
            break;
        }
        block.resize(len);
        if (read_all(child.fd_, block.data(), len) != len) {
            ok = false;
            r.error = "ERROR - Query result incomplete\n";
            break;
        }
    }
    close(child.fd_);
    child.fd_ = -1;
    const pid_t pid = child.pid_;
    child.pid_ = -1;
    // A child cut off mid-result must not go on (or block on a pipe nobody reads).
    if (!ok) kill(pid, SIGKILL);
    int ws = 0;
    const bool reaped = reap(pid, &ws);
    if (reaped) r.wait_status = ws;
    r.status = ok && reaped && WIFEXITED(ws) && WEXITSTATUS(ws) == 0 ? 0 : -1;
    return r;
}

card_fork_result_s card_fork_collect(card_fork_s& child, const card_fork_fn& query, const card_fork_opts_s& opts) {
    if (!child.started()) child = card_fork_start(query);
    return card_fork_finish(child, opts);
}

card_fork_result_s card_fork_query(const card_fork_fn& query, const card_fork_opts_s& opts) {
    card_fork_s child = card_fork_start(query);
    return card_fork_finish(child, opts);
}
