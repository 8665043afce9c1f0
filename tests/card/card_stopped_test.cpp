// Thirty tarvok processes against sixteen cards whose emulator is stopped
// (SIGSTOP: its sockets are there, nothing accepts or answers): every run
// ends by its time-out, each card failed with the time-out text.
#include <dirent.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/emu_ctl.h"
#include "tests/support/run.h"

namespace {

pid_t emulator_pid() {
    pid_t found = 0;
    if (DIR* d = opendir("/proc")) {
        while (dirent* e = readdir(d)) {
            std::ifstream comm(std::string("/proc/") + e->d_name + "/comm");
            std::string name;
            if (std::getline(comm, name) && name == "cardemu") found = static_cast<pid_t>(atoi(e->d_name));
        }
        closedir(d);
    }
    return found;
}

// The longest of n side-by-side runs of tarvok show card with the time-out
// given, in seconds.
double slowest(int n, int timeout_s, std::vector<testsupport::run_result>* results) {
    std::vector<std::future<std::pair<testsupport::run_result, double>>> runs;
    for (int i = 0; i < n; i++) {
        runs.push_back(std::async(std::launch::async, [timeout_s] {
            const auto t0 = std::chrono::steady_clock::now();
            auto r = testsupport::run({testsupport::built("tarvok"), "show", "card"},
                                      {"TARVOK_CMD_TIMEOUT=" + std::to_string(timeout_s)});
            return std::make_pair(r, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }));
    }
    double most = 0;
    for (auto& run : runs) {
        auto [r, secs] = run.get();
        most = std::max(most, secs);
        results->push_back(std::move(r));
    }
    return most;
}

TEST(EmulatorStopped, ThirtyRunsEndByTheirTimeOut) {
    emu::reset();
    ASSERT_EQ(emu::cards().size(), 16u);
    // What thirty runs cost on this machine when every card answers: the
    // processes' own work, which the time-out does not bound (measured with
    // a time-out a loaded machine cannot reach).
    std::vector<testsupport::run_result> answered;
    const double base = slowest(30, 60, &answered);
    for (const auto& r : answered) ASSERT_EQ(r.status, 0) << r.err;

    const pid_t emulator = emulator_pid();
    ASSERT_GT(emulator, 0);
    ASSERT_EQ(kill(emulator, SIGSTOP), 0);
    std::vector<testsupport::run_result> stopped;
    const double secs = slowest(30, 3, &stopped);
    kill(emulator, SIGCONT);

    // The time-out once, beside what the runs cost anyway (twice that, for a
    // loaded machine's swings).
    EXPECT_LT(secs, 3 + 2 * base + 1.0) << "with every card answering: " << base;
    for (const auto& r : stopped) {
        EXPECT_EQ(r.status, 255);
        size_t lines = 0;
        for (size_t p = 0; (p = r.err.find(") : ERROR - Connection timed out\n", p)) != std::string::npos; p++) lines++;
        EXPECT_EQ(lines, 16u) << r.err;
    }
}

}  // namespace
