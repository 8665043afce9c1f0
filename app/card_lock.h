// Cross-process card locks: an exclusive flock on a lock file, held from
// acquire to release. Two tarvok processes that lock the same path never both
// hold it. The functions never print; they append their message lines to the
// caller's error text.
//
// One primitive, with two decisions its callers make explicitly (the policy):
// whether the file leaves its path when the lock is released, and whether a
// lock held elsewhere is waited for. A per-card worker takes its lock through
// its runner (card_work_s::lock, app/card_workers.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

struct card_lock_policy_s {
    // The file stays at its path after release. A removed file is made afresh
    // by the next holder, which checks it still holds the file at the path; a
    // kept file is opened as found. Keep the file where several processes
    // wait for one another: a removal could hand a second file to the next
    // process while the first is still locked.
    bool keep_file = false;
    // A lock held elsewhere is tried again until this time, then given up
    // ("err - " and the system's text for the time-out); unset: given up at
    // once ("another instance might be running").
    std::optional<std::chrono::steady_clock::time_point> wait_until = std::nullopt;
};

// Opens the lock file (made 0600 when missing), never through a symlink and
// only when it is a regular file of one name, and takes an exclusive flock on
// it. 0 with *fd holding the locked descriptor (never 0), or -1 with *fd set
// to 0 and one line appended to *err. id names the card in the messages
// ("NIC (<id>) : " prefix); empty gives the unprefixed forms, without their
// "ERROR - " head. A lock held elsewhere, not waited for, gives the "another
// instance might be running" line, or under RECURSIVE_NIC_DEFAULT_CONFIG the
// replay's DEBUG line.
int32_t card_lock_acquire(int* fd, const std::string& id, const std::string& lock_file, std::string* err,
                          const card_lock_policy_s& policy = {});

// The lock file that keeps two programs off one card while it is reset,
// recovered, updated or queried for its firmware: the operational directory
// + "tarvok_card_" + BDF + ".lock". Only for a well-formed BDF.
std::string card_lock_file(const std::string& bdf);

// Removes the lock file (unless the policy keeps it), then unlocks and closes
// fd. fd 0 means no lock is held and does nothing. Each failing step appends
// a line to *err.
void card_lock_release(int fd, const std::string& id, const std::string& lock_file, std::string* err,
                       const card_lock_policy_s& policy = {});
