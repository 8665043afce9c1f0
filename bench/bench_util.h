// What the benchmark programs share: one timed run of a program, medians.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace bench {

using clock_s = std::chrono::steady_clock;

// Wall seconds of one run with stdout and stderr to /dev/null; -1 when the
// program did not exit 0.
inline double run_once(const std::vector<std::string>& argv) {
    const auto t0 = clock_s::now();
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
    int ws = 0;
    waitpid(pid, &ws, 0);
    const double secs = std::chrono::duration<double>(clock_s::now() - t0).count();
    return WIFEXITED(ws) && WEXITSTATUS(ws) == 0 ? secs : -1;
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace bench
