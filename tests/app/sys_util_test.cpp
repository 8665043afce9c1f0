// The in-process stand-ins for shell lines: directory trees, file removal,
// sysfs writes, opening without following symlinks, running an argv.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "app/sys_util.h"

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

}  // namespace
