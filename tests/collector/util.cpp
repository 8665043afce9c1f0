/*
 * Helpers shared by the collector tests: a temporary directory made under /tmp and removed with
 * all it holds when destroyed, whole-file reads and writes, gzip reading through zlib, an
 * existence test that counts dangling links, and a poll of /proc that waits for a process to end.
 */
#include "tests/collector/util.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace collector_test {

temp_dir::temp_dir() {
    char tmpl[] = "/tmp/trovek_test.XXXXXX";
    // If mkdtemp fails, path stays empty, which the fixture's SetUp asserts against.
    if (mkdtemp(tmpl)) {
        path = tmpl;
    }
}

temp_dir::~temp_dir() {
    if (!path.empty()) {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing.
        std::filesystem::remove_all(path, ec);
    }
}

void write_file(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// A missing or unreadable file yields an empty string.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string gunzip(const std::string& path) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) {
        return "<unreadable>";
    }
    std::string out;
    char buf[65536];
    int n;
    while ((n = gzread(f, buf, sizeof(buf))) > 0) {
        out.append(buf, static_cast<size_t>(n));
    }
    // n == 0 is a clean end of stream; gzdirect means the file was no gzip stream, so it too
    // counts as unreadable.
    bool ok = n == 0 && !gzdirect(f);
    gzclose(f);
    return ok ? out : "<unreadable>";
}

bool exists(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so a link whose target is missing still counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

bool process_gone(int pid, int wait_ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    for (;;) {
        std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
        size_t paren = stat.rfind(')');
        // An empty stat means no such process; rfind skips any ')' inside the command name, and
        // the state letter after ") " marks a zombie, which counts as gone.
        if (stat.empty() || (paren != std::string::npos && stat.compare(paren + 2, 1, "Z") == 0)) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace collector_test
