// Fixture of the tests that run the real trovek: a fresh directory, the
// program with its usage text, command files and waits.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "tests/collector/util.h"
#include "tests/support/run.h"

namespace collector_test {

using testsupport::run_result;

inline const std::string k_usage_tail =
    " -C|--cmdfile <trovek.json>[,trovek_hw.json...]\n"
    "-d|--destdir <absolute_path_for_output_directory>\n"
    "-l|--logdir <absolute_path_for_log_directory>\n"
    "-o|--outfile <trovek_file_name>.tar.gz\n"
    "-r|--retain_old_rvk\n"
    "-s|--skipcore\n"
    "-v|--verbose\n"
    "-V|--version\n";

class Trovek : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!getenv("CARDEMU_RUN")) {
            GTEST_SKIP() << "takes the lock in /tmp: runs inside the sandbox only";
        }
        ASSERT_FALSE(dir.path.empty());
        d = dir.path;
    }

    std::string prog() const { return testsupport::built("trovek"); }
    std::string usage() const { return "Usage : " + prog() + k_usage_tail; }

    run_result trovek(std::vector<std::string> args, std::vector<std::string> env = {}) {
        args.insert(args.begin(), prog());
        return testsupport::run(args, env);
    }

    std::string cmd_file(const std::string& name, const std::string& json) {
        write_file(d + "/" + name, json);
        return d + "/" + name;
    }

    // The bundle's member names, or the tar error.
    std::string members(const std::string& bundle) {
        auto r = testsupport::run({"tar", "-tzf", bundle});
        return r.status == 0 ? r.out : "tar failed: " + r.err;
    }

    template <typename F>
    bool wait_for(F done, int ms = 10000) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    // A run of one task that hangs with a child in the background (started by
    // bg, e.g. "setsid "), signalled once the child is there: the run's result;
    // the child's pid is in d/bg.pid.
    run_result hung_run_signalled(const std::string& bg, const std::string& out, const std::string& bdf, int sig) {
        std::string cf = cmd_file("hang.json", R"({ "tasks": [ { "cmd": "echo $PPID > )" + d + "/trovek.pid; " + bg +
                                                   "sleep 30 & echo $! > " + d +
                                                   R"(/bg.pid; wait", "name": "hang", "timeout": 60 } ], "cores": [], "logs": [] })");
        auto run = std::async(std::launch::async, [&] {
            return trovek({"-C", cf, "-d", d + "/dest", "-o", out, "-l", d}, {"HYVO_BDF=" + bdf});
        });
        EXPECT_TRUE(wait_for([&] { return !read_file(d + "/bg.pid").empty(); }));
        int collector = std::atoi(read_file(d + "/trovek.pid").c_str());
        EXPECT_GT(collector, 0);
        if (collector > 0) {
            EXPECT_EQ(kill(collector, sig), 0);
        }
        return run.get();
    }

    collector_test::temp_dir dir;
    std::string d;
};

}  // namespace collector_test
