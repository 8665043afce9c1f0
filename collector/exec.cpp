/*
 * Starts the collector's helper programs and task commands and ends them when a run stops.
 * rvk_spawn is the one place a child is started: it clears the signal mask, restores SIGPIPE's
 * default and, under g_spawn_lock, refuses to start anything once rvk_spawn_stop has run. The
 * run-to-end helpers (rvk_cmd_exec, rvk_cmd_step, rvk_cmd_list_run, rvk_cmd_run_or_exit) build on
 * it and wait for the child. rvk_shell_word quotes text for the task shell. rvk_descendants walks
 * /proc from the collector's pid down, and rvk_descendants_kill uses it to end every process below
 * the collector.
 */
#include "collector/exec.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

// The collector's own environment, passed unchanged to every child that rvk_spawn starts.
extern char** environ;

namespace sdk::rvk {

namespace {

// strchr also finds the terminating NUL, so without the c != '\0' tests a NUL byte would count as
// plain and go into a word unquoted.
bool shell_plain(char c, bool keep_patterns) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    if (c != '\0' && strchr("_-./+,:@%=^", c)) {
        return true;
    }
    return keep_patterns && c != '\0' && strchr("*?[]", c);
}

// The stopped flag is read and posix_spawnp is called under this one lock, so once rvk_spawn_stop
// has returned, no spawn can still be under way or start.
std::mutex g_spawn_lock;
bool g_spawn_stopped = false;

}  // namespace

void rvk_spawn_stop() {
    std::lock_guard<std::mutex> guard(g_spawn_lock);
    g_spawn_stopped = true;
}

void rvk_end_if_stopping() {
    {
        std::lock_guard<std::mutex> guard(g_spawn_lock);
        if (!g_spawn_stopped) {
            return;
        }
    }
    // Termination signals are blocked in this thread: it sleeps until the
    // signal's thread ends the process.
    for (;;) {
        pause();
    }
}

pid_t rvk_spawn(const rvk_argv_t& argv, int out_fd, bool own_group) {
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    // A worker thread's signal mask must not leak into the commands.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    // The collector ignores SIGPIPE; a command must die of it as usual
    // (`yes | head` ends).
    sigset_t dflt;
    sigemptyset(&dflt);
    sigaddset(&dflt, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &dflt);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (own_group) {
        posix_spawnattr_setpgroup(&attr, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attr, flags);
    if (out_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out_fd, STDERR_FILENO);
    }
    // While stopped, rc stays ECANCELED and the caller gets -ECANCELED.
    pid_t pid = -1;
    int rc = ECANCELED;
    {
        std::lock_guard<std::mutex> guard(g_spawn_lock);
        if (!g_spawn_stopped) {
            rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
        }
    }
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns its error number instead of setting errno; a missing program, ENOENT,
    // comes back as -2.
    return rc == 0 ? pid : -rc;
}

int pclose_read(int fd, pid_t pid) {
    close(fd);
    int ws = 0;
    while (waitpid(pid, &ws, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return ws;
}

int rvk_cmd_exec(const rvk_argv_t& argv) {
    // Buffered collector output would otherwise appear after the output of the child that shares
    // these streams.
    fflush(stdout);
    fflush(stderr);
    pid_t pid = rvk_spawn(argv, -1, false);
    if (pid < 0) {
        fprintf(stderr, "%s: %s\n", argv[0].c_str(), strerror(-pid));
        return -1;
    }
    int ws = 0;
    while (waitpid(pid, &ws, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    // An exit with code 3 gives 3, while a child killed by SIGKILL gives its raw wait status, 9.
    return WIFEXITED(ws) ? WEXITSTATUS(ws) : ws;
}

std::string rvk_cmd_text(const rvk_argv_t& argv) {
    std::string text;
    for (const auto& a : argv) {
        if (!text.empty()) {
            text += ' ';
        }
        text += a;
    }
    return text;
}

void rvk_cmd_run_or_exit(const rvk_argv_t& argv) {
    int st = rvk_cmd_exec(argv);
    if (st == 0) {
        return;
    }
    fprintf(stderr, "Failed to exec command %s \n", rvk_cmd_text(argv).c_str());
    // Keeps the status within an exit code: -1, for a program that could not be started, ends the
    // process with 255.
    exit(st & 0xff);
}

int rvk_cmd_step(const rvk_argv_t& argv) {
    std::string text = rvk_cmd_text(argv);
    printf("Processing : %s\n", text.c_str());
    fflush(stdout);
    int st = rvk_cmd_exec(argv);
    if (st != 0) {
        fprintf(stderr, "Processing : %s failed, err: %d\n", text.c_str(), st);
    }
    return st;
}

void rvk_cmd_list_run(const std::vector<rvk_argv_t>& cmds) {
    for (const auto& c : cmds) {
        if (int st = rvk_cmd_step(c); st != 0) {
            exit(st & 0xff);
        }
    }
}

// "a b" becomes a' 'b, "it's" becomes it\'s, and the empty string becomes ''.
std::string rvk_shell_word(std::string_view s, bool keep_patterns) {
    std::string word;
    bool quoted = false;
    for (char c : s) {
        bool plain = shell_plain(c, keep_patterns);
        // A quote cannot stand inside single quotes, so the open quoted run is closed before an
        // escaped quote or a plain character is written.
        if (quoted && (plain || c == '\'')) {
            word += '\'';
            quoted = false;
        }
        if (plain) {
            word += c;
        } else if (c == '\'') {
            word += "\\'";
        } else {
            if (!quoted) {
                word += '\'';
                quoted = true;
            }
            word += c;
        }
    }
    if (quoted) {
        word += '\'';
    }
    return word.empty() ? "''" : word;
}

std::vector<pid_t> rvk_descendants() {
    // (pid, parent) of every live process; a zombie has nothing left to end.
    std::vector<std::pair<pid_t, pid_t>> procs;
    if (DIR* d = opendir("/proc")) {
        while (dirent* e = readdir(d)) {
            char* end = nullptr;
            long pid = strtol(e->d_name, &end, 10);
            if (pid <= 0 || *end != '\0') {
                continue;
            }
            char path[64];
            snprintf(path, sizeof(path), "/proc/%ld/stat", pid);
            int fd = open(path, O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                continue;
            }
            char buf[512];
            // One byte is kept back for the terminator written below.
            ssize_t n = read(fd, buf, sizeof(buf) - 1);
            close(fd);
            if (n <= 0) {
                continue;
            }
            buf[n] = '\0';
            // "pid (comm) state ppid ...": the command name may hold blanks and
            // parentheses, so the fields are counted from its last ")".
            const char* close_paren = strrchr(buf, ')');
            char state = 0;
            long ppid = 0;
            if (!close_paren || sscanf(close_paren + 1, " %c %ld", &state, &ppid) != 2 || state == 'Z') {
                continue;
            }
            procs.emplace_back(static_cast<pid_t>(pid), static_cast<pid_t>(ppid));
        }
        closedir(d);
    }
    // A breadth-first walk: each pid appended to found is later scanned for its own children, and
    // the collector's own pid at the front is removed at the end.
    std::vector<pid_t> found{getpid()};
    for (size_t i = 0; i < found.size(); i++) {
        for (const auto& [pid, ppid] : procs) {
            if (ppid == found[i]) {
                found.push_back(pid);
            }
        }
    }
    found.erase(found.begin());
    return found;
}

void rvk_descendants_kill(bool reap) {
    // A process may fork between the look and the kill; its child is found on
    // the next round. Bounded, so that a process that cannot be ended (stuck
    // in the kernel) does not hold the collector.
    for (int round = 0; round < 100; round++) {
        std::vector<pid_t> left = rvk_descendants();
        if (left.empty()) {
            break;
        }
        for (pid_t pid : left) {
            kill(pid, SIGKILL);
        }
        // Collects the killed children of this round between rounds, so they do not stay behind as
        // zombies.
        if (reap) {
            while (waitpid(-1, nullptr, WNOHANG) > 0) {
            }
        }
        // Gives the killed processes a moment to die before the next look.
        usleep(2000);
    }
    // Also collects the children that were killed in the last round.
    if (reap) {
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
    }
}

}  // namespace sdk::rvk
