// What the test process itself holds, as /proc/self shows it.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace testsupport {

// Whether the process has a page table entry for the page of va.
inline bool page_present(uint64_t va) {
    int fd = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    uint64_t entry = 0;
    const bool read = fd >= 0 && pread(fd, &entry, sizeof(entry), static_cast<off_t>(va / 4096 * 8)) == 8;
    if (fd >= 0) close(fd);
    return read && (entry >> 63) != 0;
}

// The number of entries of /proc/self/fd: the open descriptors, with the
// directory's own and its dot entries.
inline size_t open_fds() {
    size_t n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) n++;
        closedir(d);
    }
    return n;
}

}  // namespace testsupport
