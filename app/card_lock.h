// Cross-process card locks: an exclusive flock on a lock file, held from
// acquire to release. Two tarvok processes that lock the same path never both
// hold it. The functions never print; they append their message lines to the
// caller's error text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Creates (0600) or opens the lock file, never through a symlink, and takes
// an exclusive non-blocking flock on it. 0 with *fd holding the locked
// descriptor (never 0), or -1 with *fd set to 0 and one line appended to *err.
// id names the card in the messages ("NIC (<id>) : " prefix); empty gives the
// unprefixed forms. A lock held elsewhere gives the "another instance might
// be running" line, or under RECURSIVE_NIC_DEFAULT_CONFIG the replay's DEBUG
// line.
int32_t card_lock_acquire(int* fd, const std::string& id, const std::string& lock_file, std::string* err);

// The lock file that keeps two programs off one card while it is reset,
// recovered, updated or queried for its firmware: the operational directory
// + "tarvok_card_" + BDF + ".lock". Only for a well-formed BDF.
std::string card_lock_file(const std::string& bdf);

// Runs work while holding the lock of the card bdf names (card_lock_file):
// 0 after work ran, or the result of card_lock_acquire when the lock could
// not be taken (work did not run). The lock's message lines go to *err.
int32_t card_lock_run(const std::string& bdf, std::string* err, const std::function<void()>& work);

// Removes the lock file, then unlocks and closes fd. fd 0 means no lock is
// held and does nothing. Each failing step appends a line to *err.
void card_lock_release(int fd, const std::string& id, const std::string& lock_file, std::string* err);
