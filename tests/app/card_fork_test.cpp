// The forked-query helper: the blocks a child sends back, the child's own
// failure, a child that ends early, a block over the limit, and waiting for
// that child only.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "app/card_fork.h"
#include "app/card_workers.h"
#include "sdk/include/sdk/deadline.h"

namespace {

TEST(CardFork, BlocksAndTheChildsStatus) {
    card_fork_result_s r = card_fork_query([](std::string (&b)[2]) {
        b[0] = "";
        b[1] = std::string("two\0blocks", 10);
        return 0;
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.blocks[0], "");
    EXPECT_EQ(r.blocks[1], std::string("two\0blocks", 10));

    // A failed query still hands its texts back.
    r = card_fork_query([](std::string (&b)[2]) {
        b[0] = "ERROR - no\n";
        return -1;
    });
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.blocks[0], "ERROR - no\n");
}

TEST(CardFork, ChildEndingBeforeItsBlocks) {
    auto dies = [](std::string (&)[2]) -> int { _exit(0); };
    card_fork_result_s r = card_fork_query(dies);
    // Missing blocks read as empty by default: the child's status decides.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.blocks[0], "");
    EXPECT_EQ(r.blocks[1], "");
    r = card_fork_query(dies, {.missing_is_empty = false});
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.error, "ERROR - Query result incomplete\n");

    r = card_fork_query([](std::string (&)[2]) -> int {
        raise(SIGKILL);
        return 0;
    });
    EXPECT_EQ(r.status, -1);
    EXPECT_TRUE(WIFSIGNALED(r.wait_status) && WTERMSIG(r.wait_status) == SIGKILL) << r.wait_status;
}

// A child keeps stdio and its own pipe end only: another worker's pipe (its
// write end inherited here) would otherwise not see its end of file while
// this child lives. Its wait status is the exit code 0 or 255.
TEST(CardFork, ChildClosesInheritedDescriptors) {
    int other[2];
    ASSERT_EQ(pipe(other), 0);
    card_fork_result_s r = card_fork_query([&](std::string (&b)[2]) {
        b[0] = fcntl(other[1], F_GETFD) < 0 && errno == EBADF ? "closed" : "open";
        b[1] = fcntl(2, F_GETFD) >= 0 ? "stderr" : "no stderr";
        return -1;
    });
    EXPECT_EQ(r.blocks[0], "closed");
    EXPECT_EQ(r.blocks[1], "stderr");
    EXPECT_TRUE(WIFEXITED(r.wait_status) && WEXITSTATUS(r.wait_status) == 255) << r.wait_status;
    close(other[0]);
    close(other[1]);
}

TEST(CardFork, BlockOverTheLimitEndsTheChild) {
    card_fork_result_s r = card_fork_query(
        [](std::string (&b)[2]) {
            b[1].assign(3u << 20, 'x');
            return 0;
        },
        {.max_block = 1u << 20});
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.error, "ERROR - Query result of 3145728 bytes exceeds the limit of 1048576\n");
    EXPECT_EQ(r.blocks[1], "");
}

TEST(CardFork, WaitsForItsOwnChildOnly) {
    pid_t other = fork();
    if (other == 0) {
        pause();
        _exit(0);
    }
    card_fork_result_s r = card_fork_query([](std::string (&)[2]) { return 0; });
    EXPECT_EQ(r.status, 0);
    int ws;
    EXPECT_EQ(waitpid(other, &ws, WNOHANG), 0);  // still running, still ours to reap
    kill(other, SIGKILL);
    EXPECT_EQ(waitpid(other, &ws, 0), other);
}

struct fork_ctxt_s {
    std::string card;
    int32_t status = 0;
    std::string error;
    card_fork_s child;
    std::string got;
};

thread_local std::string t_forked_by;

// The card and the thread the child was forked from.
card_fork_fn whose_child(fork_ctxt_s& c) {
    return [&c](std::string (&b)[2]) {
        b[1] = c.card + " " + (t_forked_by.empty() ? "worker" : t_forked_by);
        return 0;
    };
}

// A child the runner started is the one its worker collects; a worker with
// none forks its own. The runner forks from its own thread, before any
// worker runs.
TEST(CardFork, RunnerStartsTheChildrenWorkersCollect) {
    t_forked_by = "runner";
    auto ctxts = card_workers_run<fork_ctxt_s>(
        {"a", "b", "c"}, {.cb =
                              [](fork_ctxt_s& c) {
                                  card_fork_result_s r = card_fork_collect(c.child, whose_child(c));
                                  c.status = r.status;
                                  c.got = r.blocks[1];
                              },
                          .start =
                              [](fork_ctxt_s& c) {
                                  if (c.card != "b") c.child = card_fork_start(whose_child(c));
                              }});
    t_forked_by.clear();
    ASSERT_EQ(ctxts.size(), 3u);
    EXPECT_EQ(ctxts[0]->got, "a runner");
    EXPECT_EQ(ctxts[1]->got, "b worker");
    EXPECT_EQ(ctxts[2]->got, "c runner");
    for (const auto& c : ctxts) EXPECT_EQ(c->status, 0) << c->card;
}

// The runner's forked query: each card's child forked from the runner's
// thread, what it sent handed to the worker's take.
TEST(CardFork, RunnerForksTheQueryTheWorkerTakesTheResult) {
    t_forked_by = "runner";
    auto ctxts = card_workers_run<fork_ctxt_s>(
        {"a", "b"}, {.fork = {.query = whose_child, .take = [](fork_ctxt_s& c, card_fork_result_s& r) {
                                  c.status = r.status;
                                  c.got = r.blocks[1];
                              }}});
    t_forked_by.clear();
    ASSERT_EQ(ctxts.size(), 2u);
    EXPECT_EQ(ctxts[0]->got, "a runner");
    EXPECT_EQ(ctxts[1]->got, "b runner");
    for (const auto& c : ctxts) EXPECT_EQ(c->status, 0) << c->card;
}

// Collecting never waits past the thread's deadline: a child still busy
// then is killed and reaped, and a child dropped uncollected too.
TEST(CardFork, DeadlineAndDropEndTheChild) {
    auto sleeper = [](std::string (&)[2]) -> int {
        sleep(60);
        return 0;
    };
    card_fork_s child = card_fork_start(sleeper);
    const pid_t pid = child.pid();
    ASSERT_GT(pid, 0);
    const auto t0 = std::chrono::steady_clock::now();
    card_fork_result_s r;
    {
        sdk::deadline_scope scope(t0 + std::chrono::milliseconds(200));
        r = card_fork_finish(child);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.error, "ERROR - Query result incomplete\n");
    EXPECT_TRUE(WIFSIGNALED(r.wait_status) && WTERMSIG(r.wait_status) == SIGKILL) << r.wait_status;
    EXPECT_FALSE(child.started());

    pid_t dropped;
    {
        card_fork_s other = card_fork_start(sleeper);
        dropped = other.pid();
        ASSERT_GT(dropped, 0);
    }
    int ws;
    EXPECT_EQ(waitpid(dropped, &ws, WNOHANG), -1);  // already reaped
    EXPECT_EQ(errno, ECHILD);
    EXPECT_EQ(waitpid(pid, &ws, WNOHANG), -1);
}

}  // namespace
