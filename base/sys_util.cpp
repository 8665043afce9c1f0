#include "base/sys_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "base/root_dir.h"
#include "sdk/include/sdk/deadline.h"

extern char** environ;

int32_t dir_create(const std::string& dir, std::string* err) {
    // Every tarvok start makes sure of its two directories: one look when
    // they are there already, in place of a mkdir per path component.
    struct stat st;
    if (stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return 0;
    int32_t rc = 0;
    for (size_t pos = 0; rc == 0 && pos != std::string::npos;) {
        pos = dir.find('/', pos + 1);
        std::string path = dir.substr(0, pos);
        if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) rc = errno;
    }
    if (rc == 0 && stat(dir.c_str(), &st) != 0) rc = errno;
    // Something other than a directory already has the name (mkdir -p says so).
    if (rc == 0 && !S_ISDIR(st.st_mode)) rc = EEXIST;
    if (rc != 0 && err) {
        *err = "Failed to create directory " + dir + ", err - " + strerror(rc) + "\n";
    }
    return rc;
}

int32_t fd_write_all(int fd, const void* data, size_t len) {
    iovec iov{const_cast<void*>(data), len};
    return fd_writev_all(fd, &iov, 1);
}

int32_t fd_writev_all(int fd, struct iovec* iov, int iovcnt) {
    for (;;) {
        while (iovcnt > 0 && iov->iov_len == 0) iov++, iovcnt--;
        if (iovcnt == 0) return 0;
        const ssize_t n = writev(fd, iov, iovcnt);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        for (size_t done = static_cast<size_t>(n); done > 0;) {
            const size_t part = done < iov->iov_len ? done : iov->iov_len;
            iov->iov_base = static_cast<char*>(iov->iov_base) + part;
            iov->iov_len -= part;
            done -= part;
            if (iov->iov_len == 0) iov++, iovcnt--;
        }
    }
}

int32_t file_remove(const std::string& path) {
    if (unlink(path.c_str()) != 0 && errno != ENOENT) return errno;
    return 0;
}

int32_t dir_empty_fd(int fd) {
    DIR* d = fdopendir(fd);
    if (!d) {
        int32_t rc = errno;
        close(fd);
        return rc;
    }
    int32_t first = 0;
    auto note = [&first](int32_t rc) {
        if (first == 0) first = rc;
    };
    while (dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        if (unlinkat(dirfd(d), e->d_name, 0) == 0) continue;
        if (errno != EISDIR && errno != EPERM) {
            if (errno != ENOENT) note(errno);
            continue;
        }
        int sub = openat(dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) {
            note(errno);
            continue;
        }
        note(dir_empty_fd(sub));
        if (unlinkat(dirfd(d), e->d_name, AT_REMOVEDIR) != 0) note(errno);
    }
    closedir(d);
    return first;
}

int32_t sysfs_write(const std::string& path, const std::string& value) {
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    ssize_t n = write(fd, value.data(), value.size());
    int32_t rc = n == static_cast<ssize_t>(value.size()) ? 0 : (n < 0 ? errno : EIO);
    close(fd);
    return rc;
}

void pages_populate_write(void* p, size_t size) {
    constexpr uintptr_t k_page = 4096;
    const uintptr_t first = (reinterpret_cast<uintptr_t>(p) + k_page - 1) & ~(k_page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + size) & ~(k_page - 1);
    if (end > first + k_page) madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
}

int open_nofollow(const std::string& path, int flags, unsigned mode) {
    return open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

bool file_regular_readable(const std::string& path) {
    // Looked at before it is opened: opening a device may act on it.
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    close(fd);
    return regular;
}

int root_file_open(const std::string& path, int flags, unsigned mode, std::string* why) {
    return root_file_openat(AT_FDCWD, path.c_str(), flags, mode, why);
}

int root_file_openat(int dir_fd, const char* name, int flags, unsigned mode, std::string* why) {
    int fd = openat(dir_fd, name, (flags & ~O_TRUNC) | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, mode);
    int err = fd < 0 ? errno : 0;
    struct stat st;
    const char* what = nullptr;
    if (err == 0 && fstat(fd, &st) != 0) {
        err = errno;
    } else if (err == 0 && (!S_ISREG(st.st_mode) || st.st_nlink != 1)) {
        err = EINVAL;
        what = S_ISREG(st.st_mode) ? "a file of more than one name" : "not a regular file";
    } else if (err == 0 && (flags & O_TRUNC) && ftruncate(fd, 0) != 0) {
        err = errno;
    }
    if (err == 0 && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) err = errno;
    if (err == 0) return fd;
    if (fd >= 0) close(fd);
    if (why) *why = what ? what : strerror(err);
    errno = err;
    return -1;
}

bool root_dir_ok(const std::string& dir, std::string* why) {
    struct stat st;
    const char* what = nullptr;
    if (stat(dir.c_str(), &st) != 0) {
        what = strerror(errno);
    } else if (!S_ISDIR(st.st_mode)) {
        what = "not a directory";
    } else {
        what = root_dir_unfit(st);
    }
    if (what && why) *why = what;
    return what == nullptr;
}

run_result_s run_argv(const std::vector<std::string>& argv, bool out_wanted) {
    return run_pipeline({argv}, out_wanted);
}

namespace {

// Starts one program (argv[0] searched on PATH) with in_fd, out_fd and err_fd
// (each may be -1: inherited) as its standard input, output and error; -1 when it could
// not start. A program alone in its own process group can be stopped with
// all it started.
pid_t spawn_argv(const std::vector<std::string>& argv, int in_fd, int out_fd, bool own_group = false, int err_fd = -1,
                 char* const* envp = environ, int dir_fd = -1, int pass_fd = -1) {
    if (argv.empty()) {
        errno = EINVAL;
        return -1;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (in_fd >= 0) posix_spawn_file_actions_adddup2(&fa, in_fd, 0);
    if (out_fd >= 0) posix_spawn_file_actions_adddup2(&fa, out_fd, 1);
    if (err_fd >= 0) posix_spawn_file_actions_adddup2(&fa, err_fd, 2);
    if (dir_fd >= 0) posix_spawn_file_actions_addfchdir_np(&fa, dir_fd);
    // Onto itself: kept open across the exec under its own number.
    if (pass_fd >= 0) posix_spawn_file_actions_adddup2(&fa, pass_fd, pass_fd);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A program starts with no signal blocked, whatever the calling thread
    // holds (a command writing cards' flash holds the termination signals):
    // a blocked mask would outlive the exec and leave the program deaf to
    // them.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    short flags = POSIX_SPAWN_SETSIGMASK;
    if (own_group) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attr, 0);
    }
    posix_spawnattr_setflags(&attr, flags);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    const int rc = posix_spawnp(&pid, args[0], &fa, &attr, args.data(), envp);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) errno = rc;
    return rc == 0 ? pid : -1;
}

// The program's exit code, 128 + the signal that ended it, or -1 when no wait
// status came (SIGCHLD ignored, the child reaped elsewhere): an outcome that
// is unknown must not read as success.
int wait_exit(pid_t pid) {
    int st = 0;
    pid_t waited;
    while ((waited = waitpid(pid, &st, 0)) < 0 && errno == EINTR) {
    }
    return waited != pid ? -1 : WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

// out_fd >= 0: the last stage writes there and nothing is collected.
run_result_s pipeline_run(const std::vector<std::vector<std::string>>& stages, bool out_wanted, int out_fd,
                          int pass_fd = -1) {
    if (out_fd >= 0) out_wanted = false;
    run_result_s r;
    if (stages.empty()) return r;
    std::vector<pid_t> pids;
    bool started = true;
    int in_fd = -1;  // read end feeding the next stage
    for (size_t i = 0; i < stages.size() && started; i++) {
        const bool last = i + 1 == stages.size();
        int pipefd[2] = {-1, -1};
        if ((!last || out_wanted) && pipe2(pipefd, O_CLOEXEC) != 0) {
            started = false;
            break;
        }
        // Every pipe end is close-on-exec: a stage keeps only its own two.
        const pid_t pid = spawn_argv(stages[i], in_fd, last && out_fd >= 0 ? out_fd : pipefd[1], false, -1, environ, -1,
                                     last ? pass_fd : -1);
        started = pid >= 0;
        if (started) pids.push_back(pid);
        if (in_fd >= 0) close(in_fd);
        if (pipefd[1] >= 0) close(pipefd[1]);
        in_fd = pipefd[0];
    }
    if (started && out_wanted) {
        char buf[4096];
        ssize_t n;
        while ((n = read(in_fd, buf, sizeof(buf))) > 0 || (n < 0 && errno == EINTR)) {
            if (n > 0) r.out.append(buf, n);
        }
    }
    // A stage that did not start leaves the ones before it writing into a
    // closed pipe: they end, and are reaped here.
    if (in_fd >= 0) close(in_fd);
    int status = started ? 0 : -1;
    for (pid_t pid : pids) {
        const int stage_status = wait_exit(pid);
        if (status == 0) status = stage_status;
    }
    r.status = status;
    return r;
}

}  // namespace

run_result_s run_pipeline(const std::vector<std::vector<std::string>>& stages, bool out_wanted) {
    return pipeline_run(stages, out_wanted, -1);
}

run_result_s run_pipeline_to_fd(const std::vector<std::vector<std::string>>& stages, int out_fd, int pass_fd) {
    return pipeline_run(stages, false, out_fd, pass_fd);
}

namespace {

// The caller's environment with the extra "NAME=value" entries in place of
// the variables of those names.
std::vector<std::string> env_with(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; e++) {
        const std::string_view entry(*e);
        const std::string_view name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string& x : extra) replaced |= std::string_view(x).substr(0, x.find('=')) == name;
        if (!replaced) env.emplace_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

int32_t exit_of(int st, bool raw) { return WIFEXITED(st) ? WEXITSTATUS(st) : raw ? st : 128 + WTERMSIG(st); }

}  // namespace

int32_t run_argv_pieces(const std::vector<std::string>& argv, size_t piece_max,
                        const std::function<void(std::string_view)>& piece, const std::atomic<bool>* stop,
                        const run_opts_s& opts) {
    const bool to_fd = opts.out_fd >= 0;
    int pipefd[2] = {-1, -1};
    if (!to_fd && (piece_max == 0 || pipe2(pipefd, O_CLOEXEC) != 0)) return RUN_NOT_STARTED;
    std::vector<std::string> env;
    std::vector<char*> envp;
    if (!opts.env.empty()) {
        env = env_with(opts.env);
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
    }
    const int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out_fd = to_fd ? opts.out_fd : pipefd[1];
    const pid_t pid = spawn_argv(argv, null_fd, out_fd, true, to_fd ? out_fd : -1, envp.empty() ? environ : envp.data(),
                                 opts.dir_fd);
    const int spawn_errno = errno;
    if (null_fd >= 0) close(null_fd);
    if (!to_fd) close(pipefd[1]);
    if (pid < 0) {
        if (!to_fd) close(pipefd[0]);
        errno = spawn_errno;
        return RUN_NOT_STARTED;
    }
    std::string pending;
    // fgets() with room for piece_max bytes: a line, or piece_max bytes of a
    // longer one.
    auto hand_out = [&](bool at_end) {
        size_t at = 0;
        for (;;) {
            const size_t left = pending.size() - at;
            const size_t nl = pending.find('\n', at);
            size_t len;
            if (nl != std::string::npos && nl - at < piece_max) {
                len = nl - at + 1;
            } else if (left >= piece_max) {
                len = piece_max;
            } else if (at_end && left > 0) {
                len = left;
            } else {
                break;
            }
            piece(std::string_view(pending).substr(at, len));
            at += len;
        }
        pending.erase(0, at);
    };
    bool killed = false;
    for (; !to_fd;) {
        if ((stop && stop->load()) || sdk::deadline_passed()) {
            kill(-pid, SIGKILL);
            killed = true;
            break;
        }
        // Short slices, so that a stop flag set meanwhile is seen soon.
        int wait_ms = sdk::deadline_poll_ms();
        if ((stop || sdk::t_stop) && (wait_ms < 0 || wait_ms > 20)) wait_ms = 20;
        pollfd p{pipefd[0], POLLIN, 0};
        const int rc = poll(&p, 1, wait_ms);
        if (rc < 0 && errno != EINTR) break;
        if (rc <= 0) continue;
        char buf[4096];
        const ssize_t n = read(pipefd[0], buf, sizeof(buf));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buf, static_cast<size_t>(n));
        hand_out(false);
    }
    if (!to_fd) close(pipefd[0]);
    if (!killed && !to_fd) hand_out(true);
    // A program that closed its output may still run: its end is waited for
    // by the same deadline. Most have closed it by exiting, and are reaped at
    // once: the wait is on the process itself, not in fixed sleeps that would
    // cost every run of a short program as much again as the program.
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    useconds_t nap_us = 50;
    for (int st = 0; !killed;) {
        const pid_t w = waitpid(pid, &st, WNOHANG);
        if (w == pid) {
            if (pidfd >= 0) close(pidfd);
            return opts.wait_status ? st : exit_of(st, opts.raw_status);
        }
        if (w < 0 && errno != EINTR) break;
        if ((stop && stop->load()) || sdk::deadline_passed()) {
            kill(-pid, SIGKILL);
            killed = true;
        } else if (w == 0 && pidfd >= 0) {
            int wait_ms = sdk::deadline_poll_ms();
            if ((stop || sdk::t_stop) && (wait_ms < 0 || wait_ms > 20)) wait_ms = 20;
            pollfd p{pidfd, POLLIN, 0};
            poll(&p, 1, wait_ms);
        } else if (w == 0) {
            // No process descriptors on this kernel: naps growing to 2 ms.
            usleep(nap_us);
            nap_us = nap_us < 1000 ? nap_us * 2 : 2000;
        }
    }
    if (pidfd >= 0) close(pidfd);
    if (!killed) return RUN_STOPPED;
    wait_exit(pid);
    return RUN_STOPPED;
}

int32_t run_argv_quiet(const std::vector<std::string>& argv) {
    const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd < 0) return -1;
    const pid_t pid = spawn_argv(argv, null_fd, null_fd, false, null_fd);
    close(null_fd);
    return pid < 0 ? -1 : wait_exit(pid);
}

std::string program_path(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return name;
    static std::mutex lock;
    // Never destroyed: a worker given up at its deadline may still start a
    // program while the process ends.
    static auto* found = new std::map<std::string, std::string>;
    std::lock_guard<std::mutex> hold(lock);
    const auto known = found->find(name);
    if (known != found->end()) return known->second;
    std::string path = name;
    const char* env = getenv("PATH");
    // The exec family's search where PATH is not set.
    const std::string dirs = env ? env : "/bin:/usr/bin";
    for (size_t start = 0;;) {
        const size_t colon = dirs.find(':', start);
        const std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0) {
            path = candidate;
            break;
        }
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    found->emplace(name, path);
    return path;
}

run_set_s::~run_set_s() { stop_all(); }

size_t run_set_s::start(const std::vector<std::string>& argv, const run_child_opts_s& opts) {
    children_.emplace_back();
    child_s& c = children_.back();
    const size_t index = children_.size() - 1;
    int pipefd[2] = {-1, -1};
    const int null_fd = opts.out_null || opts.err_null ? open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;
    pid_t pid = -1;
    // Without /dev/null a stream meant for it would be the caller's own.
    if ((null_fd >= 0 || !(opts.out_null || opts.err_null)) && (opts.out_null || pipe2(pipefd, O_CLOEXEC) == 0)) {
        pid = spawn_argv(argv, -1, opts.out_null ? null_fd : pipefd[1], false, opts.err_null ? null_fd : -1);
    }
    const int start_errno = errno;
    if (null_fd >= 0) close(null_fd);
    if (pipefd[1] >= 0) close(pipefd[1]);
    if (pid < 0) {
        if (pipefd[0] >= 0) close(pipefd[0]);
        c.r.status = RUN_NOT_STARTED;
        c.r.start_errno = start_errno;
        c.done = true;
        return index;
    }
    c.pid = pid;
    c.out_fd = pipefd[0];
    c.pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    return index;
}

bool run_set_s::step() {
    if (sdk::deadline_passed()) {
        stop_all();
        return false;
    }
    std::vector<pollfd> fds;
    bool naps = false;  // a program without a process descriptor is looked at in naps
    for (const child_s& c : children_) {
        if (c.done) continue;
        if (c.out_fd >= 0) fds.push_back({c.out_fd, POLLIN, 0});
        if (!c.reaped && c.pidfd >= 0) fds.push_back({c.pidfd, POLLIN, 0});
        naps |= !c.reaped && c.pidfd < 0;
    }
    int wait_ms = sdk::deadline_poll_ms();
    if (sdk::t_stop && (wait_ms < 0 || wait_ms > 20)) wait_ms = 20;
    if (naps && (wait_ms < 0 || wait_ms > 2)) wait_ms = 2;
    if (poll(fds.data(), fds.size(), wait_ms) < 0 && errno != EINTR) return true;
    for (child_s& c : children_) {
        if (c.done) continue;
        for (const pollfd& p : fds) {
            if (p.fd != c.out_fd || p.revents == 0) continue;
            char buf[4096];
            const ssize_t n = read(c.out_fd, buf, sizeof(buf));
            if (n > 0) {
                c.r.out.append(buf, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(c.out_fd);
                c.out_fd = -1;
            }
        }
        int st = 0;
        if (!c.reaped) {
            const pid_t w = waitpid(c.pid, &st, WNOHANG);
            if (w == c.pid || (w < 0 && errno != EINTR)) {
                c.reaped = true;
                c.r.status = w != c.pid ? -1 : WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                if (c.pidfd >= 0) close(c.pidfd);
                c.pidfd = -1;
            }
        }
        c.done = c.reaped && c.out_fd < 0;
    }
    return true;
}

void run_set_s::stop_all() {
    for (child_s& c : children_) {
        if (c.done) continue;
        if (!c.reaped) {
            kill(c.pid, SIGKILL);
            wait_exit(c.pid);
        }
        if (c.out_fd >= 0) close(c.out_fd);
        if (c.pidfd >= 0) close(c.pidfd);
        c.out_fd = c.pidfd = -1;
        c.reaped = c.done = true;
        c.r.status = RUN_STOPPED;
    }
}

const run_result_s& run_set_s::wait(size_t i) {
    while (!children_[i].done && step()) {
    }
    return children_[i].r;
}

void run_set_s::wait_all() {
    for (size_t i = 0; i < children_.size(); i++) wait(i);
}

const run_result_s& run_set_s::result(size_t i) const { return children_[i].r; }

run_coproc_s::run_coproc_s(std::vector<std::string> argv, const run_child_opts_s& opts)
    : argv_(std::move(argv)), opts_(opts) {}

run_coproc_s::~run_coproc_s() { stop(); }

bool run_coproc_s::start() {
    if (pid_ > 0 && owner_ != getpid()) {
        // Inherited through a fork: the program answers the process that
        // started it; these are only copies of its streams.
        close(in_fd_);
        close(out_fd_);
        pid_ = in_fd_ = out_fd_ = -1;
    }
    if (pid_ > 0) return true;
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    const int null_fd = opts_.err_null ? open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;
    pid_t pid = -1;
    if ((null_fd >= 0 || !opts_.err_null) && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) == 0 &&
        pipe2(out, O_CLOEXEC) == 0) {
        pid = spawn_argv(argv_, in[1], out[1], false, null_fd);
    }
    for (int fd : {null_fd, in[1], out[1]}) {
        if (fd >= 0) close(fd);
    }
    if (pid < 0) {
        for (int fd : {in[0], out[0]}) {
            if (fd >= 0) close(fd);
        }
        return false;
    }
    pid_ = pid;
    owner_ = getpid();
    in_fd_ = in[0];
    out_fd_ = out[0];
    return true;
}

bool run_coproc_s::exchange(std::string_view request, const std::function<size_t(std::string_view)>& whole,
                            std::string& answer, int within_ms) {
    answer.clear();
    // What came after an answer already taken: the program answered once too
    // often, and only a fresh one answers this request for sure.
    pollfd stale{out_fd_, POLLIN, 0};
    if (pid_ > 0 && owner_ == getpid() && poll(&stale, 1, 0) > 0) end(0);
    if (!start()) return false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(within_ms);
    size_t sent = 0;
    for (;;) {
        if (const size_t n = whole(answer)) {
            // An answer before the whole request, or more than one answer:
            // the program and this caller no longer agree on where it is.
            if (n == answer.size() && sent == request.size()) return true;
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        if (sdk::deadline_passed() || now >= until) break;
        int wait_ms = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(until - now).count());
        const int deadline_ms = sdk::deadline_poll_ms();
        if (deadline_ms >= 0 && deadline_ms < wait_ms) wait_ms = deadline_ms;
        if (sdk::t_stop && wait_ms > 20) wait_ms = 20;
        pollfd fds[2] = {{out_fd_, POLLIN, 0}, {in_fd_, static_cast<short>(sent < request.size() ? POLLOUT : 0), 0}};
        const int rc = poll(fds, 2, wait_ms);
        if (rc < 0 && errno != EINTR) break;
        if (rc <= 0) continue;
        if (sent < request.size() && fds[1].revents != 0) {
            const ssize_t n = send(in_fd_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                sent += static_cast<size_t>(n);
            } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                break;
            }
        }
        if (fds[0].revents != 0) {
            char buf[4096];
            const ssize_t n = read(out_fd_, buf, sizeof(buf));
            if (n > 0) {
                answer.append(buf, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                break;
            }
        }
    }
    end(0);
    return false;
}

void run_coproc_s::end(int grace_ms) {
    if (pid_ < 0) return;
    if (owner_ != getpid()) {
        close(in_fd_);
        close(out_fd_);
        pid_ = in_fd_ = out_fd_ = -1;
        return;
    }
    // A program that reads its input to the end ends now; one stuck writing
    // finds its reader gone.
    close(in_fd_);
    close(out_fd_);
    in_fd_ = out_fd_ = -1;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(grace_ms);
    useconds_t nap_us = 50;
    for (int st;;) {
        const pid_t w = waitpid(pid_, &st, WNOHANG);
        if (w == pid_ || (w < 0 && errno != EINTR)) break;
        if (std::chrono::steady_clock::now() >= until) {
            kill(pid_, SIGKILL);
            wait_exit(pid_);
            break;
        }
        usleep(nap_us);
        nap_us = nap_us < 1000 ? nap_us * 2 : 2000;
    }
    pid_ = -1;
}
