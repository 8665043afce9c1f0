// Starting and reaping the programs trovek runs. Task command lines go to
// /bin/bash by design; every other program (mkdir, rm, tar) is started from an
// argument vector, so that paths and names from the command line or from a
// command file never reach a shell.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace sdk::rvk {

using rvk_argv_t = std::vector<std::string>;

// Starts argv[0] (looked up in PATH unless it holds a slash). out_fd >= 0
// becomes the child's standard output and standard error. own_group puts the
// child at the head of a new process group, so that it can be ended together
// with everything it started. Returns the pid, or -errno when it could not be
// started.
pid_t rvk_spawn(const rvk_argv_t& argv, int out_fd, bool own_group);

// The run is ending: from now on rvk_spawn starts nothing (-ECANCELED), so
// that what is running can be ended for good.
void rvk_spawn_stop();

// When the run is ending on a termination signal, the caller goes no
// further: the thread waits there while the signal's thread removes what the
// run made and ends the process. A run that is not ending returns at once.
void rvk_end_if_stopping();

// Closes the read end of a task's output pipe and reaps the child; returns
// the raw wait status, or -1 when waiting failed.
int pclose_read(int fd, pid_t pid);

// Runs a program to its end with the collector's own standard streams.
// Returns 0, its exit code, the raw wait status when it did not exit normally,
// or -1 when it could not be started.
int rvk_cmd_exec(const rvk_argv_t& argv);

// The command as messages show it: the words joined by blanks.
std::string rvk_cmd_text(const rvk_argv_t& argv);

// Runs the command; on failure reports "Failed to exec command" and ends the
// process with the command's status.
void rvk_cmd_run_or_exit(const rvk_argv_t& argv);

// One step of a command list: "Processing : " before, the failure line after;
// returns the status of rvk_cmd_exec.
int rvk_cmd_step(const rvk_argv_t& argv);

// Runs the commands in order; the first failure ends the process with its
// status.
void rvk_cmd_list_run(const std::vector<rvk_argv_t>& cmds);

// One shell word that stands for s literally. With keep_patterns the
// characters * ? [ ] stay unquoted, so that a location path may still name
// several files by a pattern; nothing else in s can change the command.
std::string rvk_shell_word(std::string_view s, bool keep_patterns);

// The collector's live descendants. It is the child subreaper of what it
// starts, so a process that a task left behind, even one in a session of its
// own, is still found below it.
std::vector<pid_t> rvk_descendants();

// Ends every descendant with SIGKILL, again until none is left (bounded).
// reap: also collect the ended children (only while no worker waits for one).
void rvk_descendants_kill(bool reap);

}  // namespace sdk::rvk
