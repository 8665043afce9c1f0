// The per-card worker runner of every command: one thread per selected card,
// all ending by one deadline, a card whose worker misses it reported failed
// with the command's text. Private to the runtime: a command declares its
// workers through the per-card runners of app/runtime/card_run.h, which start them
// here; no file under commands/ names card_workers_run or card_workers_async
// (scripts/cmd-check).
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
// never a pointer into the caller's stack. What the runner takes for a worker
// (its lock, its forked child, its note for a progress table) belongs to the
// worker's job and goes with it.
#pragma once

#include <signal.h>

#include <atomic>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/runtime/card_fork.h"
#include "app/runtime/card_lock.h"
#include "app/runtime/runtime.h"
#include "base/card_prefix.h"
#include "sdk/include/sdk/bdf.h"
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

// The lock a worker holds for its whole run (app/runtime/card_lock.h): taken before
// the worker starts on its card and released after it returns, in the
// worker's thread. When it cannot be taken the worker does not run: its card
// gets the lock's result as status and the lock's text appended to error (a
// card whose BDF is not one names no lock file: status -1, "ERROR - Invalid
// card BDF"). Failures to release append their text too.
template <class Ctx>
struct card_work_lock_s {
    // The card's own lock file (card_lock_file of its BDF), named in the
    // messages by its BDF.
    bool card = false;
    // Another lock file, and how its messages name the card.
    std::string (*file)(const Ctx& ctxt) = nullptr;
    std::string (*id)(const Ctx& ctxt) = nullptr;
    card_lock_policy_s policy = {};

    bool used() const { return card || file; }
};

// A query per card run in a child process (app/runtime/card_fork.h). The runner
// forks each card's child from its own thread before any worker starts, the
// child's waits ending by the workers' deadline; the worker then reads what
// the child handed back and gives it to take.
template <class Ctx>
struct card_work_fork_s {
    card_fork_fn (*query)(Ctx& ctxt) = nullptr;  // made in the forking thread, run in the child
    card_fork_opts_s opts = {};
    void (*take)(Ctx& ctxt, card_fork_result_s& result) = nullptr;
};

template <class Ctx>
struct card_work_s {
    void (*cb)(Ctx& ctxt) = nullptr;  // the per-card worker (unless fork gives it)
    int timeout_s = 10;               // the command's default; TARVOK_CMD_TIMEOUT overrides it
    bool fixed_timeout = false;       // commands whose deadline the environment does not change
    // A time-out in milliseconds in place of timeout_s (the command's
    // deadline too), when above 0: a wait shorter than a second, or not whole.
    int timeout_ms = 0;
    // Each card's wait is the whole time-out, counted from when the runner
    // starts waiting for that card, the cards in order: a silent card costs
    // the command its time-out, and the next card still gets all of its own.
    // Per-card runners of app/runtime/card_run.h without a progress table only.
    bool per_join = false;
    // Sets the command's members of a context; its card is already in place.
    // Values the worker can read from the command itself need no copy: a
    // context's member `cmd` gets the command (app/runtime/card_run.h).
    std::function<void(Ctx& ctxt)> fill = nullptr;
    // Runs for each context after fill, in the runner's thread before any
    // worker starts, under the workers' deadline: what must happen there
    // rather than in the worker (a forked query, though, is .fork).
    std::function<void(Ctx& ctxt)> start = nullptr;
    card_work_lock_s<Ctx> lock = {};
    card_work_fork_s<Ctx> fork = {};
    // Error text of a card whose worker missed the deadline (err ETIMEDOUT),
    // was given none because selection gave up on the card (ETIMEDOUT too), or
    // could not be started; ctxt holds only the card. Default: the card prefix,
    // "ERROR - ", the system text of err and a line feed.
    std::function<std::string(const Ctx& ctxt, int err)> fail_text = nullptr;
    // A deadline that depends on how many cards were chosen, fixed once they
    // are: the workers get this many seconds from then, whatever the
    // environment says (selection's card reads end by timeout_s). Per-card
    // runners of app/runtime/card_run.h only.
    std::function<int(size_t cards)> timeout_for = nullptr;
    // The workers find their cards' PCI functions in the one look at the bus
    // the selection took, instead of looking again for every API call
    // (nic_ipc_scan_scope). Per-card runners of app/runtime/card_run.h only.
    bool bus_scan_shared = false;
    // Workers that write a card's store (flash partitions, a transceiver
    // image, the board configuration), which a termination signal must not
    // cut in half: set, SIGTERM, SIGHUP and SIGINT are held while the command
    // runs (card_signals_hold_s). The first that asks the command to stop
    // lets the partition under way finish and no other begin
    // (sdk/include/sdk/store_write.h), and calls this for each worker still
    // running, from the runner's thread (it sets what the card's line
    // reports, an atomic): the command fails. A later one ends the process
    // once no partition is under way. The deadline is not an interrupt: it
    // still ends every wait. Per-card actions of app/runtime/card_run.h only.
    void (*interrupt)(Ctx& ctxt) = nullptr;
};

// The workers' time-out: timeout_ms or timeout_s, unless fixed_timeout
// TARVOK_CMD_TIMEOUT's seconds in place of either.
template <class Ctx>
std::chrono::milliseconds card_work_timeout(const card_work_s<Ctx>& work) {
    const std::chrono::milliseconds given = work.timeout_ms > 0 ? std::chrono::milliseconds(work.timeout_ms)
                                                                : std::chrono::seconds(work.timeout_s);
    const int env_s = work.fixed_timeout ? 0 : cmd_timeout_get(0);
    return env_s > 0 ? std::chrono::seconds(env_s) : given;
}

// What the runner knows of one card's worker while it runs: for a progress
// table, read from the command's thread.
struct card_worker_note_s {
    std::atomic<bool> ran{false};       // the worker started on its card (its lock taken)
    std::atomic<int64_t> run_ms{-1};    // how long it ran, once it returned from the card
};

// Type-erased core: runs each job in a thread of its own. Per job 0, or the
// error number of its failure: ETIMEDOUT for a job still running at the
// deadline (it is abandoned and runs on detached), or the reason it could not
// be started. At most NIC_IPC_MAX_CARDS jobs run; one beyond them fails with
// EAGAIN. Each job waits on its card only until the deadline
// (sdk/include/sdk/deadline.h), and one that ends at or after it counts as
// timed out too.
using card_job_t = std::function<void()>;
class card_jobs_s {
  public:
    // Starts the jobs. per_join above 0: each job's wait is that long from
    // when wait() comes to it, the jobs in order (card_work_s::per_join); the
    // deadline is then the latest any wait can end, and a job's waits on its
    // card also end once wait() gives it up.
    card_jobs_s(std::vector<card_job_t>&& jobs, std::chrono::steady_clock::time_point deadline,
                std::chrono::milliseconds per_join = std::chrono::milliseconds(0));
    // Waits until every job has ended or the deadline has passed (at once
    // when it already has): per job its result, as above.
    std::vector<int> wait();
    // Job i has returned, was never started, or was given up at the deadline.
    bool ended(size_t i) const;
    ~card_jobs_s();
    card_jobs_s(const card_jobs_s&) = delete;
    card_jobs_s& operator=(const card_jobs_s&) = delete;

  private:
    struct impl_s;
    std::unique_ptr<impl_s> impl_;
};
std::vector<int> card_jobs_run_until(std::vector<card_job_t>&& jobs, std::chrono::steady_clock::time_point deadline);
// The jobs, each waited for per_join from when its turn comes, in order.
std::vector<int> card_jobs_run_per_join(std::vector<card_job_t>&& jobs, std::chrono::milliseconds per_join);

// Maps the worker stacks ahead of the runs that will use them, for a caller
// with time to spare while it waits (card selection, while its cards
// answer): the runs then start their threads sooner. Nothing when they are
// mapped already or another run holds them.
void card_worker_stacks_prepare();

// Inside a worker: true once the runner has given up on it. A worker with a
// long or open-ended loop may stop early; its results are not read anyway.
bool card_worker_abandoned();

// Workers abandoned at their deadline that have not ended yet, in this
// process. While there are any, the process must not run its exit-time
// destructors: such a worker may still be using what they would free.
size_t card_workers_left_running();

// Termination signals (SIGTERM, SIGHUP, SIGINT) held while cards' stores are
// written (card_work_s::interrupt): blocked in the calling thread from
// construction, and so in every thread it starts after, and taken only by
// take(). A signal the process ignores stays ignored, one it handles (the
// firmware engine's SIGINT while it flashes) runs its handler and nothing
// more. The first other one asks the command to stop: no partition of a card
// store begins after it (sdk/include/sdk/store_write.h), the one under way is
// finished. A later one ends the process, as soon as no partition is under
// way. On destruction the thread's mask is restored: a signal still pending
// then acts as it would have at once.
class card_signals_hold_s {
  public:
    explicit card_signals_hold_s(bool wanted);
    ~card_signals_hold_s();
    card_signals_hold_s(const card_signals_hold_s&) = delete;
    card_signals_hold_s& operator=(const card_signals_hold_s&) = delete;

    bool held() const { return held_; }
    // Waits up to ms for a held signal: the one that asks the command to
    // stop (the first such, once), else 0. Ends the process once a later
    // one came and no partition is under way.
    int take(int ms);
    // After the workers: ends the process when a later signal came.
    void end_if_asked();
    // Ends the process at once by sig, as if it had not been held.
    [[noreturn]] static void end_now(int sig);

    int first = 0;  // the signal that asked the command to stop; 0 while none came

  private:
    bool held_ = false;
    int ending_ = 0;  // a later signal: the process ends by it
    sigset_t set_{};
    sigset_t saved_{};
};

// Ends the process with result, as exit() does; but while a worker given up
// at its deadline may still run, the destructors of static objects (the API's
// fixed tables, the directories it was given) must not run under it: stdio is
// flushed and the process ends by quick_exit(). An exit handler that must run
// on both paths (the audit record) is registered with at_quick_exit too.
[[noreturn]] void card_workers_exit(int result);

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
    explicit card_cmd_scope(std::chrono::milliseconds timeout);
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
// command never past the command's own deadline; then grace more.
std::chrono::steady_clock::time_point card_workers_deadline(int timeout_s,
                                                            std::chrono::seconds grace = std::chrono::seconds(0));
std::chrono::steady_clock::time_point card_workers_deadline(std::chrono::milliseconds timeout,
                                                            std::chrono::seconds grace = std::chrono::seconds(0));

// A frame a job runs inside, in its worker's thread: what a runner shares
// with every worker of a run (a look at the bus, say).
using card_job_wrap_t = std::function<void(const std::function<void()>& job)>;

namespace card_workers_detail {

// The worker's run on its card: under its lock, from its forked child or its
// callback; the note says when it started and how long it took.
template <card_worker_ctxt Ctx>
void job_run(Ctx& ctxt, card_worker_note_s& note, const card_work_s<Ctx>& work, card_fork_s* child) {
    int fd = 0;
    std::string lock_file, lock_id;
    if (work.lock.used()) {
        // The BDF names the card's lock file: nothing else may.
        if (work.lock.card && !sdk::bdf_format_ok(card_id_bdf(card_ctxt_id(ctxt)))) {
            ctxt.status = -1;
            ctxt.error = nic_msg_format(card_ctxt_id(ctxt), "ERROR - Invalid card BDF\n");
            return;
        }
        lock_file = work.lock.card ? card_lock_file(card_id_bdf(card_ctxt_id(ctxt))) : work.lock.file(ctxt);
        lock_id = work.lock.card || !work.lock.id ? card_id_bdf(card_ctxt_id(ctxt)) : work.lock.id(ctxt);
        const int32_t rc = card_lock_acquire(&fd, lock_id, lock_file, &ctxt.error, work.lock.policy);
        if (rc != 0) {
            ctxt.status = rc;
            return;
        }
    }
    const auto began = std::chrono::steady_clock::now();
    note.ran.store(true, std::memory_order_release);
    if (child) {
        card_fork_result_s r = card_fork_finish(*child, work.fork.opts);
        work.fork.take(ctxt, r);
    } else {
        work.cb(ctxt);
    }
    const auto ran = std::chrono::steady_clock::now() - began;
    // Released before the card shows finished: once a progress table has
    // ended, the card is free for the next command.
    if (work.lock.used()) card_lock_release(fd, lock_id, lock_file, &ctxt.error, work.lock.policy);
    note.run_ms.store(std::chrono::duration_cast<std::chrono::milliseconds>(ran).count(), std::memory_order_release);
}

// One run's contexts and jobs, before the jobs start.
template <card_worker_ctxt Ctx>
struct run_s {
    std::vector<std::shared_ptr<Ctx>> ctxts;               // per card, also for a card given no worker
    std::vector<std::shared_ptr<card_worker_note_s>> notes;  // per card
    std::vector<card_job_t> jobs;                          // one per card given a worker
    std::vector<int> errs;                                 // per card: ETIMEDOUT for a card given no worker
    std::chrono::steady_clock::time_point deadline;
};

// Each card's context with its card and fill, its child and its job. Inside
// a command, a card the command gave up on gets no worker, and neither does
// any card once no time is left: an action must not begin on a card after
// its command has given up on it.
template <card_worker_ctxt Ctx>
run_s<Ctx> prepare(const std::vector<card_ctxt_id_t<Ctx>>& cards, const card_work_s<Ctx>& work,
                   std::chrono::seconds grace, const card_job_wrap_t& wrap) {
    run_s<Ctx> run;
    run.errs.assign(cards.size(), 0);
    run.ctxts.reserve(cards.size());
    run.notes.reserve(cards.size());
    run.jobs.reserve(cards.size());
    const card_cmd_scope* cmd = card_cmd_scope::current();
    run.deadline = card_workers_deadline(card_work_timeout(work), grace);
    const bool no_time_left = cmd && std::chrono::steady_clock::now() >= run.deadline;
    // One copy of the work for every job: a job abandoned at the deadline
    // keeps it alive as long as it runs.
    auto shared_work = std::make_shared<const card_work_s<Ctx>>(work);
    for (size_t i = 0; i < cards.size(); i++) {
        auto ctxt = std::make_shared<Ctx>();
        card_ctxt_id(*ctxt) = cards[i];
        if (work.fill) work.fill(*ctxt);
        auto note = std::make_shared<card_worker_note_s>();
        if (no_time_left || (cmd && cmd->late(card_id_bdf(cards[i])))) {
            run.errs[i] = ETIMEDOUT;
        } else {
            std::shared_ptr<card_fork_s> child;
            if (work.start || work.fork.query) {
                sdk::deadline_scope scope(run.deadline);
                if (work.start) work.start(*ctxt);
                if (work.fork.query) child = std::make_shared<card_fork_s>(card_fork_start(work.fork.query(*ctxt)));
            }
            run.jobs.emplace_back([ctxt, note, shared_work, child, wrap] {
                if (!wrap) return job_run(*ctxt, *note, *shared_work, child.get());
                wrap([&] { job_run(*ctxt, *note, *shared_work, child.get()); });
            });
        }
        run.ctxts.push_back(std::move(ctxt));
        run.notes.push_back(std::move(note));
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
    std::vector<std::shared_ptr<Ctx>> ctxts = run.ctxts;
    for (size_t i = 0; i < ctxts.size(); i++) {
        if (run.errs[i] == 0) continue;
        auto failed = std::make_shared<Ctx>();
        card_ctxt_id(*failed) = cards[i];
        failed->status = -1;
        failed->error = work.fail_text
                            ? work.fail_text(*failed, run.errs[i])
                            : nic_msg_format(cards[i], "ERROR - " + std::string(strerror(run.errs[i])) + "\n");
        ctxts[i] = std::move(failed);
    }
    return ctxts;
}

}  // namespace card_workers_detail

template <card_worker_ctxt Ctx>
std::vector<std::shared_ptr<Ctx>> card_workers_run(const std::vector<card_ctxt_id_t<Ctx>>& cards,
                                                   const card_work_s<Ctx>& work, const card_job_wrap_t& wrap = nullptr) {
    auto run = card_workers_detail::prepare(cards, work, std::chrono::seconds(0), wrap);
    std::vector<int> job_errs = work.per_join ? card_jobs_run_per_join(std::move(run.jobs), card_work_timeout(work))
                                              : card_jobs_run_until(std::move(run.jobs), run.deadline);
    return card_workers_detail::finish(run, cards, work, job_errs);
}

// The workers of card_workers_run, started at once and collected later, for
// a runner that shows their progress meanwhile:
//
//   card_workers_async<fw_ctxt_s> workers(handles, {.cb = fw_update_cb, .timeout_s = 60, .fill = ...});
//   while (...) draw(workers.live(i), workers.ended(i));   // read what the workers publish safely
//   auto ctxts = workers.join();                           // as card_workers_run returns them
//
// grace: the workers' waits on their cards end this long after the deadline
// (a worker that must finish its clean-up on the card after its command has
// given up waiting for it).
template <card_worker_ctxt Ctx>
class card_workers_async {
  public:
    card_workers_async(const std::vector<card_ctxt_id_t<Ctx>>& cards, const card_work_s<Ctx>& work,
                       std::chrono::seconds grace = std::chrono::seconds(0), const card_job_wrap_t& wrap = nullptr)
        : cards_(cards), work_(work), run_(card_workers_detail::prepare(cards, work, grace, wrap)) {
        for (size_t i = 0, j = 0; i < cards_.size(); i++) job_of_.push_back(run_.errs[i] == 0 ? j++ : SIZE_MAX);
        jobs_ = std::make_unique<card_jobs_s>(std::move(run_.jobs), run_.deadline);
    }
    card_workers_async(const card_workers_async&) = delete;
    card_workers_async& operator=(const card_workers_async&) = delete;

    // The context a card's worker writes (for a card given no worker, one
    // that holds what fill gave it). A worker abandoned at the deadline
    // keeps writing its own; read only what it publishes safely.
    const Ctx& live(size_t i) const { return *run_.ctxts[i]; }
    Ctx& live(size_t i) { return *run_.ctxts[i]; }
    const card_worker_note_s& note(size_t i) const { return *run_.notes[i]; }
    // The card's worker has returned, or was abandoned at the deadline, or
    // the card was given none.
    bool ended(size_t i) const { return job_of_[i] == SIZE_MAX || jobs_->ended(job_of_[i]); }
    // Waits for the end (never past the deadline); the contexts as
    // card_workers_run returns them.
    std::vector<std::shared_ptr<Ctx>> join() { return card_workers_detail::finish(run_, cards_, work_, jobs_->wait()); }

  private:
    std::vector<card_ctxt_id_t<Ctx>> cards_;
    card_work_s<Ctx> work_;
    card_workers_detail::run_s<Ctx> run_;
    std::vector<size_t> job_of_;  // per card, its job's index; SIZE_MAX: none
    std::unique_ptr<card_jobs_s> jobs_;
};
