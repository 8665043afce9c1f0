/*
 * Shared helpers: making directories with the failure reported on standard error, running programs
 * or pipelines whose captured output loses one trailing newline and whose status folds to 0 or
 * 255, hashing and probing files, the empty SIGINT handler, the interruption status, and a
 * backtrace printer. The printer demangles each frame's function name in one heap buffer reused
 * across frames.
 */
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_util.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include "base/sys_util.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_state.h"
#include "sdk/include/sdk/sha512.h"

int32_t fw_mkdir_p(const std::string& path) {
    std::string err;
    int32_t rc = dir_create(path, &err);
    // dir_create fills err only on failure, so standard error gets a line only when rc is nonzero.
    if (rc != 0) fputs(err.c_str(), stderr);
    return rc;
}

namespace {

// Shared by both runners, so a program and a pipeline trim and fold their status the same way.
int32_t capture_result(run_result_s r, std::string& out) {
    out = std::move(r.out);
    // Only one newline goes: "1.2\n\n" leaves "1.2\n".
    if (!out.empty() && out.back() == '\n') out.pop_back();
    // Any nonzero status becomes 255, so the caller cannot tell an exit code from a failure to
    // start.
    return r.status == 0 ? 0 : 255;
}

}  // namespace

int32_t fw_shell_exec_capture(const std::vector<std::string>& argv, std::string& out) {
    return capture_result(run_argv(argv), out);
}

int32_t fw_pipeline_exec_capture(const std::vector<std::vector<std::string>>& stages, std::string& out) {
    return capture_result(run_pipeline(stages), out);
}

bool calculate_sha512_hash(const std::string& path, std::string& out) {
    // O_NONBLOCK keeps the open from waiting, for example on a FIFO with no writer; O_CLOEXEC
    // keeps the descriptor out of programs started later.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    sdk::sha512_s h;
    // On the heap: a thread_local buffer would be set up in every thread
    // the program starts, hashing or not.
    constexpr size_t k_buf = 1 << 16;
    std::unique_ptr<uint8_t[]> buf(new uint8_t[k_buf]);
    ssize_t n;
    while ((n = read(fd, buf.get(), k_buf)) > 0) h.update(buf.get(), static_cast<size_t>(n));
    close(fd);
    // A read error after a partial read returns false with out untouched, so no digest of part of
    // a file is ever reported.
    if (n < 0) return false;
    out = h.hex();
    return true;
}

bool fw_file_exists(const std::string& path) { return std::ifstream(path).is_open(); }

// Empty handler: SIGINT is caught and dropped instead of ending the process.
void fw_sigint_ignore(int) {}

sdk::sdk_ret_t fw_interrupted_before(const fw_session_s& ses, const std::string& partition) {
    FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Interrupted, %s left as it was", partition.c_str());
    return sdk::SDK_RET_ERR;
}

void fw_print_stack_trace(FILE* out) {
    fputs("stack trace:\n", out);
    void* frames[64];
    // At most 64 frames; deeper ones are not printed.
    int n = backtrace(frames, 64);
    if (n <= 0) {
        fputs("  <empty, possibly corrupt>\n", out);
        return;
    }
    char** lines = backtrace_symbols(frames, n);
    if (!lines) return;
    size_t cap = 256;
    char* name = static_cast<char*>(malloc(cap));
    // Frame 0 is this function.
    for (int i = 1; i < n; i++) {
        // "module(function+offset) [address]"
        char* open = strchr(lines[i], '(');
        char* plus = open ? strchr(open, '+') : nullptr;
        char* close = plus ? strchr(plus, ')') : nullptr;
        // A line with no "(", "+" or ")", or with nothing between "(" and "+" (such as
        // "mod(+0x10)"), has no function name to demangle and is printed as it is.
        if (!open || !plus || !close || plus == open + 1) {
            fprintf(out, "  %s\n", lines[i]);
            continue;
        }
        *open = *plus = *close = '\0';
        int status = 0;
        // The buffer and cap are handed in so __cxa_demangle can reuse or realloc them.
        char* demangled = abi::__cxa_demangle(open + 1, name, &cap, &status);
        if (status == 0 && demangled) {
            name = demangled;  // may have grown
            fprintf(out, "  %s : %s+%s\n", lines[i], name, plus + 1);
        } else {
            fprintf(out, "  %s : %s()+%s\n", lines[i], open + 1, plus + 1);
        }
    }
    free(name);
    // backtrace_symbols returns one allocation holding every line, so a single free releases them
    // all.
    free(lines);
}
