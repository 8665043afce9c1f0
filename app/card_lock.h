// Cross-process card locks: an exclusive flock on a lock file, held from
// acquire to release. Two tarvok processes that lock the same path never both
// hold it. The functions never print; they append their message lines to the
// caller's error text.
#pragma once

#include <cstdint>
#include <string>

// Creates (0600) or opens the lock file, never through a symlink, and takes
// an exclusive non-blocking flock on it. 0 with *fd holding the locked
// descriptor (never 0), or -1 with *fd set to 0 and one line appended to *err.
// id names the card in the messages ("NIC (<id>) : " prefix); empty gives the
// unprefixed forms. A lock held elsewhere gives the "another instance might
// be running" line, or under RECURSIVE_NIC_DEFAULT_CONFIG the replay's DEBUG
// line.
int32_t card_lock_acquire(int* fd, const std::string& id, const std::string& lock_file, std::string* err);

// Removes the lock file, then unlocks and closes fd. fd 0 means no lock is
// held and does nothing. Each failing step appends a line to *err.
void card_lock_release(int fd, const std::string& id, const std::string& lock_file, std::string* err);
