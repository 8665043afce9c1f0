// What the benchmark programs share: one timed run of a program, started as a
// shell starts it; rounds of runs, the programs interleaved; ratios per round.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

using clock_s = std::chrono::steady_clock;

// Starts argv as a shell does (posix_spawn, PATH searched: no copy of this
// process's memory map, which fork would add to every start) with stdout to
// out (default /dev/null) and stderr to /dev/null; the child's pid, or -1.
inline pid_t spawn_quiet(const std::vector<std::string>& argv, const char* out = nullptr) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out ? out : "/dev/null", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : -1;
}

// Exit status of argv run to its end (stdout to out, default /dev/null); -1
// when it could not start or did not exit. usage, when given, receives the
// program's resource use (its page faults, say).
inline int run_status(const std::vector<std::string>& argv, const char* out = nullptr, rusage* usage = nullptr) {
    const pid_t pid = spawn_quiet(argv, out);
    int ws = 0;
    rusage used{};
    if (pid < 0 || wait4(pid, &ws, 0, &used) != pid || !WIFEXITED(ws)) return -1;
    if (usage) *usage = used;
    return WEXITSTATUS(ws);
}

// Wall seconds of one run with stdout and stderr to /dev/null; -1 when the
// program did not exit 0.
inline double run_once(const std::vector<std::string>& argv, rusage* usage = nullptr) {
    const auto t0 = clock_s::now();
    const int status = run_status(argv, nullptr, usage);
    const double secs = std::chrono::duration<double>(clock_s::now() - t0).count();
    return status == 0 ? secs : -1;
}

// The host's own program of that name (the sandbox puts the emulator's
// stand-ins first on PATH, and a benchmark compares against the real tool):
// the first executable in the system folders, else the bare name.
inline std::string host_tool(const std::string& name) {
    for (const char* dir : {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/"}) {
        const std::string path = dir + name;
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    return name;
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

// The machine's load averages (1, 5, 15 minutes).
inline std::string loadavg() {
    std::ifstream f("/proc/loadavg");
    std::string one, five, fifteen;
    f >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// min, median and max of the values that are not negative (failed runs).
struct spread_s {
    double min = 0, median = 0, max = 0;
};
inline spread_s spread(std::vector<double> v) {
    std::erase_if(v, [](double x) { return x < 0; });
    if (v.empty()) return {};
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
}

// The ratio of a to b per round (rounds where both ran).
inline std::vector<double> ratios(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> r;
    for (size_t i = 0; i < a.size() && i < b.size(); i++) {
        if (a[i] > 0 && b[i] > 0) r.push_back(a[i] / b[i]);
    }
    return r;
}

// Prints one ratio's spread, and its target when it has one (0: none); true
// when the median meets it.
inline bool ratio_line(const std::string& label, const std::vector<double>& per_round, double target) {
    const spread_s s = spread(per_round);
    printf("%-62s %6.2f %6.2f %6.2f", label.c_str(), s.min, s.median, s.max);
    const bool met = target == 0 || (s.median > 0 && s.median <= target);
    if (target != 0) printf("  <= %.2f %s", target, met ? "met" : "MISSED");
    printf("\n");
    return met;
}

// A program timed against the others of its run.
struct prog_s {
    const char* label;
    std::vector<std::string> argv;
    double target = 0;  // the most it may take, as a multiple of its base program's time in the same round; 0: none
    size_t base = 0;    // the index of its base program in the run
    std::vector<double> wall = {};
    std::vector<double> faults = {};  // page faults of each run (minor and major)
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
    printf("%d rounds, programs in turn, started with posix_spawn; %ld CPUs; load average at the start %s\n", runs,
           sysconf(_SC_NPROCESSORS_ONLN), loadavg().c_str());
    fflush(stdout);
    for (int i = 0; i < runs; i++) {
        for (auto& p : progs) {
            rusage usage{};
            p.wall.push_back(run_once(p.argv, &usage));
            p.faults.push_back(static_cast<double>(usage.ru_minflt + usage.ru_majflt));
        }
    }
    printf("load average at the end %s\n\n", loadavg().c_str());
    return true;
}

// Each program's wall time, then for those with a target the ratio to their
// base program per round. true when every target is met.
inline bool report_ratios(const std::vector<prog_s>& progs) {
    printf("%-62s %9s %9s %9s\n", "wall time (ms)", "min", "median", "max");
    for (const auto& p : progs) {
        const spread_s s = spread(p.wall);
        printf("%-62s %9.3f %9.3f %9.3f\n", p.label, s.min * 1e3, s.median * 1e3, s.max * 1e3);
    }
    printf("\n%-62s %6s %6s %6s  target\n", "ratio per round", "min", "median", "max");
    bool ok = true;
    for (const auto& p : progs) {
        if (p.target == 0) continue;
        const prog_s& base = progs[p.base];
        ok = ratio_line(std::string(p.label) + " / " + base.label, ratios(p.wall, base.wall), p.target) && ok;
    }
    for (const auto& p : progs) {
        if (std::count(p.wall.begin(), p.wall.end(), -1.0)) printf("%s failed in some runs\n", p.label);
    }
    return ok;
}

}  // namespace bench
