#include "app/runtime/card_workers.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "base/sys_util.h"
#include "nic_ipc/nic_ipc_pci.h"
#include "sdk/include/sdk/deadline.h"
#include "sdk/include/sdk/store_write.h"

namespace {

// Shared by the runner and every worker of one run, so that a late worker
// can still report its end after the runner has returned.
struct card_jobs_state_s {
    explicit card_jobs_state_s(size_t n) : done(n, 0), abandoned(new std::atomic<bool>[n]) {
        for (size_t i = 0; i < n; i++) abandoned[i] = false;
    }
    std::mutex lock;
    std::condition_variable all_done;
    size_t running = 0;          // under lock
    std::vector<uint8_t> done;   // under lock; 2: ended at or after the deadline
    std::chrono::steady_clock::time_point deadline;
    std::unique_ptr<std::atomic<bool>[]> abandoned;  // written under lock
    std::chrono::milliseconds per_join{0};
};

struct card_job_start_s {
    std::shared_ptr<card_jobs_state_s> state;
    size_t idx;
    card_job_t job;
};

thread_local const std::atomic<bool>* t_card_worker_abandoned;
// Workers given up at their deadline that have not returned yet, over every
// run of the process: counted up when the runner gives one up, down when it
// returns, both under its run's lock.
std::atomic<size_t> g_card_workers_left_running{0};


// Worker stacks come from one mapping made before the first thread starts:
// the C library would map (and at the thread's end release) a stack for each
// thread, and on a host of many CPUs every such change of the process's
// memory map stops the threads already running. Each stack has the size the
// C library gives a thread and an inaccessible page below it. Runs of one
// process reuse the mapping while no other run (nested, or an abandoned
// worker of an earlier run) may be on it; such a run maps stacks of its own.
constexpr size_t k_worker_stack = 8u << 20;
constexpr size_t k_worker_guard = 4096;
// A stack's pages come as its thread first touches them, each worker its own,
// side by side with the others (worker_stack_warm). (Making the tops present
// from the runner before each start, one system call per stack, was measured
// slower: the runner did serially what the workers do in parallel.)
constexpr size_t k_worker_stacks_size = NIC_IPC_MAX_CARDS * (k_worker_stack + k_worker_guard);

// The pages a worker's calls use below its first frame, made present by the
// worker itself in one system call as it starts: a worker that reads a
// card's memory or walks its LIFs meets some five fresh pages there, and
// each would cost it a fault, several times dearer than its share of the
// call (under a hypervisor most of all, where a fault costs more the more
// workers fault at once). Pages already there, from an earlier run on the
// same stacks, cost the call next to nothing.
constexpr size_t k_worker_stack_warm = 32 * 1024;

void worker_stack_warm() {
    char here;
    pages_populate_write(reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(&here) - k_worker_stack_warm),
                         k_worker_stack_warm);
}

std::mutex g_worker_stacks_lock;
uint8_t* g_worker_stacks = nullptr;  // the mapping runs share
bool g_worker_stacks_busy = false;   // a run, or an abandoned worker, is on it

uint8_t* worker_stacks_map() {
    void* p = mmap(nullptr, k_worker_stacks_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                   -1, 0);
    if (p == MAP_FAILED) return nullptr;
    uint8_t* stacks = static_cast<uint8_t*>(p);
    for (size_t i = 0; i < NIC_IPC_MAX_CARDS; i++) {
        uint8_t* guard = stacks + i * (k_worker_stack + k_worker_guard);
        if (mprotect(guard, k_worker_guard, PROT_NONE) != 0) {
            munmap(p, k_worker_stacks_size);
            return nullptr;
        }
    }
    return stacks;
}

struct worker_stacks_s {
    uint8_t* base = nullptr;  // null: the C library's own stacks
    bool abandoned = false;   // a worker was left running on them

    worker_stacks_s() {
        std::lock_guard<std::mutex> guard(g_worker_stacks_lock);
        if (!g_worker_stacks_busy) {
            if (!g_worker_stacks) g_worker_stacks = worker_stacks_map();
            g_worker_stacks_busy = g_worker_stacks != nullptr;
            base = g_worker_stacks;
            return;
        }
        base = worker_stacks_map();
    }
    ~worker_stacks_s() {
        if (!base) return;
        std::lock_guard<std::mutex> guard(g_worker_stacks_lock);
        if (base == g_worker_stacks) {
            g_worker_stacks_busy = abandoned;
        } else if (!abandoned) {
            munmap(base, k_worker_stacks_size);
        }
    }
    // Stack i.
    void* stack(size_t i) const { return base + i * (k_worker_stack + k_worker_guard) + k_worker_guard; }
};

void* card_job_main(void* arg) {
    worker_stack_warm();
    std::unique_ptr<card_job_start_s> start(static_cast<card_job_start_s*>(arg));
    card_jobs_state_s& state = *start->state;
    t_card_worker_abandoned = &state.abandoned[start->idx];
    {
        // Every wait on the card inside the job ends by the run's deadline.
        sdk::deadline_scope scope(state.deadline);
        // Waited for in turn, a job learns its own deadline only when its
        // turn comes: its waits end once it is given up.
        sdk::stop_scope stop(state.per_join.count() > 0 ? &state.abandoned[start->idx] : nullptr);
        start->job();
    }
    // The job's share of the context goes before the end is reported, so a
    // runner that sees the end knows the worker is done with the context.
    start->job = nullptr;
    t_card_worker_abandoned = nullptr;
    const bool late = std::chrono::steady_clock::now() >= state.deadline;
    std::lock_guard<std::mutex> guard(state.lock);
    state.done[start->idx] = late ? 2 : 1;
    if (state.abandoned[start->idx]) g_card_workers_left_running--;
    // Every end wakes the runner: waiting in turn, it waits for one job.
    --state.running;
    state.all_done.notify_one();
    return nullptr;
}

}  // namespace

namespace {
thread_local card_cmd_scope* t_card_cmd = nullptr;
}  // namespace

card_cmd_scope::card_cmd_scope(int timeout_s)
    : deadline(std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s > 0 ? timeout_s : 0)),
      saved_(t_card_cmd) {
    t_card_cmd = this;
}

card_cmd_scope::card_cmd_scope(std::chrono::milliseconds timeout)
    : deadline(std::chrono::steady_clock::now() + std::max(timeout, std::chrono::milliseconds(0))), saved_(t_card_cmd) {
    t_card_cmd = this;
}

card_cmd_scope::~card_cmd_scope() { t_card_cmd = saved_; }

card_cmd_scope* card_cmd_scope::current() { return t_card_cmd; }

bool card_cmd_scope::late(const std::string& bdf) const {
    return std::find(late_bdfs.begin(), late_bdfs.end(), bdf) != late_bdfs.end();
}

void card_cmd_scope::late_wait_refund(std::chrono::steady_clock::time_point others_done) {
    const auto now = std::chrono::steady_clock::now();
    if (now > others_done) deadline += now - others_done;
}

std::chrono::steady_clock::time_point card_workers_deadline(int timeout_s, std::chrono::seconds grace) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s > 0 ? timeout_s : 0);
    if (const card_cmd_scope* cmd = card_cmd_scope::current()) deadline = std::min(deadline, cmd->deadline);
    return deadline + grace;
}

std::chrono::steady_clock::time_point card_workers_deadline(std::chrono::milliseconds timeout,
                                                            std::chrono::seconds grace) {
    auto deadline = std::chrono::steady_clock::now() + std::max(timeout, std::chrono::milliseconds(0));
    if (const card_cmd_scope* cmd = card_cmd_scope::current()) deadline = std::min(deadline, cmd->deadline);
    return deadline + grace;
}

void card_worker_stacks_prepare() {
    std::lock_guard<std::mutex> guard(g_worker_stacks_lock);
    if (g_worker_stacks_busy) return;
    if (!g_worker_stacks) g_worker_stacks = worker_stacks_map();
}

size_t card_workers_left_running() { return g_card_workers_left_running.load(); }

bool card_worker_abandoned() {
    return t_card_worker_abandoned && t_card_worker_abandoned->load(std::memory_order_relaxed);
}

card_signals_hold_s::card_signals_hold_s(bool wanted) {
    if (!wanted) return;
    sigemptyset(&set_);
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) sigaddset(&set_, sig);
    held_ = pthread_sigmask(SIG_BLOCK, &set_, &saved_) == 0;
}

card_signals_hold_s::~card_signals_hold_s() {
    if (held_) pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

namespace {

// Whether the process handles or ignores sig: a handler then runs here, in
// the runner's thread, as delivery would have run it.
bool signal_handled(int sig, siginfo_t* info) {
    struct sigaction now {};
    if (sigaction(sig, nullptr, &now) != 0) return false;
    if (now.sa_flags & SA_SIGINFO) {
        now.sa_sigaction(sig, info, nullptr);
        return true;
    }
    if (now.sa_handler == SIG_DFL) return false;
    if (now.sa_handler != SIG_IGN) now.sa_handler(sig);
    return true;
}

}  // namespace

int card_signals_hold_s::take(int ms) {
    if (!held_) return 0;
    if (ending_ != 0 && sdk::store_writes_idle()) end_now(ending_);
    const timespec wait{ms / 1000, (ms % 1000) * 1000000L};
    siginfo_t info{};
    const int sig = sigtimedwait(&set_, &info, &wait);
    if (sig <= 0 || signal_handled(sig, &info)) return 0;
    if (first == 0) {
        first = sig;
        sdk::store_writes_interrupt();
        return sig;
    }
    // The user insists; a partition under way is still finished.
    ending_ = sig;
    if (sdk::store_writes_idle()) end_now(sig);
    return 0;
}

void card_signals_hold_s::end_if_asked() {
    if (ending_ != 0) end_now(ending_);
}

void card_signals_hold_s::end_now(int sig) {
    fflush(nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigaction(sig, &dfl, nullptr);
    // Pending on this thread while it is blocked here, delivered the moment
    // it is not.
    raise(sig);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    _exit(128 + sig);
}

void card_workers_exit(int result) {
    if (g_card_workers_left_running.load() == 0) exit(result);
    fflush(nullptr);
    quick_exit(result);
}

struct card_jobs_s::impl_s {
    std::vector<int> errs;
    std::vector<pthread_t> threads;
    std::vector<uint8_t> started;
    std::shared_ptr<card_jobs_state_s> state;
    worker_stacks_s stacks;
    bool waited = false;
};

card_jobs_s::card_jobs_s(std::vector<card_job_t>&& jobs, std::chrono::steady_clock::time_point deadline,
                         std::chrono::milliseconds per_join)
    : impl_(std::make_unique<impl_s>()) {
    const size_t n = jobs.size();
    impl_s& r = *impl_;
    r.errs.assign(n, 0);
    r.threads.resize(n);
    r.state = std::make_shared<card_jobs_state_s>(n);
    r.state->per_join = per_join;
    // One deadline for the runner and every worker, on the monotonic clock so
    // that setting the host's time cannot stretch or cut it.
    r.state->deadline = deadline;
    for (size_t i = 0; i < n; i++) {
        if (i >= NIC_IPC_MAX_CARDS) {
            r.errs[i] = EAGAIN;
            continue;
        }
        auto* start = new card_job_start_s{r.state, i, std::move(jobs[i])};
        {
            std::lock_guard<std::mutex> guard(r.state->lock);
            r.state->running++;
        }
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        if (r.stacks.base) pthread_attr_setstack(&attr, r.stacks.stack(i), k_worker_stack);
        pthread_attr_setscope(&attr, PTHREAD_SCOPE_PROCESS);  // not supported on Linux; a request only
        int rc = pthread_create(&r.threads[i], &attr, card_job_main, start);
        pthread_attr_destroy(&attr);
        if (rc != 0) {
            delete start;
            std::lock_guard<std::mutex> guard(r.state->lock);
            r.state->running--;
            r.errs[i] = rc;
        }
    }
    r.started.assign(n, 0);
    for (size_t i = 0; i < n && i < NIC_IPC_MAX_CARDS; i++) r.started[i] = r.errs[i] == 0;
}

card_jobs_s::~card_jobs_s() {
    if (!impl_->waited) wait();
}

bool card_jobs_s::ended(size_t i) const {
    const impl_s& r = *impl_;
    if (!r.started[i] || r.waited) return true;
    if (std::chrono::steady_clock::now() >= r.state->deadline) return true;
    std::lock_guard<std::mutex> guard(r.state->lock);
    return r.state->done[i] != 0;
}

std::vector<int> card_jobs_s::wait() {
    impl_s& r = *impl_;
    if (r.waited) return r.errs;
    r.waited = true;
    const size_t n = r.errs.size();
    card_jobs_state_s& state = *r.state;
    std::vector<uint8_t> abandoned(n, 0);
    {
        std::unique_lock<std::mutex> guard(state.lock);
        if (state.per_join.count() == 0) {
            state.all_done.wait_until(guard, state.deadline, [&] { return state.running == 0; });
        }
        for (size_t i = 0; i < n; i++) {
            if (!r.started[i]) continue;
            if (state.per_join.count() > 0) {
                const auto turn_ends = std::chrono::steady_clock::now() + state.per_join;
                state.all_done.wait_until(guard, turn_ends, [&] { return state.done[i] != 0; });
            }
            // A job that gave up its wait on the card at the deadline missed
            // it as much as one still waiting: both get the time-out text.
            if (state.done[i] == 2) r.errs[i] = ETIMEDOUT;
            if (state.done[i]) continue;
            state.abandoned[i] = true;
            g_card_workers_left_running++;
            abandoned[i] = 1;
            r.errs[i] = ETIMEDOUT;
        }
    }
    for (size_t i = 0; i < n; i++) {
        if (abandoned[i]) {
            r.stacks.abandoned = true;
            pthread_detach(r.threads[i]);
        } else if (r.started[i]) {
            pthread_join(r.threads[i], nullptr);
        }
    }
    return r.errs;
}

std::vector<int> card_jobs_run_until(std::vector<card_job_t>&& jobs, std::chrono::steady_clock::time_point deadline) {
    return card_jobs_s(std::move(jobs), deadline).wait();
}

std::vector<int> card_jobs_run_per_join(std::vector<card_job_t>&& jobs, std::chrono::milliseconds per_join) {
    // No wait lasts past the turns of every job before it and its own.
    const auto latest = std::chrono::steady_clock::now() + per_join * static_cast<int64_t>(jobs.size() + 1);
    return card_jobs_s(std::move(jobs), latest, per_join).wait();
}
