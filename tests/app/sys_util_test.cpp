// The in-process stand-ins for shell lines: directory trees, file removal,
// sysfs writes, opening without following symlinks, running an argv.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "base/sys_util.h"
#include "sdk/include/sdk/deadline.h"

namespace {

const std::string kRoot = "/tmp/sys_util_test";

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool is_dir(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class SysUtil : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(system(("rm -rf " + kRoot + " && mkdir -p " + kRoot).c_str()), 0);
        std::ofstream(kRoot + "/file") << "keep";
    }
};

TEST_F(SysUtil, DirCreate) {
    struct {
        std::string dir;
        int32_t rc;
    } cases[] = {
        {kRoot + "/a/b/c", 0},
        {kRoot + "/a/b/c", 0},  // already there
        {kRoot + "/a/d/", 0},
        {kRoot + "//a///e", 0},
        {kRoot + "/file/x", ENOTDIR},
        {kRoot + "/file", EEXIST},  // a file in the way, as mkdir -p sees it
        {"", ENOENT},
    };
    for (const auto& c : cases) {
        std::string err = "before";
        EXPECT_EQ(dir_create(c.dir, &err), c.rc) << c.dir;
        if (c.rc == 0) {
            EXPECT_TRUE(is_dir(c.dir)) << c.dir;
            EXPECT_EQ(err, "before") << c.dir;
        } else {
            EXPECT_EQ(err, "Failed to create directory " + c.dir + ", err - " + strerror(c.rc) + "\n");
        }
    }
    EXPECT_EQ(dir_create(kRoot + "/file/y", nullptr), ENOTDIR);
    EXPECT_EQ(slurp(kRoot + "/file"), "keep");
}

TEST_F(SysUtil, FileRemoveAndSysfsWrite) {
    ASSERT_EQ(symlink((kRoot + "/file").c_str(), (kRoot + "/link").c_str()), 0);
    mkdir((kRoot + "/dir").c_str(), 0755);

    EXPECT_EQ(file_remove(kRoot + "/link"), 0);  // the link goes, not its target
    EXPECT_EQ(slurp(kRoot + "/file"), "keep");
    EXPECT_EQ(file_remove(kRoot + "/missing"), 0);
    EXPECT_EQ(file_remove(kRoot + "/dir"), EISDIR);

    EXPECT_EQ(sysfs_write(kRoot + "/file", "1"), 0);
    EXPECT_EQ(slurp(kRoot + "/file"), "1eep");  // one write, no truncation, as on sysfs
    EXPECT_EQ(sysfs_write(kRoot + "/missing", "1"), ENOENT);
    EXPECT_EQ(sysfs_write(kRoot + "/dir", "1"), EISDIR);
    EXPECT_EQ(file_remove(kRoot + "/file"), 0);
    EXPECT_EQ(access((kRoot + "/file").c_str(), F_OK), -1);
}

TEST_F(SysUtil, OpenNofollow) {
    ASSERT_EQ(symlink((kRoot + "/file").c_str(), (kRoot + "/link").c_str()), 0);
    errno = 0;
    EXPECT_EQ(open_nofollow(kRoot + "/link", O_WRONLY | O_CREAT), -1);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(slurp(kRoot + "/file"), "keep");

    int fd = open_nofollow(kRoot + "/new", O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
    close(fd);
}

// Root's files in directories others may reach: only a regular file of one
// name, never through a link, never waiting on a FIFO.
TEST_F(SysUtil, RootFileOpen) {
    ASSERT_EQ(symlink((kRoot + "/file").c_str(), (kRoot + "/link").c_str()), 0);
    ASSERT_EQ(symlink((kRoot + "/absent").c_str(), (kRoot + "/dangling").c_str()), 0);
    ASSERT_EQ(mkfifo((kRoot + "/fifo").c_str(), 0666), 0);
    ASSERT_EQ(link((kRoot + "/file").c_str(), (kRoot + "/hard").c_str()), 0);
    mkdir((kRoot + "/dir").c_str(), 0755);
    struct {
        const char* name;
        int flags;
        const char* why;  // null: opened
    } cases[] = {
        {"link", O_WRONLY | O_APPEND | O_CREAT, "Too many levels of symbolic links"},
        {"dangling", O_WRONLY | O_CREAT | O_TRUNC, "Too many levels of symbolic links"},
        {"fifo", O_RDONLY, "not a regular file"},  // a reader would block until a writer came
        {"fifo", O_WRONLY | O_CREAT, "No such device or address"},
        {"hard", O_WRONLY | O_CREAT | O_TRUNC, "a file of more than one name"},
        {"dir", O_RDONLY, "not a regular file"},
        {"new", O_WRONLY | O_CREAT | O_TRUNC, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        int fd = root_file_open(kRoot + "/" + c.name, c.flags, 0644, &why);
        if (!c.why) {
            ASSERT_GE(fd, 0) << why;
            EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
            EXPECT_FALSE(fcntl(fd, F_GETFL) & O_NONBLOCK);
            close(fd);
            continue;
        }
        EXPECT_EQ(fd, -1);
        EXPECT_EQ(why, c.why);
    }
    EXPECT_EQ(slurp(kRoot + "/file"), "keep");  // neither link nor second name truncated it
    EXPECT_EQ(access((kRoot + "/absent").c_str(), F_OK), -1);

    // A plain file is truncated only once it is known to be one.
    std::ofstream(kRoot + "/plain") << "old text";
    int fd = root_file_open(kRoot + "/plain", O_WRONLY | O_TRUNC, 0644, nullptr);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(slurp(kRoot + "/plain"), "");
}

TEST_F(SysUtil, RootDirOk) {
    struct {
        const char* name;
        mode_t mode;
        uid_t uid;
        gid_t gid;
        const char* why;  // null: fit
    } cases[] = {
        {"own", 0755, 0, 0, nullptr},
        {"root_group_writable", 0775, 0, 0, nullptr},
        {"sticky_world", 01777, 0, 0, "not owned by root or writable by others"},
        {"group_writable", 0775, 0, 1000, "not owned by root or writable by others"},
        {"other_owner", 0755, 1000, 0, "not owned by root or writable by others"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = kRoot + "/" + c.name;
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
        ASSERT_EQ(chown(dir.c_str(), c.uid, c.gid), 0);
        ASSERT_EQ(chmod(dir.c_str(), c.mode), 0);
        std::string why;
        EXPECT_EQ(root_dir_ok(dir + "/", &why), c.why == nullptr);
        EXPECT_EQ(why, c.why ? c.why : "");
    }
    std::string why;
    EXPECT_FALSE(root_dir_ok(kRoot + "/file", &why));
    EXPECT_EQ(why, "not a directory");
    EXPECT_FALSE(root_dir_ok(kRoot + "/missing/", &why));
    EXPECT_EQ(why, "No such file or directory");
}

TEST_F(SysUtil, RunArgv) {
    struct {
        std::vector<std::string> argv;
        bool out_wanted;
        int status;
        std::string out;
    } cases[] = {
        // arguments reach the program as they are: no shell sees them
        {{"printf", "%s|", "a b;c", "$(id)", "`id`"}, true, 0, "a b;c|$(id)|`id`|"},
        {{"sh", "-c", "exit 4"}, true, 4, ""},
        {{"sh", "-c", "kill -9 $$"}, true, 128 + 9, ""},
        {{"head", "-c", "100000", "/dev/zero"}, true, 0, std::string(100000, '\0')},
        {{"true"}, false, 0, ""},
        {{"/nonexistent/program"}, true, -1, ""},
        {{}, true, -1, ""},
    };
    for (const auto& c : cases) {
        run_result_s r = run_argv(c.argv, c.out_wanted);
        std::string name = c.argv.empty() ? "(empty)" : c.argv[0];
        EXPECT_EQ(r.status, c.status) << name;
        EXPECT_EQ(r.out, c.out) << name;
    }
}

TEST_F(SysUtil, RunPipeline) {
    using stages_t = std::vector<std::vector<std::string>>;
    struct {
        stages_t stages;
        int status;
        std::string out;
    } cases[] = {
        {{{"printf", "b\na;x\n"}, {"sort"}}, 0, "a;x\nb\n"},
        {{{"head", "-c", "300000", "/dev/zero"}, {"wc", "-c"}}, 0, "300000\n"},
        {{{"printf", "x"}, {"tr", "x", "y"}, {"tr", "y", "z"}}, 0, "z"},
        // every stage counts, not only the last one (as a shell's pipe would)
        {{{"sh", "-c", "echo partial; exit 3"}, {"cat"}}, 3, "partial\n"},
        {{{"printf", "x"}, {"sh", "-c", "cat; exit 5"}}, 5, "x"},
        {{{"/nonexistent/program"}, {"cat"}}, -1, ""},
        {{{"yes"}, {"/nonexistent/program"}}, -1, ""},  // the writer ends too
        {{{"printf", "x"}, {}}, -1, ""},
    };
    for (const auto& c : cases) {
        run_result_s r = run_pipeline(c.stages);
        EXPECT_EQ(r.status, c.status) << c.stages[0][0];
        EXPECT_EQ(r.out, c.out) << c.stages[0][0];
    }
    EXPECT_EQ(run_pipeline({}).status, -1);
}

TEST_F(SysUtil, RunArgvPieces) {
    struct {
        std::vector<std::string> argv;
        int32_t status;
        std::vector<std::string> pieces;
    } cases[] = {
        // as fgets() with room for 4 bytes cuts it
        {{"printf", "abc\ndefghij\nk"}, 0, {"abc\n", "defg", "hij\n", "k"}},
        {{"printf", "\n\n"}, 0, {"\n", "\n"}},
        {{"cat"}, 0, {}},  // standard input is /dev/null, never the caller's
        {{"sh", "-c", "printf 'x\r'; exit 3"}, 3, {"x\r"}},
        {{"/nonexistent/program"}, RUN_NOT_STARTED, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        EXPECT_EQ(run_argv_pieces(c.argv, 4, [&](std::string_view p) { got.emplace_back(p); }), c.status)
            << c.argv[0];
        EXPECT_EQ(got, c.pieces) << c.argv[0];
    }
}

// A program that does not end is killed, with what it started, at the
// thread's deadline or once the stop flag is set.
TEST_F(SysUtil, RunArgvPiecesEndsByTheDeadline) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> got;
    {
        sdk::deadline_scope scope(start + std::chrono::milliseconds(300));
        EXPECT_EQ(run_argv_pieces({"sh", "-c", "echo x; (sleep 1; touch " + kRoot + "/late) & wait"}, 63,
                                  [&](std::string_view p) { got.emplace_back(p); }),
                  RUN_STOPPED);
    }
    EXPECT_EQ(got, std::vector<std::string>{"x\n"});
    std::atomic<bool> stop{false};
    std::thread stopper([&] {
        usleep(200000);
        stop = true;
    });
    EXPECT_EQ(run_argv_pieces({"sleep", "30"}, 63, [](std::string_view) {}, &stop), RUN_STOPPED);
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // What the first program started went with it.
    usleep(1500000);
    EXPECT_NE(access((kRoot + "/late").c_str(), F_OK), 0);
}

// A program that closed its output before it ends is still waited for: its
// status once it ends, or stopped by the deadline or the stop flag.
TEST_F(SysUtil, RunArgvPiecesWaitsForAProgramThatClosedItsOutput) {
    auto none = [](std::string_view) {};
    EXPECT_EQ(run_argv_pieces({"sh", "-c", "exec >&-; sleep 0.2; exit 5"}, 63, none), 5);
    {
        sdk::deadline_scope scope(std::chrono::steady_clock::now() + std::chrono::milliseconds(300));
        EXPECT_EQ(run_argv_pieces({"sh", "-c", "exec >&-; exec sleep 30"}, 63, none), RUN_STOPPED);
    }
    std::atomic<bool> stop{false};
    std::thread stopper([&] {
        usleep(200000);
        stop = true;
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run_argv_pieces({"sh", "-c", "exec >&-; exec sleep 30"}, 63, none, &stop), RUN_STOPPED);
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// The options: a signal's raw wait status (or any end's), extra environment in place of the
// caller's variable of that name, both output streams into a descriptor.
TEST_F(SysUtil, RunArgvPiecesOptions) {
    std::vector<std::string> got;
    auto collect = [&](std::string_view p) { got.emplace_back(p); };
    EXPECT_EQ(run_argv_pieces({"sh", "-c", "kill -TERM $$"}, 63, collect), 128 + SIGTERM);
    EXPECT_EQ(run_argv_pieces({"sh", "-c", "kill -TERM $$"}, 63, collect, nullptr, {.raw_status = true}), SIGTERM);
    EXPECT_EQ(run_argv_pieces({"sh", "-c", "exit 3"}, 63, collect, nullptr, {.raw_status = true}), 3);
    // The whole wait status, which alone tells an exit code from a signal of
    // the same number.
    EXPECT_EQ(run_argv_pieces({"sh", "-c", "exit 3"}, 63, collect, nullptr, {.wait_status = true}), 3 << 8);
    EXPECT_EQ(run_argv_pieces({"sh", "-c", "exit 9"}, 63, collect, nullptr, {.wait_status = true}), 9 << 8);
    EXPECT_EQ(run_argv_pieces({"sh", "-c", "kill -KILL $$"}, 63, collect, nullptr, {.wait_status = true}), SIGKILL);

    setenv("SYS_UTIL_A", "caller", 1);
    setenv("SYS_UTIL_AB", "kept", 1);
    got.clear();
    EXPECT_EQ(run_argv_pieces({"sh", "-c", "echo $SYS_UTIL_A $SYS_UTIL_AB $SYS_UTIL_C"}, 63, collect, nullptr,
                              {.env = {"SYS_UTIL_A=mine", "SYS_UTIL_C=new"}}),
              0);
    EXPECT_EQ(got, std::vector<std::string>{"mine kept new\n"});
    unsetenv("SYS_UTIL_A");
    unsetenv("SYS_UTIL_AB");

    const std::string path = kRoot + "/both.txt";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    got.clear();
    EXPECT_EQ(run_argv_pieces({"sh", "-c", "echo out; echo err >&2; exit 4"}, 63, collect, nullptr, {.out_fd = fd}), 4);
    close(fd);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(slurp(path), "out\nerr\n");
}

TEST_F(SysUtil, RunArgvQuiet) {
    EXPECT_EQ(run_argv_quiet({"sh", "-c", "echo out; echo err >&2; exit 2"}), 2);
    EXPECT_EQ(run_argv_quiet({"true"}), 0);
    EXPECT_EQ(run_argv_quiet({"/nonexistent/program"}), -1);
}

TEST_F(SysUtil, RunArgvNeverReportsAnUnknownEndAsSuccess) {
    // With SIGCHLD ignored the kernel reaps the child itself and its exit
    // code is lost: that must not read as 0.
    struct sigaction ign {}, old {};
    ign.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGCHLD, &ign, &old), 0);
    run_result_s r = run_argv({"false"});
    sigaction(SIGCHLD, &old, nullptr);
    EXPECT_EQ(r.status, -1);
}

// A program started while the caller holds signals (a command writing
// cards' flash) starts with none blocked, with and without a group of its own.
TEST_F(SysUtil, ProgramsStartWithNoSignalBlocked) {
    sigset_t held, saved;
    sigemptyset(&held);
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) sigaddset(&held, sig);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &held, &saved), 0);
    const run_result_s r = run_argv({"grep", "^SigBlk", "/proc/self/status"});
    std::string own;
    const int rc = run_argv_pieces({"grep", "^SigBlk", "/proc/self/status"}, 255,
                                   [&own](std::string_view piece) { own.append(piece); });
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "SigBlk:\t0000000000000000\n");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(own, "SigBlk:\t0000000000000000\n");
}

// A write cut short (here by a signal while a slow reader drains a socket)
// goes on from where it stopped, across the buffers, with nothing lost or
// doubled.
TEST_F(SysUtil, WritevAllGoesOnAfterShortWrites) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    int small = 4096;
    setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
    std::string head = "head\n", body(1 << 20, '\0'), tail = "\n";
    for (size_t i = 0; i < body.size(); i++) body[i] = static_cast<char>('a' + i * 7 % 26);

    sigset_t alrm, old;
    sigemptyset(&alrm);
    sigaddset(&alrm, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &alrm, &old);  // the reader never takes it
    std::string got;
    std::thread reader([&] {
        char buf[4096];
        for (ssize_t n; (n = read(sv[1], buf, sizeof(buf))) != 0;) {
            if (n > 0) got.append(buf, static_cast<size_t>(n));
            usleep(20);
        }
    });
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    static volatile sig_atomic_t ticks = 0;
    struct sigaction tick {}, old_tick {};
    tick.sa_handler = [](int) { ticks = ticks + 1; };  // no SA_RESTART: the write returns early
    sigaction(SIGALRM, &tick, &old_tick);
    itimerval every{{0, 300}, {0, 300}}, stop{};
    setitimer(ITIMER_REAL, &every, nullptr);

    iovec iov[3] = {{head.data(), head.size()}, {body.data(), body.size()}, {tail.data(), tail.size()}};
    const int32_t rc = fd_writev_all(sv[0], iov, 3);
    setitimer(ITIMER_REAL, &stop, nullptr);
    sigaction(SIGALRM, &old_tick, nullptr);
    close(sv[0]);
    reader.join();
    close(sv[1]);
    EXPECT_EQ(rc, 0);
    EXPECT_GT(ticks, 0);
    EXPECT_TRUE(got == head + body + tail) << got.size() << " bytes arrived";
    EXPECT_EQ(fd_write_all(-1, "x", 1), EBADF);
}

}  // namespace

namespace {

// The length of the first line of a program's answer: one line per request.
size_t one_line(std::string_view text) {
    const size_t nl = text.find('\n');
    return nl == std::string_view::npos ? 0 : nl + 1;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// A program's path is searched once for the process: the answer holds after
// PATH changes; a name with a slash, one not found and one that is no
// executable file come back as they are.
TEST_F(SysUtil, ProgramPath) {
    const std::string dir = kRoot + "/bin";
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    std::ofstream(dir + "/sys_util_tool") << "#!/bin/sh\necho tool\n";
    std::ofstream(dir + "/sys_util_plain") << "not a program\n";
    ASSERT_EQ(chmod((dir + "/sys_util_tool").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir + "/sys_util_dir").c_str(), 0755), 0);
    const std::string saved = getenv("PATH");
    setenv("PATH", (kRoot + "/none::" + dir + ":" + saved).c_str(), 1);
    EXPECT_EQ(program_path("sys_util_tool"), dir + "/sys_util_tool");
    EXPECT_EQ(program_path("sys_util_plain"), "sys_util_plain");
    EXPECT_EQ(program_path("sys_util_dir"), "sys_util_dir");
    EXPECT_EQ(program_path("sys_util_absent"), "sys_util_absent");
    EXPECT_EQ(program_path("bin/sys_util_tool"), "bin/sys_util_tool");
    EXPECT_EQ(program_path(""), "");
    setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(program_path("sys_util_tool"), dir + "/sys_util_tool");
    EXPECT_EQ(run_argv({program_path("sys_util_tool")}).out, "tool\n");
}

// Programs run side by side: each one's output and end apart, none held up
// by another's full pipe, and one started once another has ended.
TEST_F(SysUtil, RunSet) {
    const auto start = std::chrono::steady_clock::now();
    run_set_s set;
    const size_t big = set.start({"head", "-c", "300000", "/dev/zero"});
    const size_t slow[] = {set.start({"sh", "-c", "sleep 1; echo one; exit 3"}),
                           set.start({"sh", "-c", "sleep 1; echo two; kill -9 $$"}),
                           set.start({"sh", "-c", "sleep 1; echo three >&2; echo four"}, {.err_null = true})};
    const size_t quiet = set.start({"echo", "unseen"}, {.out_null = true});
    const size_t missing = set.start({"/nonexistent/program"});
    const size_t big2 = set.start({"head", "-c", "200000", "/dev/zero"});
    EXPECT_EQ(set.wait(big).status, 0);
    EXPECT_EQ(set.result(big).out, std::string(300000, '\0'));
    const size_t after = set.start({"printf", "after"});
    set.wait_all();
    EXPECT_LT(seconds_since(start), 2.5) << "one after another";
    const std::pair<int, std::string> want[] = {{3, "one\n"}, {128 + SIGKILL, "two\n"}, {0, "four\n"}};
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(set.result(slow[i]).status, want[i].first) << i;
        EXPECT_EQ(set.result(slow[i]).out, want[i].second) << i;
    }
    EXPECT_EQ(set.result(quiet).status, 0);
    EXPECT_EQ(set.result(quiet).out, "");
    EXPECT_EQ(set.result(missing).status, RUN_NOT_STARTED);
    EXPECT_EQ(set.result(missing).start_errno, ENOENT);
    EXPECT_EQ(set.result(big2).out.size(), 200000u);
    EXPECT_EQ(set.result(after).out, "after");
}

// What has not ended by the thread's deadline is killed: a program that runs
// on, and one that ended while what it started holds its output open.
TEST_F(SysUtil, RunSetEndsByTheDeadline) {
    const auto start = std::chrono::steady_clock::now();
    sdk::deadline_scope scope(start + std::chrono::milliseconds(500));
    run_set_s set;
    const size_t quick = set.start({"echo", "x"});
    const size_t stuck = set.start({"sleep", "30"});
    const size_t held = set.start({"sh", "-c", "sleep 3 & echo started"});
    set.wait_all();
    EXPECT_LT(seconds_since(start), 5.0);
    EXPECT_EQ(set.result(quick).status, 0);
    EXPECT_EQ(set.result(quick).out, "x\n");
    EXPECT_EQ(set.result(stuck).status, RUN_STOPPED);
    EXPECT_EQ(set.result(held).status, RUN_STOPPED);
    EXPECT_EQ(set.result(held).out, "started\n");
    // Started after the deadline: stopped at once.
    EXPECT_EQ(set.wait(set.start({"sleep", "30"})).status, RUN_STOPPED);
    EXPECT_LT(seconds_since(start), 5.0);
}

// A program kept running answers request after request, each read back
// whole even where it outgrows the pipes both ways.
TEST_F(SysUtil, RunCoprocExchanges) {
    run_coproc_s cat({"cat"});
    std::string answer;
    for (const std::string& request : {std::string("one\n"), std::string(300000, 'x') + "\n", std::string("three\n")}) {
        EXPECT_TRUE(cat.exchange(request, one_line, answer, 10000));
        EXPECT_TRUE(answer == request) << answer.size() << " bytes";
    }
    // Forked, the copy of the process starts a program of its own.
    const pid_t child = fork();
    if (child == 0) {
        std::string got;
        _exit(cat.exchange("child\n", one_line, got, 10000) && got == "child\n" ? 0 : 1);
    }
    int st = 0;
    ASSERT_EQ(waitpid(child, &st, 0), child);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    EXPECT_TRUE(cat.exchange("parent\n", one_line, answer, 10000));
    EXPECT_EQ(answer, "parent\n");
}

// An exchange fails when the program says more than one answer, goes away
// (the caller is not ended by SIGPIPE), stays silent, or cannot start; the
// next one has a fresh program.
TEST_F(SysUtil, RunCoprocFailures) {
    std::string answer;
    run_coproc_s twice({"sh", "-c", "while read -r l; do printf '%s\\nextra\\n' \"$l\"; done"});
    EXPECT_FALSE(twice.exchange("a\n", one_line, answer, 10000));
    EXPECT_FALSE(twice.exchange("b\n", one_line, answer, 10000));

    run_coproc_s gone({"true"});
    EXPECT_FALSE(gone.exchange(std::string(1 << 20, 'x') + "\n", one_line, answer, 10000));

    run_coproc_s silent({"sleep", "30"});
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(silent.exchange("x\n", one_line, answer, 300));
    EXPECT_LT(seconds_since(start), 5.0);
    start = std::chrono::steady_clock::now();
    {
        sdk::deadline_scope scope(start + std::chrono::milliseconds(300));
        EXPECT_FALSE(silent.exchange("x\n", one_line, answer, 30000));
    }
    EXPECT_LT(seconds_since(start), 5.0);

    run_coproc_s none({"/nonexistent/program"});
    EXPECT_FALSE(none.start());
    EXPECT_FALSE(none.exchange("x\n", one_line, answer, 1000));

    // A program that said more after an answer already taken is replaced.
    run_coproc_s late({"sh", "-c", "read -r l; echo \"$l\"; sleep 0.2; echo late; exec cat"});
    EXPECT_TRUE(late.exchange("first\n", one_line, answer, 10000));
    EXPECT_EQ(answer, "first\n");
    usleep(600000);
    EXPECT_TRUE(late.exchange("second\n", one_line, answer, 10000));
    EXPECT_EQ(answer, "second\n");
}
