#include "base/sys_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

int32_t dir_create(const std::string& dir, std::string* err) {
    int32_t rc = 0;
    for (size_t pos = 0; rc == 0 && pos != std::string::npos;) {
        pos = dir.find('/', pos + 1);
        std::string path = dir.substr(0, pos);
        if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) rc = errno;
    }
    struct stat st;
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

int open_nofollow(const std::string& path, int flags, unsigned mode) {
    return open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

int root_file_open(const std::string& path, int flags, unsigned mode, std::string* why) {
    int fd = open_nofollow(path, (flags & ~O_TRUNC) | O_NONBLOCK, mode);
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
    } else if (st.st_uid != geteuid() || (st.st_mode & S_IWOTH) || ((st.st_mode & S_IWGRP) && st.st_gid != 0)) {
        what = "not owned by root or writable by others";
    }
    if (what && why) *why = what;
    return what == nullptr;
}

run_result_s run_argv(const std::vector<std::string>& argv, bool out_wanted) {
    return run_pipeline({argv}, out_wanted);
}

namespace {

// out_fd >= 0: the last stage writes there and nothing is collected.
run_result_s pipeline_run(const std::vector<std::vector<std::string>>& stages, bool out_wanted, int out_fd) {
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
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // Every pipe end is close-on-exec: a stage keeps only its own two.
        if (in_fd >= 0) posix_spawn_file_actions_adddup2(&fa, in_fd, 0);
        if (pipefd[1] >= 0) posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
        if (last && out_fd >= 0) posix_spawn_file_actions_adddup2(&fa, out_fd, 1);
        std::vector<char*> args;
        for (const auto& a : stages[i]) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        pid_t pid;
        started = !stages[i].empty() && posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&fa);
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
        int st = 0;
        pid_t waited;
        while ((waited = waitpid(pid, &st, 0)) < 0 && errno == EINTR) {
        }
        // No wait status (SIGCHLD ignored, the child reaped elsewhere): the
        // program's outcome is unknown and must not read as success.
        int stage_status = waited != pid ? -1 : WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        if (status == 0) status = stage_status;
    }
    r.status = status;
    return r;
}

}  // namespace

run_result_s run_pipeline(const std::vector<std::vector<std::string>>& stages, bool out_wanted) {
    return pipeline_run(stages, out_wanted, -1);
}

run_result_s run_pipeline_to_fd(const std::vector<std::vector<std::string>>& stages, int out_fd) {
    return pipeline_run(stages, false, out_fd);
}
