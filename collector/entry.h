// The collector's entry: single-instance lock, termination signals, command
// line and the clean-up of the destination directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "collector/trovek.h"

namespace sdk::rvk {

extern trovek_conf_t_ g_rvk_conf;
extern std::string g_rvk_lock_file;
extern int g_lock_fd;

// What the files kept in the destination may occupy together, and the free
// space that must remain on its file system.
extern uint64_t MAX_SPACE;
extern uint64_t MIN_SPACE;

struct direntry_t {
    std::string path;
    uint64_t size = 0;   // bytes
    int64_t ctime = 0;   // status-change time, ns since the epoch
};

// Takes the per-card lock; true when it could not be taken.
bool rvk_lock_acquire();
void rvk_lock_release();
// Makes the collector the subreaper of what it starts, ignores SIGPIPE and
// hands SIGQUIT, SIGINT, SIGTERM and SIGHUP to a thread of their own, which
// ends every descendant, removes the bundle being written and ends the
// process with 128 + the signal. Call before any other thread exists.
void rvk_signal_init();
// The half-written bundle that a termination removes; "" once there is none.
void rvk_partial_set(const std::string& path);
// The working directory this run made, which every way out of the run
// removes (rvk_workdir_remove, at exit and on a termination signal); "" when
// there is none, or when it is kept on purpose.
void rvk_workdir_set(const std::string& path);
// Removes the working directory set last, if any, and forgets it. Given
// without a trailing "/": should the name be a link by now, the link goes,
// not what it points to.
void rvk_workdir_remove();

// The out file's stem: the name of the working directory and of the bundle's
// top directory (the out file up to its first ".tar.gz").
std::string rvk_out_stem(const std::string& out_file);

// Fills g_rvk_conf and prepares the destination directory; ends the process
// on every error and after -h and -V.
void rvk_process_cmd_line_args(int argc, char** argv);

// Deletes the oldest of files (sorted newest first, each dropped from the
// list as it goes) until they take at most max_space and available is at
// least min_space; false when the list runs out first.
bool rvk_space_free(std::vector<direntry_t>& files, uint64_t available, uint64_t max_space, uint64_t min_space);

// A PCIe BDF: "dddd:bb:dd.f" in hexadecimal digits of either case.
bool rvk_bdf_valid(const std::string& bdf);

}  // namespace sdk::rvk
