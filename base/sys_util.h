// In-process replacements for the shell lines that would otherwise carry
// outside text: directory trees, file removal, sysfs attribute writes and
// running a program with an argument vector.
#pragma once

#include <sys/uio.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Creates a directory and its parents (mkdir -p). 0, or errno with *err set
// to "Failed to create directory <dir>, err - <system text>\n".
int32_t dir_create(const std::string& dir, std::string* err);

// Removes a file; a file that is not there counts as removed. 0 or errno.
int32_t file_remove(const std::string& path);

// Removes everything inside the directory open at fd (rm -rf dir/*, dot files
// too) and keeps the directory; the call takes fd over (closes it). A symlink
// inside is removed, never followed. 0, or the first errno met (the removal
// goes on past it).
int32_t dir_empty_fd(int fd);
// Writes value to a sysfs attribute in one write. 0 or errno.
int32_t sysfs_write(const std::string& path, const std::string& value);

// Writes all of data to fd, going on after short writes. 0, or errno (EIO
// for a write that wrote nothing).
int32_t fd_write_all(int fd, const void* data, size_t len);
// The same for the buffers of iov in turn, in one write where the file takes
// them whole (a log under its heading, without copying the two into one);
// iov is used up.
int32_t fd_writev_all(int fd, struct iovec* iov, int iovcnt);

// The whole pages within [p, p + size) made present and writable in one
// system call, where each would otherwise cost a fault at its first touch
// (several times dearer, most of all under a hypervisor). Pages already there
// cost it next to nothing; a range of less than two whole pages is left to
// its fault, and a kernel without the call faults them in as before.
void pages_populate_write(void* p, size_t size);

// Opens (creating with mode when asked) without following a symlink in the
// last component. The descriptor, or -1 with errno.
int open_nofollow(const std::string& path, int flags, unsigned mode = 0600);

// Whether path names a regular file root can open for reading, looked at
// without waiting on a FIFO or opening a device (links followed, as the
// caller named them): an image is handed to a tool only then, since a tool
// reading a FIFO would wait for a writer for ever.
bool file_regular_readable(const std::string& path);

// A file root keeps where others may plant names (the operational and
// configuration directories): opened by open_nofollow without waiting on a
// FIFO, and kept only when it is a regular file of one name, so that neither
// a link nor a FIFO nor a device makes root write or wait elsewhere. O_TRUNC
// truncates only after those checks. The descriptor (blocking again), or -1
// with errno set and *why (may be null) saying what is wrong.
int root_file_open(const std::string& path, int flags, unsigned mode, std::string* why);
// The same for name in the directory open at dir_fd (AT_FDCWD: a path).
int root_file_openat(int dir_fd, const char* name, int flags, unsigned mode, std::string* why);

// true when dir may hold root's files: a directory owned by the effective
// user that no one else can write (no write bit for others, none for a group
// other than root's: root_dir_unfit, base/root_dir.h). Else false with *why
// saying what is wrong.
bool root_dir_ok(const std::string& dir, std::string* why);

struct run_result_s {
    int status = -1;  // exit code, or 128 + signal; -1 when the program could not start
                      // or its end could not be observed
    std::string out;  // standard output
    int start_errno = 0;  // why it could not start (run_set_s), else 0
};

// The file the PATH search finds for a program, searched once per name for
// the process: a program started again and again costs one search, not a
// failed exec in each directory before its own at every start. A name holding
// '/' is its own path; a name the search does not find comes back as it is,
// so that starting it fails as it would have.
std::string program_path(const std::string& name);

// Runs argv[0] (searched on PATH) with the arguments as they are, no shell;
// standard error stays the caller's. Collects standard output when out_wanted.
run_result_s run_argv(const std::vector<std::string>& argv, bool out_wanted = true);

// Runs argv as run_argv does with standard input, output and error on
// /dev/null, for a program whose exit code is the answer (is this a tar
// archive?). Its exit code, as run_result_s::status.
int32_t run_argv_quiet(const std::vector<std::string>& argv);

// Runs the stages as one pipeline, each stage as run_argv runs a program, the
// standard output of each feeding the standard input of the next; the last
// one's output is collected when out_wanted. Every stage's end counts: status
// is 0 only when all of them exited 0, else that of the first stage that did
// not (so `tar ... | sha512sum` fails when tar does).
run_result_s run_pipeline(const std::vector<std::vector<std::string>>& stages, bool out_wanted = true);

// The same with the last stage's standard output going to out_fd, which the
// caller keeps open, instead of being collected: an archive member goes
// straight into a file. pass_fd (not -1): a descriptor of the caller's the
// last stage also gets, under the same number, for a program that takes a
// file by name ("/proc/self/fd/<pass_fd>") but must write into the file the
// caller opened.
run_result_s run_pipeline_to_fd(const std::vector<std::vector<std::string>>& stages, int out_fd, int pass_fd = -1);

// How run_argv_pieces runs its program, beyond the usual.
struct run_opts_s {
    // A program a signal ended gives its raw wait status (what a caller that
    // reports it as the shell's pclose() would must show), not 128 + signal.
    bool raw_status = false;
    // The raw wait status however the program ended (exit code c gives
    // c << 8), as pclose() returns it: for a caller that must tell an exit
    // from a signal as the shell's callers do. Takes precedence over
    // raw_status.
    bool wait_status = false;
    // "NAME=value" entries added to the environment, each in place of the
    // caller's variable of that name.
    std::vector<std::string> env = {};
    // Not -1: standard output and error both go into this descriptor, which
    // the caller keeps open, and nothing is handed to piece.
    int out_fd = -1;
    // Not -1: the program starts in the directory open at this descriptor
    // (a directory the caller holds, not one a path names when it starts).
    int dir_fd = -1;
};

// Runs argv[0] (searched on PATH) with the arguments as they are, no shell,
// standard input /dev/null, and hands its standard output to piece as it
// comes, cut as fgets() with room for piece_max bytes cuts it: a line with its
// newline, or piece_max bytes of a longer one; the rest at the end. The wait
// ends by the thread's deadline (sdk/deadline.h) or once stop (may be null)
// is set: the program and what it started in its process group are then
// killed. Its exit code (128 + signal when a signal ended it), or one of:
constexpr int32_t RUN_NOT_STARTED = -1;  // errno says why
constexpr int32_t RUN_STOPPED = -2;      // killed at the deadline or by stop; or its end was not seen
int32_t run_argv_pieces(const std::vector<std::string>& argv, size_t piece_max,
                        const std::function<void(std::string_view)>& piece, const std::atomic<bool>* stop = nullptr,
                        const run_opts_s& opts = {});

// How a program of a run_set_s or a run_coproc_s runs.
struct run_child_opts_s {
    bool out_null = false;  // standard output to /dev/null, not collected (run_set_s)
    bool err_null = false;  // standard error to /dev/null, else the caller's
};

// Several programs at once, each from its argument vector (argv[0] searched
// on PATH, no shell, standard input the caller's as a shell's child has it),
// their outputs collected side by side so that none waits on a full pipe,
// and every wait ended by the thread's deadline (sdk/deadline.h): what still
// runs then is killed. A program may start once another has ended (a tool run
// only when a look-up found it) while the others go on. What still runs when
// the set goes is killed and reaped.
//
//   run_set_s set;
//   const size_t mod = set.start({"modinfo", "-F", "version", "lumiq"}, {.err_null = true});
//   const size_t which = set.start({"which", "zelkar"}, {.out_null = true, .err_null = true});
//   if (set.wait(which).status == 0) set.start({"zelkar", "--version"});
//   set.wait_all();
//   use(set.result(mod).out);
//
// A result's status: the exit code, 128 + the signal that ended it,
// RUN_NOT_STARTED (start_errno says why) or RUN_STOPPED (killed at the
// deadline or by the thread's stop flag; its output is what came before).
class run_set_s {
  public:
    run_set_s() = default;
    ~run_set_s();
    run_set_s(const run_set_s&) = delete;
    run_set_s& operator=(const run_set_s&) = delete;

    // Starts the program; its index, for wait and result.
    size_t start(const std::vector<std::string>& argv, const run_child_opts_s& opts = {});
    // Waits until program i has ended and its output is closed.
    const run_result_s& wait(size_t i);
    void wait_all();
    const run_result_s& result(size_t i) const;

  private:
    struct child_s {
        int pid = -1;
        int out_fd = -1;
        int pidfd = -1;
        bool reaped = false;
        bool done = false;
        run_result_s r;
    };
    // One round of waiting: what is ready is read and reaped. false once the
    // deadline has passed (everything is then stopped).
    bool step();
    void stop_all();
    std::vector<child_s> children_;
};

// A program kept running to answer many requests, one at a time: each is
// written to its standard input, and its answer read from its standard
// output until whole. Its standard input is a socket, so that a program that
// went away fails the write (EPIPE) instead of ending the caller by SIGPIPE.
// Not for several threads at once: the caller holds a lock around it. When it
// goes, its input is closed and it is reaped (killed if it does not end at
// once).
class run_coproc_s {
  public:
    run_coproc_s(std::vector<std::string> argv, const run_child_opts_s& opts = {});
    ~run_coproc_s();
    run_coproc_s(const run_coproc_s&) = delete;
    run_coproc_s& operator=(const run_coproc_s&) = delete;

    // Starts the program unless it runs: false when it cannot start.
    bool start();
    // The request to the program, then its answer into answer: whole(text)
    // gives the length of the whole answer at the start of text, 0 while it
    // is not all there. false when the program cannot start, goes away, says
    // more than one answer, or has not answered within_ms or by the thread's
    // deadline: it is then stopped (start() starts it again). A program that
    // said more after an answer is replaced before the next request.
    bool exchange(std::string_view request, const std::function<size_t(std::string_view)>& whole, std::string& answer,
                  int within_ms);
    // Ends the program: its input and output closed, a short wait for it to
    // end, then killed.
    void stop() { end(k_grace_ms); }
    // Ends the program without waiting for it: killed at once.
    void end_now() { end(0); }

  private:
    static constexpr int k_grace_ms = 500;
    void end(int grace_ms);

    std::vector<std::string> argv_;
    run_child_opts_s opts_;
    int pid_ = -1;
    int owner_ = -1;   // the process that started it (a forked copy of this one starts its own)
    int in_fd_ = -1;   // our end of its standard input
    int out_fd_ = -1;  // its standard output
};
