#include "app/card_fork.h"

#include "base/sys_util.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Bytes read before the end of the stream (or an error).
size_t read_all(int fd, void* data, size_t len) {
    char* p = static_cast<char*>(data);
    size_t got = 0;
    while (got < len) {
        ssize_t n = read(fd, p + got, len - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    return got;
}

[[noreturn]] void child_main(int wfd, pid_t parent, const std::function<int(std::string (&)[2])>& query) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent thread may have ended between the fork and the request.
    if (getppid() != parent) _exit(255);
    // Other workers' pipe ends (and whatever else the parent had open) would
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

}  // namespace

card_fork_result_s card_fork_query(const std::function<int(std::string (&blocks)[2])>& query,
                                   const card_fork_opts_s& opts) {
    card_fork_result_s r;
    int fds[2];
    // Close-on-exec: a program another worker starts meanwhile must not keep
    // the pipe open.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        r.error = std::string("ERROR - Failed to open pipe, err ") + strerror(errno) + "\n";
        return r;
    }
    const pid_t parent = getpid();
    // What the parent has buffered is written once, by the parent.
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        r.error = std::string("ERROR - Failed to fork, err ") + strerror(errno) + "\n";
        close(fds[0]);
        close(fds[1]);
        return r;
    }
    if (pid == 0) {
        close(fds[0]);
        child_main(fds[1], parent, query);
    }
    close(fds[1]);

    bool ok = true, ended = false;
    for (std::string& block : r.blocks) {
        uint64_t len = 0;
        if (ended || read_all(fds[0], &len, sizeof(len)) != sizeof(len)) {
            // The child ended before it sent this block.
            ended = true;
            if (!opts.missing_is_empty) {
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
        if (read_all(fds[0], block.data(), len) != len) {
            ok = false;
            r.error = "ERROR - Query result incomplete\n";
            break;
        }
    }
    close(fds[0]);
    // A child cut off mid-result must not go on (or block on a pipe nobody reads).
    if (!ok) kill(pid, SIGKILL);
    int ws = 0;
    pid_t waited;
    while ((waited = waitpid(pid, &ws, 0)) < 0 && errno == EINTR) {
    }
    if (waited == pid) r.wait_status = ws;
    r.status = ok && waited == pid && WIFEXITED(ws) && WEXITSTATUS(ws) == 0 ? 0 : -1;
    return r;
}
