#include "collector/exec.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace sdk::rvk {

namespace {

// Up to 255 workers and the main thread run a task at the same time.
constexpr size_t k_max_groups = 512;
std::atomic<pid_t> g_task_groups[k_max_groups];
static_assert(std::atomic<pid_t>::is_always_lock_free, "the termination handler reads these");

bool shell_plain(char c, bool keep_patterns) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    if (c != '\0' && strchr("_-./+,:@%=^", c)) {
        return true;
    }
    return keep_patterns && c != '\0' && strchr("*?[]", c);
}

}  // namespace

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
    short flags = POSIX_SPAWN_SETSIGMASK;
    if (own_group) {
        posix_spawnattr_setpgroup(&attr, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attr, flags);
    if (out_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out_fd, STDERR_FILENO);
    }
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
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

std::string rvk_shell_word(std::string_view s, bool keep_patterns) {
    std::string word;
    bool quoted = false;
    for (char c : s) {
        bool plain = shell_plain(c, keep_patterns);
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

void rvk_group_track(pid_t pgid) {
    for (auto& slot : g_task_groups) {
        pid_t free_slot = 0;
        if (slot.compare_exchange_strong(free_slot, pgid)) {
            return;
        }
    }
}

void rvk_group_untrack(pid_t pgid) {
    for (auto& slot : g_task_groups) {
        pid_t mine = pgid;
        if (slot.compare_exchange_strong(mine, 0)) {
            return;
        }
    }
}

void rvk_group_kill_all() {
    for (auto& slot : g_task_groups) {
        if (pid_t pgid = slot.load(); pgid > 0) {
            kill(-pgid, SIGKILL);
        }
    }
}

}  // namespace sdk::rvk
