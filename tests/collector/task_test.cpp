// Running one task: what its output file holds, the state it ends in, and
// that a command past its time-out is ended with everything it started.
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "collector/task.h"
#include "collector/task_mgr.h"
#include "tests/collector/util.h"

namespace {

using namespace sdk::rvk;
using collector_test::gunzip;
using collector_test::read_file;

// Each test gets a fresh task_mgr whose working directory is a temporary one with a trailing
// slash; a task's output goes to <name>.txt.gz there, and output() decompresses it.
class TaskRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path.empty());
        task_mgr::init();
        task_mgr::instance()->setup_working_dir(dir.path + "/");
    }
    std::string output(const std::string& name) { return gunzip(dir.path + "/" + name + ".txt.gz"); }
    collector_test::temp_dir dir;
};

// run() returns whether the task counts as done. stderr is merged into the file in order with
// stdout, an exit of 124 counts as a time-out even when failures are ignored, and a failed
// condition skips the task but still counts as done.
TEST_F(TaskRun, OutputFileStateAndExitStatus) {
    struct row {
        const char* cmd;
        const char* condition;
        bool ignore_failure;
        int status;
        int exit_status;
        bool counted_ok;
        const char* file;
    };
    const row rows[] = {
        {"echo out; echo err >&2; exit 3", "", false, TASK_STATUS_EXECUTION_FAILED, 3, false,
         "\n=== Task ===\n\nHYVO# echo out; echo err >&2; exit 3\nout\nerr\n\nexit_status : 3, took 0 seconds\n"},
        {"echo out; exit 3", "", true, TASK_STATUS_EXEC_FAIL_BUT_IGNORE, 3, true,
         "\n=== Task ===\n\nHYVO# echo out; exit 3\nout\n\nexit_status : 3, took 0 seconds\n"},
        // tar's "a file changed while read" is no failure; the file keeps the real status
        {"echo tar ; exit 1", "", false, TASK_STATUS_COMPLETED, 0, true,
         "\n=== Task ===\n\nHYVO# echo tar ; exit 1\ntar\n\nexit_status : 1, took 0 seconds\n"},
        {"exit 1", "", false, TASK_STATUS_EXECUTION_FAILED, 1, false,
         "\n=== Task ===\n\nHYVO# exit 1\n\nexit_status : 1, took 0 seconds\n"},
        {"exit 124", "", true, TASK_STATUS_TIMEDOUT, 124, false,
         "\n=== Task ===\n\nHYVO# exit 124\n\nexit_status : 124, took 0 seconds\n"},
        {"echo never", "echo probe; exit 1", false, TASK_STATUS_CONDITION_FAILED, 0, true,
         "\n=== Condition ===\n\nHYVO# echo probe; exit 1\nprobe\n\nexit_status : 1, took 0 seconds\n"
         "\n=== Task ===\n\nHYVO# echo never\nAvoiding above task due to condition not met"},
        {"echo ran", "true", false, TASK_STATUS_COMPLETED, 0, true,
         "\n=== Condition ===\n\nHYVO# true\n\nexit_status : 0, took 0 seconds\n"
         "\n=== Task ===\n\nHYVO# echo ran\nran\n\nexit_status : 0, took 0 seconds\n"},
    };
    int n = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.cmd);
        std::string name = "t" + std::to_string(n++);
        // The third argument is the time-out in seconds; the last is the condition command, where
        // empty means none.
        auto t = task::create(r.cmd, name, 10, r.ignore_failure, r.condition);
        EXPECT_EQ(t->run(), r.counted_ok);
        EXPECT_EQ(t->status, r.status);
        EXPECT_EQ(t->exit_status, r.exit_status);
        EXPECT_GT(t->end, 0);
        EXPECT_EQ(output(name), r.file);
    }
}

TEST_F(TaskRun, LargeOutputArrivesWhole) {
    // More than the pipe holds, written in pieces of other sizes than read.
    auto t = task::create("seq 1 300000", "big", 30, false, "");
    ASSERT_TRUE(t->run());
    std::string expect;
    for (int i = 1; i <= 300000; i++) {
        expect += std::to_string(i) + "\n";
    }
    EXPECT_TRUE(output("big").starts_with("\n=== Task ===\n\nHYVO# seq 1 300000\n" + expect + "\nexit_status : 0, took "));
}

TEST_F(TaskRun, TimeOutEndsTheWholeProcessGroup) {
    // Silent; printing without a moment's pause; and silent after closing its
    // output with the shell still waiting. Each leaves a background process
    // that must go too.
    const std::vector<std::string> cmds = {
        "sleep 30 & echo $! >%; wait",
        // a 1 MiB pipe kept full with data that level 9 cannot shrink
        R"(sleep 30 & echo $! >%; exec perl -e 'fcntl(STDOUT, 1031, 1 << 20); srand 1;)"
        R"( my $s = pack q(C*), map { int rand 256 } 1 .. 1 << 20; syswrite STDOUT, $s for 1 .. 200')",
        "sleep 30 >/dev/null 2>&1 & echo $! >%; exec >/dev/null 2>&1; wait",
    };
    std::vector<std::future<void>> runs;
    for (size_t i = 0; i < cmds.size(); i++) {
        // Captures by reference except i, which each thread needs as its own copy.
        runs.push_back(std::async(std::launch::async, [&, i] {
            SCOPED_TRACE(cmds[i]);
            std::string pidfile = dir.path + "/bg" + std::to_string(i);
            std::string cmd = cmds[i];
            cmd.replace(cmd.find('%'), 1, pidfile);
            auto t = task::create(cmd, "slow" + std::to_string(i), 1, true, "");
            auto t0 = std::chrono::steady_clock::now();
            EXPECT_FALSE(t->run());
            auto took = std::chrono::steady_clock::now() - t0;
            EXPECT_EQ(t->status, TASK_STATUS_TIMEDOUT);
            EXPECT_EQ(t->exit_status, 124);
            EXPECT_EQ(t->elapsed, 1u);
            // The time-out must end the task well before the 30-second sleeps, within 2.5 seconds.
            EXPECT_LT(took, std::chrono::milliseconds(2500));
            // The "0" prefix turns an empty pid file into 0, so the test fails at the assertion
            // instead of stoi throwing.
            int bg = std::stoi("0" + read_file(pidfile));
            ASSERT_GT(bg, 0);
            EXPECT_TRUE(collector_test::process_gone(bg));
        }));
    }
    for (auto& r : runs) {
        // get() waits for each thread and rethrows any exception raised in it.
        r.get();
    }
}

// A zero time-out ends the command at once instead of meaning no limit.
TEST_F(TaskRun, ZeroTimeOutEndsTheCommandAtOnce) {
    auto t = task::create("sleep 5", "zero", 0, false, "");
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(t->run());
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
    EXPECT_EQ(t->status, TASK_STATUS_TIMEDOUT);
}

TEST_F(TaskRun, UnwritableOutputFileRunsNothing) {
    // The directory does not exist, so the output file cannot be created. The task must stop
    // before starting the command: no start time and no marker.
    task_mgr::instance()->setup_working_dir(dir.path + "/missing/");
    std::string marker = dir.path + "/ran";
    auto t = task::create("touch " + marker, "t", 5, false, "");
    EXPECT_FALSE(t->run());
    EXPECT_EQ(t->status, TASK_STATUS_FSINK_SETUP_ERROR);
    EXPECT_EQ(t->start, 0);
    EXPECT_FALSE(collector_test::exists(marker));
}

}  // namespace
