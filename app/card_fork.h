// A card query run in a child process forked from the card's worker thread:
// the child does the query, hands two blocks of bytes back over a pipe (each
// an unsigned 64-bit length in host byte order, then that many bytes) and
// ends; the worker reads both blocks, then waits for that child and no other.
// Buffered stdio is flushed before the fork; the child keeps stdio and its
// write end and closes every other descriptor it inherited.
//
//   card_fork_result_s r = card_fork_query([&](std::string (&blocks)[2]) {
//       jvx_..._rsp_s rsp;
//       jvx_status_e st = jvx_...(&req, &rsp);   // fills blocks[1] through its callback
//       blocks[0] = rsp.error;
//       return st == JVX_STATUS_OK ? 0 : -1;
//   }, {.max_block = 8u << 20});
//   ctxt.status = r.status;
//
// The child asks for SIGTERM when the thread that forked it ends, and ends
// itself with _exit: no exit handlers, no flush of the parent's buffered
// output, no second audit record. It must do as little as it can: other
// threads of the parent may have held locks at the fork.
#pragma once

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

// Runs query in a forked child; its result (0 for success) is the child's
// exit status, its blocks what the child sends.
card_fork_result_s card_fork_query(const std::function<int(std::string (&blocks)[2])>& query,
                                   const card_fork_opts_s& opts = {});
