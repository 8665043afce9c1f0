// Card lock files: exclusion between processes, the messages of a busy or
// unusable lock, and the file's life from acquire to release.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "app/card_lock.h"
#include "tests/support/lock_holder.h"

namespace {

const std::string kDir = "/tmp/card_lock_test/";
const std::string kLock = kDir + "tarvok_card_0000:08:00.0.lock";
const std::string kBdf = "0000:08:00.0";

bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

class CardLock : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(system(("rm -rf " + kDir + " && mkdir -p " + kDir).c_str()), 0);
        unsetenv("RECURSIVE_NIC_DEFAULT_CONFIG");
    }
    void TearDown() override { unsetenv("RECURSIVE_NIC_DEFAULT_CONFIG"); }
};

TEST_F(CardLock, AcquireCreatesAndReleaseRemoves) {
    int fd = -5;
    std::string err;
    ASSERT_EQ(card_lock_acquire(&fd, kBdf, kLock, &err), 0);
    EXPECT_GT(fd, 0);
    EXPECT_EQ(err, "");
    struct stat st;
    ASSERT_EQ(stat(kLock.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    card_lock_release(fd, kBdf, kLock, &err);
    EXPECT_EQ(err, "");
    EXPECT_FALSE(exists(kLock));
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);  // closed

    // A file left behind by a process that ended holding it is taken over.
    close(open(kLock.c_str(), O_CREAT | O_WRONLY, 0600));
    ASSERT_EQ(card_lock_acquire(&fd, "", kLock, &err), 0);
    card_lock_release(fd, "", kLock, &err);
    EXPECT_FALSE(exists(kLock));

    card_lock_release(0, kBdf, kLock, &err);  // no lock held: nothing
    EXPECT_EQ(err, "");

    // Started with stdin closed, a process still never gets descriptor 0,
    // the callers' "no lock held" mark, for its lock.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(0);
        std::string child_err;
        bool ok = card_lock_acquire(&fd, kBdf, kLock, &child_err) == 0 && fd != 0;
        card_lock_release(fd, kBdf, kLock, &child_err);
        _exit(ok && !exists(kLock) && child_err.empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(CardLock, BusyLockMessages) {
    testsupport::lock_holder_s holder;
    holder.start(kBdf, kLock);
    struct {
        const char* recursive;  // RECURSIVE_NIC_DEFAULT_CONFIG, nullptr: unset
        std::string id;
        std::string msg;
    } cases[] = {
        {nullptr, kBdf,
         "NIC (" + kBdf + ") : ERROR - Failed to acquire lock " + kLock + ", another instance might be running for card " +
             kBdf + "\n"},
        {nullptr, "", "Failed to acquire lock " + kLock + ", another instance might be running for card \n"},
        {"1", kBdf, "NIC (" + kBdf + ") : DEBUG - Restore default configuration already in progress, ignore ...\n"},
        {"", "", "NIC () : DEBUG - Restore default configuration already in progress, ignore ...\n"},
    };
    for (const auto& c : cases) {
        if (c.recursive) {
            setenv("RECURSIVE_NIC_DEFAULT_CONFIG", c.recursive, 1);
        } else {
            unsetenv("RECURSIVE_NIC_DEFAULT_CONFIG");
        }
        int fd = -5;
        std::string err = "earlier\n";
        EXPECT_EQ(card_lock_acquire(&fd, c.id, kLock, &err), -1);
        EXPECT_EQ(fd, 0);
        EXPECT_EQ(err, "earlier\n" + c.msg);
    }
    EXPECT_TRUE(exists(kLock));  // the holder's file stays
    holder.release();
    EXPECT_FALSE(exists(kLock));

    int fd;
    std::string err;
    EXPECT_EQ(card_lock_acquire(&fd, kBdf, kLock, &err), 0);
    card_lock_release(fd, kBdf, kLock, &err);
}

TEST_F(CardLock, UnusablePaths) {
    ASSERT_EQ(symlink((kDir + "target").c_str(), kLock.c_str()), 0);
    struct {
        std::string path;
        std::string id;
        std::string msg;
    } cases[] = {
        {"/tmp/no_such_dir/x.lock", kBdf,
         "NIC (" + kBdf + ") : ERROR - Failed to open /tmp/no_such_dir/x.lock, err - No such file or directory\n"},
        {"/tmp/no_such_dir/x.lock", "", "Failed to open /tmp/no_such_dir/x.lock, err - No such file or directory\n"},
        // never followed through a symlink, nor created at its target
        {kLock, kBdf, "NIC (" + kBdf + ") : ERROR - Failed to open " + kLock + ", err - " + strerror(ELOOP) + "\n"},
    };
    for (const auto& c : cases) {
        int fd = -5;
        std::string err;
        EXPECT_EQ(card_lock_acquire(&fd, c.id, c.path, &err), -1);
        EXPECT_EQ(fd, 0);
        EXPECT_EQ(err, c.msg);
    }
    EXPECT_FALSE(exists(kDir + "target"));
}

// A kept lock file (the policy of locks that processes wait for): a lock
// held elsewhere is waited for until the policy's time, then given up with
// the time-out; taken once its holder lets go; the file stays. Only a regular
// file is taken: nothing waits on a FIFO planted at the path.
TEST_F(CardLock, KeptFileIsWaitedForAndStays) {
    using std::chrono::milliseconds;
    using std::chrono::steady_clock;
    const int holder = open(kLock.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    card_lock_policy_s policy{.keep_file = true};
    int fd = -5;
    std::string err;
    const auto t0 = steady_clock::now();
    policy.wait_until = t0 + milliseconds(300);
    EXPECT_EQ(card_lock_acquire(&fd, kBdf, kLock, &err, policy), -1);
    EXPECT_GE(steady_clock::now() - t0, milliseconds(300));
    EXPECT_EQ(fd, 0);
    EXPECT_EQ(err, "NIC (" + kBdf + ") : ERROR - Failed to acquire lock " + kLock + ", err - " + strerror(ETIMEDOUT) +
                       "\n");

    std::thread let_go([holder] {
        std::this_thread::sleep_for(milliseconds(200));
        close(holder);
    });
    err.clear();
    policy.wait_until = steady_clock::now() + std::chrono::seconds(20);
    EXPECT_EQ(card_lock_acquire(&fd, kBdf, kLock, &err, policy), 0);
    let_go.join();
    EXPECT_GT(fd, 0);
    card_lock_release(fd, kBdf, kLock, &err, policy);
    EXPECT_EQ(err, "");
    EXPECT_TRUE(exists(kLock));

    const std::string fifo = kDir + "fifo.lock";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(card_lock_acquire(&fd, kBdf, fifo, &err, policy), -1);
    EXPECT_EQ(err, "NIC (" + kBdf + ") : ERROR - Failed to open " + fifo + ", err - not a regular file\n");
}

TEST_F(CardLock, NeverTwoHoldersUnderContention) {
    // Processes take and drop the lock as fast as they can; each holder
    // checks that it is alone. Removal after unlocking would let a process
    // that opened the old file and one that created a new file both hold it.
    struct shared_s {
        std::atomic<int> holders;
        std::atomic<int> overlaps;
        std::atomic<int> wins;
    };
    auto* shared = static_cast<shared_s*>(
        mmap(nullptr, sizeof(shared_s), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(shared, MAP_FAILED);
    new (shared) shared_s{};

    constexpr int kProcs = 4, kWins = 150;
    pid_t pids[kProcs];
    for (auto& pid : pids) {
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int won = 0, tries = 0; won < kWins && tries < 100000; tries++) {
                int fd;
                std::string err;
                if (card_lock_acquire(&fd, kBdf, kLock, &err) != 0) continue;
                if (shared->holders.fetch_add(1) != 0) shared->overlaps++;
                shared->wins++;
                won++;
                usleep(20);
                shared->holders.fetch_sub(1);
                card_lock_release(fd, kBdf, kLock, &err);
                if (!err.empty()) _exit(1);
            }
            _exit(0);
        }
    }
    for (pid_t pid : pids) {
        int st = 0;
        ASSERT_EQ(waitpid(pid, &st, 0), pid);
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    }
    EXPECT_EQ(shared->overlaps.load(), 0);
    EXPECT_EQ(shared->wins.load(), kProcs * kWins);
    EXPECT_FALSE(exists(kLock));
    munmap(shared, sizeof(shared_s));
}

}  // namespace
