/*
 * Runs other programs with stdin, stdout and stderr on pipes. run builds the child's environment
 * from the test's own with the requested edits, forks, execs with a PATH search, writes the input,
 * reads both outputs until each closes, then reaps the child and checks stderr for sanitizer
 * reports. fwpkg_make and fwpkg_member_sha512 are single runs of mkfwpkg and of a tar | sha512sum
 * shell pipeline. run_until starts run on a std::async thread, polls ready(), then finds the
 * child's pid by matching /proc/<pid>/cmdline. The build and source paths come from
 * TARVOK_BUILD_DIR and TARVOK_SOURCE_DIR, with defaults.
 */
#include "tests/support/run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

extern char** environ;

namespace testsupport {

namespace {

std::string env_or(const char* name, const std::string& fallback) {
    const char* v = getenv(name);
    // An empty value counts as unset, so TARVOK_BUILD_DIR= gives "build".
    return v && *v ? v : fallback;
}

bool has_sanitizer_report(const run_result& r) {
    // Exit status 86 by itself counts as a report, as does any of these markers on stderr.
    return r.status == 86 || r.err.find("AddressSanitizer") != std::string::npos ||
           r.err.find("LeakSanitizer") != std::string::npos ||
           r.err.find("runtime error:") != std::string::npos ||
           r.err.find("ThreadSanitizer") != std::string::npos;
}

}  // namespace

std::string build_dir() { return env_or("TARVOK_BUILD_DIR", "build"); }
std::string source_dir() { return env_or("TARVOK_SOURCE_DIR", "."); }
std::string built(const std::string& name) { return build_dir() + "/" + name; }

std::string fwpkg_make(const std::string& path, const std::vector<std::string>& args) {
    std::vector<std::string> argv{built("mkfwpkg"), path};
    argv.insert(argv.end(), args.begin(), args.end());
    const run_result r = run(argv);
    EXPECT_EQ(r.status, 0) << r.err;
    return path;
}

std::string fwpkg_member_sha512(const std::string& pkg, const std::string& member) {
    // The package and member go in as $0 and $1, so names with blanks pass whole; sha512sum's line
    // starts with the 128 hex digits kept.
    const run_result r = run({"sh", "-c", "tar -xOf \"$0\" -- \"$1\" | sha512sum", pkg, member});
    return r.out.substr(0, 128);
}

int running_pid(const std::vector<std::string>& argv_head) {
    std::string want;
    // Each word with a NUL after it matches the layout of cmdline, and the match is on a prefix:
    // {"tarvok", "show"} matches "tarvok\0show\0port\0". The first match in directory order is
    // returned, or 0 when none matches.
    for (const auto& word : argv_head) want += word + '\0';
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        const std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (cmdline.rfind(want, 0) == 0) return std::atoi(name.c_str());
    }
    return 0;
}

run_result run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::string& input) {
    run_result r;
    std::vector<std::string> envs;
    for (char** e = environ; *e; e++) {
        envs.emplace_back(*e);
    }
    for (const auto& kv : env) {
        // "-NAME" only removes; "NAME=v" removes earlier NAME= entries and appends. Matching name
        // + "=" keeps FOO from removing FOOBAR.
        std::string name = kv[0] == '-' ? kv.substr(1) : kv.substr(0, kv.find('='));
        std::erase_if(envs, [&](const std::string& s) { return s.compare(0, name.size() + 1, name + "=") == 0; });
        if (kv[0] != '-') {
            envs.push_back(kv);
        }
    }
    std::vector<char*> cargv, cenv;
    for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    for (const auto& e : envs) cenv.push_back(const_cast<char*>(e.c_str()));
    cenv.push_back(nullptr);

    int in[2], out[2], err[2];
    // With O_CLOEXEC the pipe ends vanish in the child at exec, except the copies dup2 makes on 0
    // to 2. If a pipe cannot be made, the result keeps status -1.
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) {
        ADD_FAILURE() << "pipe: " << strerror(errno);
        return r;
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // If exec fails, the reason goes to the stderr pipe and the status is 127.
        execvpe(cargv[0], cargv.data(), cenv.data());
        fprintf(stderr, "exec %s: %s\n", cargv[0], strerror(errno));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // A child that exits before reading its input would otherwise kill the test process with
    // SIGPIPE on the write below; this setting is process-wide and stays after the call.
    signal(SIGPIPE, SIG_IGN);
    if (!input.empty()) {
        ssize_t ignored = write(in[1], input.data(), input.size());
        (void)ignored;
    }
    // Closing the write end gives the child end of file on stdin.
    close(in[1]);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* dst[2] = {&r.out, &r.err};
    int open_fds = 2;
    char buf[65536];
    // Both streams are read as data arrives, so a child filling one pipe is not blocked while the
    // other is waited on.
    while (open_fds > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; i++) {
            // POLLHUP is included so a closed pipe is read to 0, closed and set to -1, which poll
            // then skips.
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                ssize_t n = read(fds[i].fd, buf, sizeof(buf));
                if (n > 0) {
                    dst[i]->append(buf, n);
                } else if (n == 0 || errno != EINTR) {
                    close(fds[i].fd);
                    fds[i].fd = -1;
                    open_fds--;
                }
            }
        }
    }
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    // A child killed by signal 9 gives 137.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    if (has_sanitizer_report(r)) {
        ADD_FAILURE() << "sanitizer report from " << argv[0] << ":\n" << r.err;
    }
    return r;
}

background_run run_until(const std::vector<std::string>& argv, const std::function<bool()>& ready,
                         std::chrono::milliseconds wait) {
    background_run bg;
    // argv is copied into the task, which runs on past this call.
    bg.done = std::async(std::launch::async, [argv] { return run(argv); });
    const auto start = std::chrono::steady_clock::now();
    // ready() is checked every 20 ms until it holds or wait has passed; either way the pid is then
    // looked up, and it is 0 if the run has already ended.
    while (!ready() && std::chrono::steady_clock::now() - start < wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    bg.pid = running_pid(argv);
    return bg;
}

}  // namespace testsupport
