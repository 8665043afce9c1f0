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

    collector_test::temp_dir dir;
    std::string d;
};

}  // namespace collector_test
