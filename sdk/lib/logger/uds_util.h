// Small helpers for the card-side layers' local sockets.
#pragma once

#include <cstdint>

// Sets or clears O_NONBLOCK on fd; *old_flags receives the file-status flags
// found. 0, or -1 (traced at level 1).
int32_t uds_iofd_set_blocking(int32_t fd, bool blocking, uint32_t* old_flags);
