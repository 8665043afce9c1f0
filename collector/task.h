// One shell command of a collection and its gzip-compressed output file.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <memory>
#include <string>

namespace sdk::rvk {

enum task_status_e {
    TASK_STATUS_NOT_STARTED = 0,
    TASK_STATUS_PROCESSING = 1,
    TASK_STATUS_COMPLETED = 2,
    TASK_STATUS_EXECUTION_FAILED = 3,
    TASK_STATUS_FSINK_SETUP_ERROR = 4,
    TASK_STATUS_TIMEDOUT = 5,
    TASK_STATUS_CONDITION_FAILED = 6,
    TASK_STATUS_EXEC_FAIL_BUT_IGNORE = 7,
};

// The exit status that marks a command ended at its time-out.
constexpr int k_exit_timed_out = 124;

class task {
  public:
    task(std::string cmd, std::string name, uint16_t timeout, bool ignore_failure, std::string condition);
    ~task();
    task(const task&) = delete;
    task& operator=(const task&) = delete;

    static std::shared_ptr<task> create(std::string cmd, std::string name, uint16_t timeout,
                                        bool ignore_failure, std::string condition);

    // Runs the task once; true when it counts as successful.
    bool run();

    std::string cmd;
    std::string name;
    uint16_t timeout;
    bool ignore_failure;
    std::string condition;
    uint32_t elapsed = 0;
    int64_t start = 0;  // ns since the epoch, system clock
    int64_t end = 0;
    gzFile fsink = nullptr;
    int status = TASK_STATUS_NOT_STARTED;
    int exit_status = 0;

  private:
    bool setup_fsink_();
    void execute_();
    bool teardown_();  // false when output was lost
    std::string get_task_file_() const;
    std::string task_status_string_() const;
    void dump_task_status_() const;
};

// Runs one command line through /bin/bash with its output going into fsink,
// and ends its whole process group when it outlives timeout seconds.
void rvk_task_exec(const std::string& cmd, int& exit_status, int& status, uint16_t timeout, int64_t& start,
                   int64_t& end, uint32_t& elapsed, gzFile fsink);

}  // namespace sdk::rvk
