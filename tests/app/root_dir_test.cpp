// Directories root writes in where others may plant names (base/root_dir.h):
// what is refused at the top and at every name below it, and what is made,
// written and removed only through the held handle. Each case keeps a
// victim directory beside the tree and lists it before and after: nothing
// may appear in it, change or go.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "base/root_dir.h"
#include "tests/support/planted.h"

namespace {

namespace fs = std::filesystem;
using namespace testsupport;  // plant_e, tree_listing

const std::string kRoot = "/tmp/root_dir_test";
const std::string kVictim = kRoot + "/victim";

void sh(const std::string& line) { ASSERT_EQ(system(line.c_str()), 0) << line; }

class RootDir : public ::testing::Test {
  protected:
    void SetUp() override {
        sh("rm -rf " + kRoot + " && mkdir -p " + kVictim + " && chmod 755 " + kRoot + " " + kVictim);
        std::ofstream(kVictim + "/keep") << "victim";
        before_ = tree_listing(kVictim);
    }
    void TearDown() override { EXPECT_EQ(tree_listing(kVictim), before_); }

    std::set<std::string> before_;
};

void plant(const std::string& path, plant_e how) { testsupport::plant(path, how, kVictim); }

const char* k_link = "a symbolic link";
const char* k_unfit = "not owned by root or writable by others";

struct plant_case_s {
    const char* name;
    plant_e how;
    const char* refusal;  // "ERROR - Directory <path> is <refusal>, refused"; null: another failure or none
    bool made;            // ROOT_DIR_MAKE leaves a usable directory
};

const plant_case_s k_plants[] = {
    {"nothing there", PLANT_NONE, nullptr, true},
    {"link to the victim", PLANT_LINK, k_link, false},
    {"FIFO", PLANT_FIFO, nullptr, false},
    {"regular file", PLANT_FILE, nullptr, false},
    {"another user's directory", PLANT_FOREIGN, k_unfit, false},
    {"mode 0777", PLANT_WORLD, k_unfit, false},
    {"writable by a group not root's", PLANT_GROUP, k_unfit, false},
    {"sticky and world-writable", PLANT_STICKY, k_unfit, false},
};

// One file written through the handle, to show it lands in the tree.
void write_through(const root_dir_s& dir) {
    std::string why;
    const int fd = dir.file_create("made", 0644, &why);
    ASSERT_GE(fd, 0) << why;
    ASSERT_EQ(write(fd, "data", 4), 4);
    close(fd);
}

// The same planted names at the top (the operational directory itself) and
// at each name below it: a refusal names the path in one line, and nothing
// is made or written through what was planted.
TEST_F(RootDir, PlantedNamesAtEveryLevel) {
    for (const auto& c : k_plants) {
        for (int level = 0; level < 3; level++) {
            SCOPED_TRACE(std::string(c.name) + " at level " + std::to_string(level));
            sh("rm -rf " + kRoot + "/oper");
            const std::string oper = kRoot + "/oper";
            const std::string path = level == 0 ? oper : level == 1 ? oper + "/fwupgrade" : oper + "/fwupgrade/bdf";
            if (level > 0) {
                ASSERT_EQ(mkdir(oper.c_str(), 0755), 0);
            }
            if (level > 1) {
                ASSERT_EQ(mkdir((oper + "/fwupgrade").c_str(), 0755), 0);
            }
            plant(path, c.how);

            std::string why;
            errno = 0;
            const root_dir_s dir = root_dir_open(oper + "/", "fwupgrade/bdf", ROOT_DIR_MAKE, &why);
            // The top is shown as given; the names below it joined by "/".
            const std::string shown =
                level == 0 ? oper + "/" : level == 1 ? oper + "//fwupgrade" : oper + "//fwupgrade/bdf";
            EXPECT_EQ(bool(dir), c.made);
            if (c.made) {
                EXPECT_EQ(dir.path(), oper + "//fwupgrade/bdf");
                write_through(dir);
                EXPECT_TRUE(fs::exists(oper + "/fwupgrade/bdf/made"));
                struct stat st;
                ASSERT_EQ(stat(path.c_str(), &st), 0);
                EXPECT_EQ(st.st_mode & 022, 0u);  // root's alone, whatever the mask
            } else if (c.refusal) {
                EXPECT_EQ(why, "ERROR - Directory " + shown + " is " + c.refusal + ", refused\n");
            } else {
                // As mkdir -p reports a name taken by something else.
                EXPECT_EQ(why, "Failed to create directory " + shown + ", err - File exists\n");
                EXPECT_EQ(errno, EEXIST);
            }
            // Looking for it makes nothing either.
            EXPECT_EQ(bool(root_dir_open(oper, "fwupgrade/bdf", ROOT_DIR_FIND, nullptr)), c.made);
        }
    }
}

TEST_F(RootDir, FindMakesNothing) {
    std::string why;
    errno = 0;
    EXPECT_FALSE(root_dir_open(kRoot + "/oper", "a", ROOT_DIR_FIND, &why));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(why, "Failed to open directory " + kRoot + "/oper, err - No such file or directory\n");
    EXPECT_FALSE(fs::exists(kRoot + "/oper"));

    // Missing parents of the top are made as mkdir -p makes them; the names
    // below are entered one by one, never climbed out of.
    EXPECT_TRUE(root_dir_open(kRoot + "/p/q/oper", "", ROOT_DIR_MAKE, &why)) << why;
    const root_dir_s oper = root_dir_open(kRoot + "/p/q/oper", "", ROOT_DIR_FIND, &why);
    ASSERT_TRUE(oper) << why;
    for (const char* rel : {"..", "a/../b", ".", "../victim"}) {
        SCOPED_TRACE(rel);
        EXPECT_FALSE(oper.sub(rel, ROOT_DIR_MAKE, &why));
        EXPECT_EQ(errno, EINVAL);
    }
    EXPECT_FALSE(fs::exists(kRoot + "/p/q/oper/a"));
    EXPECT_TRUE(oper.sub("//a//b/", ROOT_DIR_MAKE, &why)) << why;
    EXPECT_TRUE(fs::is_directory(kRoot + "/p/q/oper/a/b"));
}

// A sticky directory of root's that others write (/tmp) may be the top a
// bundle goes under, never a name below it; another user's sticky one never.
TEST_F(RootDir, SharedTop) {
    const std::string tmp = kRoot + "/tmp", theirs = kRoot + "/theirs";
    plant(tmp, PLANT_STICKY);
    ASSERT_EQ(mkdir(theirs.c_str(), 0700), 0);
    ASSERT_EQ(chown(theirs.c_str(), 1000, 1000), 0);
    ASSERT_EQ(chmod(theirs.c_str(), 01777), 0);
    std::string why;
    EXPECT_FALSE(root_dir_open(tmp, "velnor", ROOT_DIR_MAKE, &why));
    EXPECT_EQ(why, "ERROR - Directory " + tmp + " is " + k_unfit + ", refused\n");
    const root_dir_s velnor = root_dir_open(tmp, "velnor", ROOT_DIR_MAKE, &why, ROOT_DIR_TOP_SHARED);
    ASSERT_TRUE(velnor) << why;
    plant(velnor.path() + "/sticky", PLANT_STICKY);
    EXPECT_FALSE(velnor.sub("sticky", ROOT_DIR_MAKE, &why));
    EXPECT_FALSE(root_dir_open(theirs, "velnor", ROOT_DIR_MAKE, &why, ROOT_DIR_TOP_SHARED));
    EXPECT_EQ(why, "ERROR - Directory " + theirs + " is " + k_unfit + ", refused\n");
    EXPECT_FALSE(fs::exists(theirs + "/velnor"));
}

// Files are made afresh through the handle: whatever held the name goes
// first (a link itself, never what it names), and only then is a file of
// its own created.
TEST_F(RootDir, FilesMadeAndRemovedThroughTheHandle) {
    std::string why;
    const root_dir_s dir = root_dir_open(kRoot + "/oper", "", ROOT_DIR_MAKE, &why);
    ASSERT_TRUE(dir) << why;
    const std::string at = kRoot + "/oper/";
    ASSERT_EQ(symlink((kVictim + "/keep").c_str(), (at + "link").c_str()), 0);
    ASSERT_EQ(symlink((kVictim + "/new").c_str(), (at + "dangling").c_str()), 0);
    ASSERT_EQ(mkfifo((at + "fifo").c_str(), 0666), 0);
    ASSERT_EQ(link((kVictim + "/keep").c_str(), (at + "hard").c_str()), 0);
    ASSERT_EQ(mkdir((at + "dir").c_str(), 0755), 0);
    for (const char* name : {"link", "dangling", "fifo", "hard", "new"}) {
        SCOPED_TRACE(name);
        const int fd = dir.file_create(name, 0640, &why);
        ASSERT_GE(fd, 0) << why;
        ASSERT_EQ(write(fd, "mine", 4), 4);
        struct stat st;
        ASSERT_EQ(fstat(fd, &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_nlink, 1u);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
        close(fd);
    }
    EXPECT_EQ(dir.file_create("dir", 0644, &why), -1);
    EXPECT_TRUE(fs::is_directory(at + "dir"));
    for (const char* name : {"a/b", "..", ""}) EXPECT_EQ(dir.file_open(name, O_RDONLY, 0, &why), -1) << name;

    // Opened in place: a link or a FIFO planted at the name is refused.
    ASSERT_EQ(symlink((kVictim + "/keep").c_str(), (at + "log").c_str()), 0);
    EXPECT_EQ(dir.file_open("log", O_WRONLY | O_APPEND | O_CREAT, 0644, &why), -1);
    ASSERT_EQ(mkfifo((at + "log2").c_str(), 0666), 0);
    EXPECT_EQ(dir.file_open("log2", O_RDONLY, 0, &why), -1);
    EXPECT_EQ(why, "not a regular file");

    EXPECT_EQ(dir.file_remove("log"), 0);
    EXPECT_EQ(dir.file_remove("absent"), 0);
    EXPECT_EQ(dir.file_remove("dir"), EISDIR);

    // A sub-directory removed with what is in it; a link inside goes, not
    // what it names; a link in its place is not followed.
    ASSERT_EQ(symlink(kVictim.c_str(), (at + "dir/into").c_str()), 0);
    std::ofstream(at + "dir/f") << "x";
    ASSERT_EQ(symlink(kVictim.c_str(), (at + "dirlink").c_str()), 0);
    EXPECT_EQ(dir.dir_remove("dirlink"), ENOTDIR);
    EXPECT_EQ(dir.dir_remove("dir"), 0);
    EXPECT_FALSE(fs::exists(at + "dir"));
    EXPECT_EQ(dir.dir_remove("dir"), ENOENT);
    EXPECT_EQ(dir.empty(), 0);
    EXPECT_TRUE(fs::is_empty(at));
}

// An unpacked tree is kept only when every link in it stays inside it.
TEST_F(RootDir, LinksInside) {
    struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;  // link, target
        bool inside;
    } cases[] = {
        {"no link", {}, true},
        {"relative, same level", {{"a", "b"}}, true},
        {"relative, deeper", {{"a", "sub/b"}}, true},
        {"absolute", {{"a", "/etc/passwd"}}, false},
        {"climbs out", {{"a", "../victim"}}, false},
        {"climbs out from below", {{"sub/a", "../../victim"}}, false},
        {"climbs in the middle", {{"a", "sub/../../x"}}, false},
        {"deep and absolute", {{"sub/deeper/a", "/"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sh("rm -rf " + kRoot + "/tree && mkdir -p " + kRoot + "/tree/sub/deeper");
        for (const auto& [link, target] : c.links) {
            ASSERT_EQ(symlink(target.c_str(), (kRoot + "/tree/" + link).c_str()), 0);
        }
        std::string why;
        const root_dir_s tree = root_dir_open(kRoot + "/tree", "", ROOT_DIR_FIND, &why);
        ASSERT_TRUE(tree) << why;
        EXPECT_EQ(tree.links_inside(), c.inside);
    }
}

}  // namespace
