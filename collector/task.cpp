#include "collector/task.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string_view>
#include <thread>

#include "collector/exec.h"
#include "collector/task_mgr.h"

namespace sdk::rvk {

namespace {

using steady = std::chrono::steady_clock;

constexpr const char* k_prompt = "HYVO# ";
// A condition is a quick probe; a hanging one must not hold its task up.
constexpr uint16_t k_condition_timeout = 5;
// Output crosses from the command in pieces of up to this size, through a
// pipe enlarged to hold as much: few wake-ups and system calls per megabyte.
constexpr size_t k_read_chunk = 1024 * 1024;
constexpr unsigned k_gz_buffer = 128 * 1024;

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void gz_put(gzFile f, std::string_view s) {
    if (!s.empty()) {
        gzfwrite(s.data(), 1, s.size(), f);
    }
}

void gz_put_cmd(gzFile f, const std::string& cmd) {
    gz_put(f, k_prompt);
    gz_put(f, cmd);
    gz_put(f, "\n");
}

void gz_put_exit(gzFile f, int exit_status, uint32_t elapsed) {
    char line[96];
    snprintf(line, sizeof(line), "\nexit_status : %d, took %u seconds\n", exit_status, elapsed);
    gz_put(f, line);
}

// One read buffer per thread, reused by every task that the thread runs.
char* read_buffer() {
    thread_local std::unique_ptr<char[]> buf(new char[k_read_chunk]);
    return buf.get();
}

std::string local_time(int64_t ns) {
    time_t t = static_cast<time_t>(ns / 1000000000);
    struct tm tm {};
    localtime_r(&t, &tm);
    char buf[64];
    strftime(buf, sizeof(buf), "%F %T", &tm);
    return buf;
}

// Waits until the child has exited (without reaping it) or the deadline has
// passed; false on the deadline. Output can end long before the command does
// (a command that closes its output and keeps running).
bool wait_exit_until(pid_t pid, steady::time_point deadline) {
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        siginfo_t info{};
        int rc = waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT);
        if (rc < 0 && errno != EINTR) {
            return true;  // nothing to wait for; the reaping reports the error
        }
        if (rc == 0 && info.si_pid == pid) {
            return true;
        }
        auto now = steady::now();
        if (now >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::min<steady::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::microseconds(50000));
    }
}

}  // namespace

void rvk_task_exec(const std::string& cmd, int& exit_status, int& status, uint16_t timeout, int64_t& start,
                   int64_t& end, uint32_t& elapsed, gzFile fsink) {
    int fds[2];
    // Close-on-exec: a command started by another worker meanwhile must not
    // hold this pipe open, or its end of output would never be seen here.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        std::string msg = "Failed to execute " + cmd + ", err " + strerror(errno) + "\n";
        gz_put(fsink, msg);
        exit_status = -1;
        status = TASK_STATUS_EXECUTION_FAILED;
        return;
    }
    pid_t pid = rvk_spawn({"/bin/bash", "-c", cmd}, fds[1], true);
    close(fds[1]);
    if (pid < 0) {
        errno = -pid;
        perror("fork");
        close(fds[0]);
        exit_status = -1;
        status = TASK_STATUS_EXECUTION_FAILED;
        return;
    }
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    fcntl(fds[0], F_SETPIPE_SZ, static_cast<int>(k_read_chunk));  // a smaller pipe only costs speed
    start = now_ns();
    const auto t0 = steady::now();
    const auto deadline = t0 + std::chrono::seconds(timeout);

    // The time-out holds whether the command is silent or prints without
    // pause: the deadline is checked after every read as well.
    char* buf = read_buffer();
    bool in_time = true;
    for (;;) {
        ssize_t n = read(fds[0], buf, k_read_chunk);
        if (n > 0) {
            gzfwrite(buf, 1, static_cast<size_t>(n), fsink);
        } else if (n == 0) {
            in_time = wait_exit_until(pid, deadline);
            break;
        } else if (errno == EINTR) {
            continue;
        }
        auto now = steady::now();
        elapsed = static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(now - t0).count());
        if (now >= deadline) {
            in_time = false;
            break;
        }
        if (n < 0) {
            pollfd pfd{fds[0], POLLIN, 0};
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
            poll(&pfd, 1, static_cast<int>(left));
        }
    }
    if (!in_time) {
        // The shell and everything it started, so that nothing of the task
        // outlives it.
        kill(-pid, SIGKILL);
    }
    int ws = pclose_read(fds[0], pid);
    end = now_ns();
    elapsed = static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(steady::now() - t0).count());
    if (!in_time) {
        exit_status = k_exit_timed_out;
    } else {
        exit_status = (ws != -1 && WIFEXITED(ws)) ? WEXITSTATUS(ws) : ws;
    }
}

task::task(std::string cmd, std::string name, uint16_t timeout, bool ignore_failure, std::string condition)
    : cmd(std::move(cmd)),
      name(std::move(name)),
      timeout(timeout),
      ignore_failure(ignore_failure),
      condition(std::move(condition)) {}

task::~task() {
    dump_task_status_();
    teardown_();
}

std::shared_ptr<task> task::create(std::string cmd, std::string name, uint16_t timeout, bool ignore_failure,
                                   std::string condition) {
    return std::make_shared<task>(std::move(cmd), std::move(name), timeout, ignore_failure,
                                  std::move(condition));
}

bool task::run() {
    status = TASK_STATUS_PROCESSING;
    if (!setup_fsink_()) {
        return false;
    }
    execute_();
    // Output that did not reach the file is lost collection data: the task
    // failed, whatever its command did.
    if (!teardown_()) {
        fprintf(stderr, "Failed to write %s%s\n", task_mgr::instance()->get_working_dir().c_str(),
                get_task_file_().c_str());
        status = TASK_STATUS_EXECUTION_FAILED;
    }
    return status == TASK_STATUS_COMPLETED || status == TASK_STATUS_CONDITION_FAILED ||
           status == TASK_STATUS_EXEC_FAIL_BUT_IGNORE;
}

bool task::setup_fsink_() {
    std::string path = task_mgr::instance()->get_working_dir() + get_task_file_();
    // A new file of the task's own: a name that is already there (a link a
    // command planted, another task's file) is never written through.
    // Close-on-exec: the output files of running tasks stay out of other
    // tasks' commands.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    fsink = fd >= 0 ? gzdopen(fd, "w9b") : nullptr;
    if (!fsink) {
        if (fd >= 0) {
            close(fd);
        }
        status = TASK_STATUS_FSINK_SETUP_ERROR;
        return false;
    }
    gzbuffer(fsink, k_gz_buffer);
    return true;
}

void task::execute_() {
    if (!condition.empty()) {
        gz_put(fsink, "\n=== Condition ===\n\n");
        gz_put_cmd(fsink, condition);
        rvk_task_exec(condition, exit_status, status, k_condition_timeout, start, end, elapsed, fsink);
        if (exit_status != 0) {
            status = TASK_STATUS_CONDITION_FAILED;
        }
        gz_put_exit(fsink, exit_status, elapsed);
        if (status == TASK_STATUS_CONDITION_FAILED) {
            gz_put(fsink, "\n=== Task ===\n\n");
            gz_put_cmd(fsink, cmd);
            exit_status = 0;
            gz_put(fsink, "Avoiding above task due to condition not met");
            return;
        }
    }
    gz_put(fsink, "\n=== Task ===\n\n");
    gz_put_cmd(fsink, cmd);
    rvk_task_exec(cmd, exit_status, status, timeout, start, end, elapsed, fsink);
    gz_put_exit(fsink, exit_status, elapsed);
    // tar exits with 1 when a file changed while it was read; the archive is
    // complete all the same.
    if (exit_status == 1 && cmd.find("tar ") != std::string::npos) {
        exit_status = 0;
    }
    if (exit_status == 0) {
        status = TASK_STATUS_COMPLETED;
    } else if (exit_status == k_exit_timed_out) {
        status = TASK_STATUS_TIMEDOUT;
    } else {
        status = ignore_failure ? TASK_STATUS_EXEC_FAIL_BUT_IGNORE : TASK_STATUS_EXECUTION_FAILED;
    }
}

bool task::teardown_() {
    if (!fsink) {
        return true;
    }
    // zlib keeps the first write error; the close flushes what is buffered.
    int err = Z_OK;
    gzerror(fsink, &err);
    bool ok = err == Z_OK;
    ok = gzclose(fsink) == Z_OK && ok;
    fsink = nullptr;
    return ok;
}

std::string task::get_task_file_() const { return name + ".txt.gz"; }

std::string task::task_status_string_() const {
    switch (status) {
        case TASK_STATUS_NOT_STARTED: return "TASK_STATUS_NOT_STARTED";
        case TASK_STATUS_PROCESSING: return "TASK_STATUS_PROCESSING";
        case TASK_STATUS_COMPLETED: return "TASK_STATUS_COMPLETED";
        case TASK_STATUS_EXECUTION_FAILED: return "TASK_STATUS_EXECUTION_FAILED";
        case TASK_STATUS_FSINK_SETUP_ERROR: return "TASK_STATUS_FSINK_SETUP_ERROR";
        case TASK_STATUS_TIMEDOUT: return "TASK_STATUS_TIMEDOUT";
        case TASK_STATUS_CONDITION_FAILED: return "TASK_STATUS_CONDITION_FAILED";
        case TASK_STATUS_EXEC_FAIL_BUT_IGNORE: return "TASK_STATUS_EXEC_FAIL_BUT_IGNORE";
        default: return "unknown";
    }
}

void task::dump_task_status_() const {
    char thread[32];
    snprintf(thread, sizeof(thread), "%lx", static_cast<unsigned long>(pthread_self()));
    std::string line = "cmd: " + cmd + "; status: " + task_status_string_() + "; start: " + local_time(start) +
                       "; end: " + local_time(end) + "; time elapsed: " + std::to_string(elapsed) +
                       "; exit status: " + std::to_string(exit_status) + "; thread: 0x" + thread + "\n";
    fwrite(line.data(), 1, line.size(), stdout);
    fflush(stdout);
}

}  // namespace sdk::rvk
