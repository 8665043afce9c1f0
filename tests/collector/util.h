// Helpers shared by the collector tests.
#pragma once

#include <string>

namespace collector_test {

// A fresh directory under /tmp, removed with everything in it on destruction.
struct temp_dir {
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    std::string path;
};

void write_file(const std::string& path, const std::string& content);
std::string read_file(const std::string& path);
// The whole decompressed content of a gzip file; "<unreadable>" if it is not one.
std::string gunzip(const std::string& path);
bool exists(const std::string& path);
// True once the process has ended (a zombie counts as ended), waiting up to
// wait_ms for it.
bool process_gone(int pid, int wait_ms = 2000);

}  // namespace collector_test
