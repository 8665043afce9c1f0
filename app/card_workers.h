// The per-card worker runner of every command: one thread per selected card,
// all joined against one deadline, a card whose worker misses it reported
// failed with the command's text.
//
//   struct card_time_ctxt_s : card_thread_ctxt_s { uint64_t time_ns = 0; };
//   static void card_time_get_cb(card_time_ctxt_s& ctxt);
//   ...
//   auto ctxts = card_workers_run<card_time_ctxt_s>(cards, {.cb = card_time_get_cb, .timeout_s = 10});
//   for (const auto& ctxt : ctxts) ...   // card order; status, error, results
//
// A context holds the card's identity in a member `card` (card_s, or a card id
// text) or `handle` (jvx_card_handle_s), then `status` and `error`, then the
// command's own members. Contexts live on the heap, shared by the runner's
// caller and the worker: a worker that misses the deadline is abandoned and
// keeps its context to itself until it ends, and the caller gets in its place
// a fresh context holding only the card, status -1 and the failure text. So
// the caller never reads memory a late worker may still write, and a late
// worker never writes memory the caller has released. Whatever workers share
// beyond their own context must be owned the same way (a shared_ptr member),
// never a pointer into the caller's stack.
#pragma once

#include <atomic>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/runtime.h"
#include "base/card_prefix.h"
#include "sdk/include/sdk/deadline.h"

template <class Ctx>
auto& card_ctxt_id(Ctx& ctxt) {
    if constexpr (requires { ctxt.card; }) {
        return ctxt.card;
    } else {
        return ctxt.handle;
    }
}

// The BDF that names a card record, a handle, or a bare card id.
template <class Id>
const std::string& card_id_bdf(const Id& id) {
    if constexpr (requires { id.bdf; }) {
        return id.bdf;
    } else {
        return id;
    }
}

template <class Ctx>
using card_ctxt_id_t = std::remove_cvref_t<decltype(card_ctxt_id(std::declval<Ctx&>()))>;

template <class Ctx>
concept card_worker_ctxt = std::default_initializable<Ctx> &&
    (requires(Ctx& c) { c.card; } || requires(Ctx& c) { c.handle; }) && requires(Ctx& c) {
        { c.status } -> std::same_as<int32_t&>;
        { c.error } -> std::same_as<std::string&>;
    };

template <class Ctx>
struct card_work_s {
    void (*cb)(Ctx& ctxt) = nullptr;  // the per-card worker
    int timeout_s = 10;               // the command's default; TARVOK_CMD_TIMEOUT overrides it
    bool fixed_timeout = false;       // views whose deadline the environment does not change
    // Sets the command's members of a context; its card is already in place.
    std::function<void(Ctx& ctxt)> fill = nullptr;
    // Runs for each context after fill, in the runner's thread before any
    // worker starts, under the workers' deadline: a forked query starts its
    // child here (app/card_fork.h), and the worker collects it.
    std::function<void(Ctx& ctxt)> start = nullptr;
    // Error text of a card whose worker missed the deadline (err ETIMEDOUT) or
    // could not be started; ctxt holds only the card. Default: the card
    // prefix, "ERROR - ", the system text of err and a line feed.
    std::function<std::string(const Ctx& ctxt, int err)> fail_text = nullptr;
};

// Type-erased core: runs each job in a thread of its own and waits until all
// have ended or the deadline (steady clock) has passed. Per job 0, or the error number
// of its failure: ETIMEDOUT for a job still running at the deadline (it is
// abandoned and runs on detached), or the reason it could not be started.
// At most NIC_IPC_MAX_CARDS jobs run; one beyond them fails with EAGAIN.
// Each job waits on its card only until the deadline (sdk/include/sdk/deadline.h),
// and one that ends at or after it counts as timed out too.
using card_job_t = std::function<void()>;
std::vector<int> card_jobs_run_until(std::vector<card_job_t>&& jobs, std::chrono::steady_clock::time_point deadline);

// Makes the tops of the first n worker stacks present ahead of the runs that
// will use them, for a caller with time to spare while it waits (card
// selection, while its cards answer): the runs then start their threads
// sooner. Nothing when another run holds the stacks.
void card_worker_stacks_prepare(size_t n);

// Inside a worker: true once the runner has given up on it. A worker with a
// long or open-ended loop may stop early; its results are not read anyway.
bool card_worker_abandoned();

// One per-card command, from its card selection to the end of its workers:
// its one deadline, set when the command starts, and the cards whose reads
// during selection did not end by it. Selection's card reads and the workers
// all end by that deadline, so a card that is slow at selection and silent
// after costs the command its time-out once, not twice. A late card stays
// selected, is not asked again, and gets no worker: it fails with the
// time-out text while the others are shown. card_view_run and card_action_run
// hold one for the command's life, in the main thread.
class card_cmd_scope {
  public:
    explicit card_cmd_scope(int timeout_s);
    ~card_cmd_scope();
    card_cmd_scope(const card_cmd_scope&) = delete;
    card_cmd_scope& operator=(const card_cmd_scope&) = delete;

    // The command of the calling thread, or null.
    static card_cmd_scope* current();
    bool late(const std::string& bdf) const;
    // Selection noted cards late: it waited for them up to the deadline,
    // while the others had all answered by others_done. That wait was for
    // the late cards alone, so the others get it back: the deadline moves on
    // by it, and a silent card never leaves the cards that answered without
    // time for their workers.
    void late_wait_refund(std::chrono::steady_clock::time_point others_done);

    std::chrono::steady_clock::time_point deadline;
    std::vector<std::string> late_bdfs;

  private:
    card_cmd_scope* saved_;
};

// The deadline of workers given timeout_s seconds: from now, but inside a
// command never past the command's own deadline.
std::chrono::steady_clock::time_point card_workers_deadline(int timeout_s);

namespace card_workers_detail {

// One run's contexts and jobs, before the jobs start.
template <card_worker_ctxt Ctx>
struct run_s {
    std::vector<std::shared_ptr<Ctx>> ctxts;  // per card; null for a card given no worker
    std::vector<card_job_t> jobs;             // one per context
    std::vector<int> errs;                    // per card: ETIMEDOUT for a card given no worker
    std::chrono::steady_clock::time_point deadline;
};

// Each card's context with its card, fill and start, and its job. Inside a
// command, a card the command gave up on gets no worker, and neither does any
// card once no time is left: an action must not begin on a card after its
// command has given up on it.
template <card_worker_ctxt Ctx>
run_s<Ctx> prepare(const std::vector<card_ctxt_id_t<Ctx>>& cards, const card_work_s<Ctx>& work) {
    run_s<Ctx> run;
    run.errs.assign(cards.size(), 0);
    run.ctxts.reserve(cards.size());
    run.jobs.reserve(cards.size());
    const card_cmd_scope* cmd = card_cmd_scope::current();
    run.deadline = card_workers_deadline(work.fixed_timeout ? work.timeout_s : cmd_timeout_get(work.timeout_s));
    const bool no_time_left = cmd && std::chrono::steady_clock::now() >= run.deadline;
    for (size_t i = 0; i < cards.size(); i++) {
        if (no_time_left || (cmd && cmd->late(card_id_bdf(cards[i])))) {
            run.errs[i] = ETIMEDOUT;
            run.ctxts.push_back(nullptr);
            continue;
        }
        auto ctxt = std::make_shared<Ctx>();
        card_ctxt_id(*ctxt) = cards[i];
        if (work.fill) work.fill(*ctxt);
        if (work.start) {
            sdk::deadline_scope scope(run.deadline);
            work.start(*ctxt);
        }
        run.jobs.emplace_back([ctxt, cb = work.cb] { cb(*ctxt); });
        run.ctxts.push_back(std::move(ctxt));
    }
    return run;
}

// After the jobs: every card whose worker failed (job_errs, one per job)
// gets a fresh context with status -1 and its failure text.
template <card_worker_ctxt Ctx>
std::vector<std::shared_ptr<Ctx>> finish(run_s<Ctx>& run, const std::vector<card_ctxt_id_t<Ctx>>& cards,
                                         const card_work_s<Ctx>& work, const std::vector<int>& job_errs) {
    for (size_t i = 0, j = 0; i < cards.size(); i++) {
        if (run.errs[i] == 0) run.errs[i] = job_errs[j++];
    }
    for (size_t i = 0; i < run.ctxts.size(); i++) {
        if (run.errs[i] == 0) continue;
        auto failed = std::make_shared<Ctx>();
        card_ctxt_id(*failed) = cards[i];
        failed->status = -1;
        failed->error = work.fail_text
                            ? work.fail_text(*failed, run.errs[i])
                            : nic_msg_format(cards[i], "ERROR - " + std::string(strerror(run.errs[i])) + "\n");
        run.ctxts[i] = std::move(failed);
    }
    return std::move(run.ctxts);
}

}  // namespace card_workers_detail

template <card_worker_ctxt Ctx>
std::vector<std::shared_ptr<Ctx>> card_workers_run(const std::vector<card_ctxt_id_t<Ctx>>& cards,
                                                   const card_work_s<Ctx>& work) {
    auto run = card_workers_detail::prepare(cards, work);
    std::vector<int> job_errs = card_jobs_run_until(std::move(run.jobs), run.deadline);
    return card_workers_detail::finish(run, cards, work, job_errs);
}

// The workers of card_workers_run, started at once and collected later, for
// a command that shows their progress meanwhile:
//
//   card_workers_async<fw_ctxt_s> workers(handles, {.cb = fw_update_cb, .timeout_s = 60, .fill = ...});
//   while (...) draw(workers.live(), workers.ended());   // read what the workers publish under their lock
//   auto ctxts = workers.join();                         // as card_workers_run returns them
template <card_worker_ctxt Ctx>
class card_workers_async {
  public:
    card_workers_async(const std::vector<card_ctxt_id_t<Ctx>>& cards, const card_work_s<Ctx>& work)
        : cards_(cards), work_(work), run_(card_workers_detail::prepare(cards, work)), live_(run_.ctxts) {
        thread_ = std::thread([this, jobs = std::move(run_.jobs)]() mutable {
            job_errs_ = card_jobs_run_until(std::move(jobs), run_.deadline);
            ended_.store(true, std::memory_order_release);
        });
    }
    ~card_workers_async() {
        if (thread_.joinable()) thread_.join();
    }
    card_workers_async(const card_workers_async&) = delete;
    card_workers_async& operator=(const card_workers_async&) = delete;

    // The contexts the workers write, per card (null: no worker). A worker
    // abandoned at the deadline keeps writing its own; read only what it
    // publishes under its lock.
    const std::vector<std::shared_ptr<Ctx>>& live() const { return live_; }
    // Every worker has returned, or was abandoned at the deadline.
    bool ended() const { return ended_.load(std::memory_order_acquire); }
    // Waits for the end (never past the deadline); the contexts as
    // card_workers_run returns them.
    std::vector<std::shared_ptr<Ctx>> join() {
        thread_.join();
        return card_workers_detail::finish(run_, cards_, work_, job_errs_);
    }

  private:
    std::vector<card_ctxt_id_t<Ctx>> cards_;
    card_work_s<Ctx> work_;
    card_workers_detail::run_s<Ctx> run_;
    std::vector<std::shared_ptr<Ctx>> live_;
    std::vector<int> job_errs_;
    std::atomic<bool> ended_{false};
    std::thread thread_;
};
