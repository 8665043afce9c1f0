// A card query run in a child process: the child does the query, hands two
// blocks of bytes back over a pipe (each an unsigned 64-bit length in host
// byte order, then that many bytes) and ends; the parent reads both blocks,
// then waits for that child and no other. Buffered stdio is flushed before
// the fork; the child keeps stdio and its write end and closes every other
// descriptor it inherited.
//
//   card_fork_result_s r = card_fork_query([&](std::string (&blocks)[2]) {
//       jvx_..._rsp_s rsp;
//       jvx_status_e st = jvx_...(&req, &rsp);   // fills blocks[1] through its callback
//       blocks[0] = rsp.error;
//       return st == JVX_STATUS_OK ? 0 : -1;
//   }, {.max_block = 8u << 20});
//   ctxt.status = r.status;
//
// A fork copies the forking process's memory map, and one forked from a
// process whose worker threads run pays for them: every page any thread
// writes after the fork is copied (the C library's own per-thread state
// included), with the other processors told each time. So a per-card runner
// starts the children itself, from its own thread before any worker exists
// (card_work_s::start), and each worker only collects its card's child:
//
//   .start = [](ctxt_s& c) { c.child = card_fork_start(query_of(c)); },
//   .cb    = [](ctxt_s& c) { card_fork_result_s r = card_fork_collect(c.child, query_of(c), opts); ... },
//
// card_fork_collect forks from the calling thread when no child was started
// (a caller's own thread). The child asks for SIGTERM when the thread that
// forked it ends, and ends itself with _exit: no exit handlers, no flush of
// the parent's buffered output, no second audit record. It must do as little
// as it can: other threads of the parent may have held locks at the fork.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

struct card_fork_opts_s {
    // A block announced longer than this fails the query (the child is
    // killed rather than read further).
    uint64_t max_block = 1u << 20;
    // A block whose length never came (the child ended before writing it)
    // reads as empty; false: it fails the query.
    bool missing_is_empty = true;
};

struct card_fork_result_s {
    // 0: the child ended normally with status 0 and both blocks were read;
    // else -1.
    int32_t status = -1;
    std::string blocks[2];
    // The child's status as waitpid stored it; -1 when it was not reaped.
    int wait_status = -1;
    // Why the query failed, when the failure was not the child's own: the
    // pipe or the child could not be made ("ERROR - Failed to fork, err ..."), or a block was too long or cut
    // short. "ERROR - ...\n", without a card prefix. Empty otherwise.
    std::string error;
};

using card_fork_fn = std::function<int(std::string (&blocks)[2])>;

// A child started and not yet collected. One that is dropped uncollected is
// killed and reaped.
class card_fork_s {
  public:
    card_fork_s() = default;
    card_fork_s(card_fork_s&& o) noexcept { *this = std::move(o); }
    card_fork_s& operator=(card_fork_s&& o) noexcept;
    card_fork_s(const card_fork_s&) = delete;
    card_fork_s& operator=(const card_fork_s&) = delete;
    ~card_fork_s() { drop(); }

    // A child was started, or starting it failed (error holds why).
    bool started() const { return pid_ > 0 || !error_.empty(); }
    pid_t pid() const { return pid_; }

  private:
    friend card_fork_s card_fork_start(const card_fork_fn& query);
    friend card_fork_result_s card_fork_finish(card_fork_s& child, const card_fork_opts_s& opts);
    void drop();

    pid_t pid_ = -1;
    int fd_ = -1;  // read end of the child's pipe
    std::string error_;
};

// Forks the child that runs query. Its deadline for waits on the card is the
// calling thread's (sdk/include/sdk/deadline.h).
card_fork_s card_fork_start(const card_fork_fn& query);
// Reads the child's blocks and waits for it. Every wait ends by the calling
// thread's deadline; a child still busy then is killed.
card_fork_result_s card_fork_finish(card_fork_s& child, const card_fork_opts_s& opts = {});
// The result of the child started for this query, or of one forked now when
// none was.
card_fork_result_s card_fork_collect(card_fork_s& child, const card_fork_fn& query, const card_fork_opts_s& opts = {});
// Runs query in a child forked from the calling thread; its result (0 for
// success) is the child's exit status, its blocks what the child sends.
card_fork_result_s card_fork_query(const card_fork_fn& query, const card_fork_opts_s& opts = {});
