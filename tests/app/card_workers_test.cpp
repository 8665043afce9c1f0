// The per-card runner: results in card order, a late worker failed at the
// deadline with the command's text while it finishes on its own later.
// Built twice: with the address sanitizer against tarvok_lib and with the
// thread sanitizer from the runner's sources.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "api/jvx_card_handle.h"
#include "app/runtime/card.h"
#include "app/runtime/card_lock.h"
#include "app/runtime/card_workers.h"

namespace {

using std::chrono::steady_clock;

// Holds late workers until the test has seen the runner return, then counts
// the contexts that the late workers release.
struct gate_s {
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    int arrived = 0;    // side-by-side check
    int released = 0;   // late contexts destroyed
    int saw_abandoned = 0;

    void wait_open() {
        std::unique_lock<std::mutex> g(lock);
        changed.wait_for(g, std::chrono::seconds(20), [&] { return open; });
    }
    void set_open() {
        std::lock_guard<std::mutex> g(lock);
        open = true;
        changed.notify_all();
    }
    bool wait_released(int n) {
        std::unique_lock<std::mutex> g(lock);
        return changed.wait_for(g, std::chrono::seconds(20), [&] { return released >= n; });
    }
};
// Never freed: a late worker may outlive the test that started it.
gate_s& g_gate = *new gate_s;

struct probe_ctxt_s : card_thread_ctxt_s {
    bool late = false;        // set by fill
    int meet = 0;             // workers to meet before going on
    std::string result;       // written by the worker
    std::vector<char> scratch;
    bool counted = false;     // this context is a late worker's, count its release
    ~probe_ctxt_s() {
        if (!counted) return;
        std::lock_guard<std::mutex> g(g_gate.lock);
        g_gate.released++;
        g_gate.changed.notify_all();
    }
};

void probe_cb(probe_ctxt_s& ctxt) {
    if (ctxt.meet) {
        std::unique_lock<std::mutex> g(g_gate.lock);
        g_gate.arrived++;
        g_gate.changed.notify_all();
        if (!g_gate.changed.wait_for(g, std::chrono::seconds(5), [&] { return g_gate.arrived >= ctxt.meet; })) {
            ctxt.status = -1;
            return;
        }
    }
    if (ctxt.late) {
        ctxt.counted = true;
        g_gate.wait_open();
        // Everything a late worker does lands in its own context.
        ctxt.scratch.assign(1 << 20, 'x');
        ctxt.status = 7;
        ctxt.result = "late " + ctxt.card.uuid;
        if (card_worker_abandoned()) {
            std::lock_guard<std::mutex> g(g_gate.lock);
            g_gate.saw_abandoned++;
        }
        return;
    }
    ctxt.result = "done " + ctxt.card.uuid;
}

card_s card_make(int i) {
    card_s card;
    card.uuid = "uuid-" + std::to_string(i);
    card.bdf = "0000:" + std::to_string(10 + i) + ":00.0";
    return card;
}

class CardWorkers : public ::testing::Test {
  protected:
    void SetUp() override {
        std::lock_guard<std::mutex> g(g_gate.lock);
        g_gate.open = false;
        g_gate.arrived = g_gate.released = g_gate.saw_abandoned = 0;
        unsetenv("TARVOK_CMD_TIMEOUT");
    }
    void TearDown() override {
        g_gate.set_open();
        EXPECT_TRUE(g_gate.wait_released(late_workers));
    }
    int late_workers = 0;
};

TEST_F(CardWorkers, LateWorkerFailsAtTheDeadlineAndFinishesAlone) {
    std::vector<card_s> cards = {card_make(0), card_make(1), card_make(2)};
    late_workers = 1;
    auto begin = steady_clock::now();
    auto ctxts = card_workers_run<probe_ctxt_s>(cards, {.cb = probe_cb,
                                                        .timeout_s = 1,
                                                        .fixed_timeout = true,
                                                        .fill = [](probe_ctxt_s& c) { c.late = c.card.uuid == "uuid-1"; }});
    auto waited = steady_clock::now() - begin;
    EXPECT_GE(waited, std::chrono::milliseconds(990));
    EXPECT_LT(waited, std::chrono::seconds(5));  // the late worker is held for 20 s

    ASSERT_EQ(ctxts.size(), 3u);
    for (int i : {0, 2}) {
        EXPECT_EQ(ctxts[i]->card.uuid, cards[i].uuid);
        EXPECT_EQ(ctxts[i]->status, 0);
        EXPECT_EQ(ctxts[i]->result, "done " + cards[i].uuid);
        EXPECT_EQ(ctxts[i]->error, "");
    }
    const probe_ctxt_s& failed = *ctxts[1];
    EXPECT_EQ(failed.card.uuid, "uuid-1");
    EXPECT_EQ(failed.card.bdf, "0000:11:00.0");
    EXPECT_EQ(failed.status, -1);
    EXPECT_EQ(failed.error, "NIC uuid-1 (0000:11:00.0) : ERROR - " + std::string(strerror(ETIMEDOUT)) + "\n");
    // Counted until it ends, so that the process does not exit under it.
    EXPECT_EQ(card_workers_left_running(), 1u);

    g_gate.set_open();
    ASSERT_TRUE(g_gate.wait_released(1));
    EXPECT_EQ(g_gate.saw_abandoned, 1);
    const auto released = steady_clock::now();
    while (card_workers_left_running() != 0 && steady_clock::now() - released < std::chrono::seconds(5)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(card_workers_left_running(), 0u);
    // What the late worker wrote went into its own context, not this one.
    EXPECT_EQ(failed.status, -1);
    EXPECT_EQ(failed.result, "");
    EXPECT_FALSE(failed.late);
}

TEST_F(CardWorkers, SixteenWorkersRunSideBySideAndASeventeenthCardFails) {
    std::vector<card_s> cards;
    for (int i = 0; i < 17; i++) cards.push_back(card_make(i));
    auto ctxts = card_workers_run<probe_ctxt_s>(
        cards, {.cb = probe_cb, .timeout_s = 30, .fill = [](probe_ctxt_s& c) { c.meet = 16; }});
    ASSERT_EQ(ctxts.size(), 17u);
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(ctxts[i]->status, 0) << i;
        EXPECT_EQ(ctxts[i]->result, "done " + cards[i].uuid);
    }
    EXPECT_EQ(ctxts[16]->status, -1);
    EXPECT_EQ(ctxts[16]->error, "NIC uuid-16 (0000:26:00.0) : ERROR - " + std::string(strerror(EAGAIN)) + "\n");
    EXPECT_EQ(g_gate.arrived, 16);
}

TEST_F(CardWorkers, EnvironmentTimeoutAppliesUnlessTheDeadlineIsFixed) {
    setenv("TARVOK_CMD_TIMEOUT", "1", 1);
    late_workers = 1;
    auto begin = steady_clock::now();
    auto ctxts = card_workers_run<probe_ctxt_s>(
        {card_make(0)}, {.cb = probe_cb, .timeout_s = 60, .fill = [](probe_ctxt_s& c) { c.late = true; }});
    EXPECT_LT(steady_clock::now() - begin, std::chrono::seconds(10));
    EXPECT_EQ(ctxts[0]->status, -1);

    // A fixed deadline of 0 ignores the environment: the worker is late at once.
    late_workers = 2;
    begin = steady_clock::now();
    ctxts = card_workers_run<probe_ctxt_s>({card_make(0)}, {.cb = probe_cb,
                                                            .timeout_s = 0,
                                                            .fixed_timeout = true,
                                                            .fill = [](probe_ctxt_s& c) { c.late = true; }});
    EXPECT_LT(steady_clock::now() - begin, std::chrono::seconds(3));
    EXPECT_EQ(ctxts[0]->status, -1);
}

// A time-out in milliseconds; and waited for in turn (per_join), each card
// gets the whole time-out from when its turn comes, so two late cards cost
// it twice while a card after them is still served.
TEST_F(CardWorkers, MillisecondTimeoutAndTurns) {
    const std::vector<card_s> cards = {card_make(0), card_make(1), card_make(2)};
    auto late_first_two = [](probe_ctxt_s& c) { c.late = c.card.uuid != "uuid-2"; };
    late_workers = 2;
    auto begin = steady_clock::now();
    auto ctxts = card_workers_run<probe_ctxt_s>(
        cards, {.cb = probe_cb, .timeout_s = 60, .fixed_timeout = true, .timeout_ms = 300, .fill = late_first_two});
    auto waited = steady_clock::now() - begin;
    EXPECT_GE(waited, std::chrono::milliseconds(290));
    EXPECT_LT(waited, std::chrono::seconds(5));
    EXPECT_EQ(ctxts[0]->status, -1);
    EXPECT_EQ(ctxts[1]->status, -1);
    EXPECT_EQ(ctxts[2]->status, 0);

    late_workers = 4;
    begin = steady_clock::now();
    ctxts = card_workers_run<probe_ctxt_s>(cards, {.cb = probe_cb,
                                                   .timeout_s = 60,
                                                   .fixed_timeout = true,
                                                   .timeout_ms = 300,
                                                   .per_join = true,
                                                   .fill = late_first_two});
    waited = steady_clock::now() - begin;
    EXPECT_GE(waited, std::chrono::milliseconds(590));
    EXPECT_LT(waited, std::chrono::seconds(5));
    EXPECT_EQ(ctxts[0]->error, "NIC uuid-0 (0000:10:00.0) : ERROR - " + std::string(strerror(ETIMEDOUT)) + "\n");
    EXPECT_EQ(ctxts[1]->status, -1);
    EXPECT_EQ(ctxts[2]->status, 0);
    EXPECT_EQ(ctxts[2]->result, "done uuid-2");
}

// Started at once for a progress table: each card's end and its run as the
// table reads them, a late worker's waits ending a grace after the deadline,
// when it is given up and failed with the time-out text.
TEST_F(CardWorkers, AsyncWorkersEndByTheirGraceAndNoteTheirRun) {
    std::vector<card_s> cards = {card_make(0), card_make(1)};
    late_workers = 1;
    const auto begin = steady_clock::now();
    card_workers_async<probe_ctxt_s> workers(cards,
                                             {.cb = probe_cb,
                                              .timeout_s = 0,
                                              .fixed_timeout = true,
                                              .fill = [](probe_ctxt_s& c) { c.late = c.card.uuid == "uuid-1"; }},
                                             std::chrono::seconds(3));
    // On a busy machine the second thread may start well after the first ends.
    while ((!workers.ended(0) || !workers.note(1).ran.load()) &&
           steady_clock::now() - begin < std::chrono::seconds(5)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(workers.ended(0));
    EXPECT_TRUE(workers.note(0).ran.load());
    EXPECT_GE(workers.note(0).run_ms.load(), 0);
    EXPECT_FALSE(workers.ended(1));  // held far past the grace
    EXPECT_TRUE(workers.note(1).ran.load());
    EXPECT_EQ(workers.note(1).run_ms.load(), -1);
    auto ctxts = workers.join();
    const auto waited = steady_clock::now() - begin;
    EXPECT_GE(waited, std::chrono::milliseconds(2990));
    EXPECT_LT(waited, std::chrono::seconds(10));
    EXPECT_TRUE(workers.ended(1));
    EXPECT_EQ(ctxts[0]->result, "done uuid-0");
    EXPECT_EQ(ctxts[1]->status, -1);
    EXPECT_EQ(ctxts[1]->error, "NIC uuid-1 (0000:11:00.0) : ERROR - " + std::string(strerror(ETIMEDOUT)) + "\n");
}

// The lock the runner holds around each worker: a card whose lock another
// holder has is failed with the lock's result and text, its worker never
// runs; a free one is taken, and its file is gone by the time the worker is
// seen to end.
struct locked_ctxt_s {
    std::string card;
    int32_t status = 0;
    std::string error;
    bool ran = false;
};
// Of this process alone: the thread-sanitizer build runs outside the sandbox.
std::string locked_file(const locked_ctxt_s& c) {
    return "/tmp/card_workers_test_" + std::to_string(getpid()) + "_" + c.card + ".lock";
}

TEST_F(CardWorkers, WorkersRunUnderTheirLock) {
    locked_ctxt_s held_ctxt;
    held_ctxt.card = "held";
    int held = -1;
    std::string err;
    ASSERT_EQ(card_lock_acquire(&held, "held", locked_file(held_ctxt), &err), 0) << err;
    auto ctxts = card_workers_run<locked_ctxt_s>(
        {"free", "held"}, {.cb = [](locked_ctxt_s& c) {
                               c.ran = true;
                               struct stat st;
                               // Held while the worker runs.
                               if (stat(locked_file(c).c_str(), &st) != 0) c.status = -7;
                           },
                           .lock = {.file = locked_file, .id = [](const locked_ctxt_s& c) { return c.card; }}});
    card_lock_release(held, "held", locked_file(held_ctxt), &err);
    EXPECT_EQ(err, "");
    EXPECT_TRUE(ctxts[0]->ran);
    EXPECT_EQ(ctxts[0]->status, 0);
    EXPECT_EQ(ctxts[0]->error, "");
    struct stat st;
    EXPECT_NE(stat(locked_file(*ctxts[0]).c_str(), &st), 0);
    EXPECT_FALSE(ctxts[1]->ran);
    EXPECT_EQ(ctxts[1]->status, -1);
    EXPECT_EQ(ctxts[1]->error, "NIC (held) : ERROR - Failed to acquire lock " + locked_file(*ctxts[1]) +
                                   ", another instance might be running for card held\n");
}

// Contexts named by a card handle or a bare card id, and a command's own
// failure text.
struct handle_ctxt_s {
    jvx_card_handle_s handle;
    int32_t status = 0;
    std::string error;
};
struct bdf_ctxt_s {
    std::string card;
    int32_t status = 0;
    std::string error;
};

void stuck_end() {
    g_gate.wait_open();
    std::lock_guard<std::mutex> g(g_gate.lock);
    g_gate.released++;
    g_gate.changed.notify_all();
}
void stuck_handle_cb(handle_ctxt_s&) { stuck_end(); }
void stuck_bdf_cb(bdf_ctxt_s&) { stuck_end(); }

TEST_F(CardWorkers, CardHandleAndBareIdContextsTakeTheCommandsText) {
    late_workers = 2;
    auto handles = card_workers_run<handle_ctxt_s>(
        {{"uuid-h", "0000:08:00.0"}},
        {.cb = stuck_handle_cb,
         .timeout_s = 0,
         .fixed_timeout = true,
         .fail_text = [](const handle_ctxt_s& c, int err) {
             return "Card reset unsuccessful - " + nic_msg_format(c.handle, "ERROR - " + std::string(strerror(err)) + "\n");
         }});
    EXPECT_EQ(handles[0]->status, -1);
    EXPECT_EQ(handles[0]->error, "Card reset unsuccessful - NIC uuid-h (0000:08:00.0) : ERROR - " +
                                     std::string(strerror(ETIMEDOUT)) + "\n");

    auto bdfs = card_workers_run<bdf_ctxt_s>({"0000:10:00.0"}, {.cb = stuck_bdf_cb, .timeout_s = 0, .fixed_timeout = true});
    EXPECT_EQ(bdfs[0]->card, "0000:10:00.0");
    EXPECT_EQ(bdfs[0]->error, "NIC (0000:10:00.0) : ERROR - " + std::string(strerror(ETIMEDOUT)) + "\n");
}

}  // namespace
