// What the benchmark programs share: one timed run of a program, medians.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

using clock_s = std::chrono::steady_clock;

// Starts argv with stdout and stderr to /dev/null; the child's pid.
inline pid_t spawn_quiet(const std::vector<std::string>& argv) {
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

// Wall seconds of one run with stdout and stderr to /dev/null; -1 when the
// program did not exit 0.
inline double run_once(const std::vector<std::string>& argv) {
    const auto t0 = clock_s::now();
    pid_t pid = spawn_quiet(argv);
    int ws = 0;
    waitpid(pid, &ws, 0);
    const double secs = std::chrono::duration<double>(clock_s::now() - t0).count();
    return WIFEXITED(ws) && WEXITSTATUS(ws) == 0 ? secs : -1;
}

// A program of the build: in TARVOK_BUILD_DIR, else beside the benchmark
// (argv0).
inline std::string built(const char* argv0, const char* name) {
    const char* build = getenv("TARVOK_BUILD_DIR");
    return (build ? std::string(build) : std::filesystem::path(argv0).parent_path().string()) + "/" + name;
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A program timed against the others of its run.
struct prog_s {
    const char* label;
    std::vector<std::string> argv;
    double target = 0;  // the most it may take, as a multiple of the run's base program; 0: none
    std::vector<double> wall = {};
};

// One warming run of each program (false after a message when one fails),
// then runs rounds, the programs interleaved so that load hits them alike.
inline bool run_interleaved(std::vector<prog_s>& progs, int runs, const char* who) {
    for (auto& p : progs) {
        if (run_once(p.argv) < 0) {
            fprintf(stderr, "%s: %s failed\n", who, p.label);
            return false;
        }
    }
    for (int i = 0; i < runs; i++) {
        for (auto& p : progs) p.wall.push_back(run_once(p.argv));
    }
    return true;
}

// Each program's median; then, for those with a target, its ratio to the base
// program's. true when every target is met.
inline bool report_ratios(const std::vector<prog_s>& progs, const prog_s& base) {
    for (const auto& p : progs) printf("%-40s %9.3f ms\n", p.label, median(p.wall) * 1e3);
    bool ok = true;
    for (const auto& p : progs) {
        if (p.target == 0) continue;
        const double ratio = median(p.wall) / median(base.wall);
        const bool met = ratio <= p.target;
        ok = ok && met;
        printf("%-40s %5.2f x %s (target <= %.2f) %s\n", p.label, ratio, base.label, p.target, met ? "met" : "MISSED");
    }
    for (const auto& p : progs) {
        if (std::count(p.wall.begin(), p.wall.end(), -1.0)) printf("%s failed in some runs\n", p.label);
    }
    return ok;
}

}  // namespace bench
