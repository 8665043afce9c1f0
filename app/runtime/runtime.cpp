/*
 * Process-wide run-time helpers. Each directory getter resolves its environment variable at most
 * once through call_once and stores the result in the dirs module, which later calls read back.
 * The remaining functions are independent: a command time-out from the environment, a shell
 * runner, a number-list parser, local time text, JSON key text and separator lines.
 */
#include "app/runtime/runtime.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <stdexcept>

#include <sys/wait.h>

#include "base/dirs.h"
#include "base/root_dir.h"
#include "cli/cobalt.h"

namespace {

std::once_flag g_tarvok_oper_dir_once;
std::once_flag g_tarvok_conf_dir_once;

// An unset variable yields the fallback, but a set path that fails the access check ends the
// process instead of falling back.
std::string dir_fix(const char* var, const std::string& fallback) {
    const char* val = getenv(var);
    if (!val) return fallback;
    if (access(val, R_OK | W_OK | X_OK) != 0) {
        fprintf(stderr, "ERROR - %s %s doesn't exist or doesn't have required permissions, err %s\n", var, val,
                strerror(errno));
        exit(1);
    }
    return val;
}

}  // namespace

std::string oper_dir_get() {
    std::call_once(g_tarvok_oper_dir_once,
                   [] { dirs_oper_set(dir_fix("VELNOR_OPER_DIR", k_default_oper_dir)); });
    return dirs_oper();
}

std::string conf_dir_get() {
    std::call_once(g_tarvok_conf_dir_once,
                   [] { dirs_conf_set(dir_fix("VELNOR_CONF_DIR", k_default_conf_dir)); });
    return dirs_conf();
}

int32_t oper_dir_make(std::string* why) {
    // On failure the result is the errno left by root_dir_open.
    return root_dir_open(oper_dir_get(), "", ROOT_DIR_MAKE, why) ? 0 : errno;
}

int cmd_timeout_get(int default_s) {
    const char* val = getenv("TARVOK_CMD_TIMEOUT");
    if (!val) return default_s;
    // Zero, a negative number or a word would put the deadline at the start
    // and fail every card at once; such a value is taken as unset.
    char* end = nullptr;
    // Cleared so that an ERANGE seen afterwards comes from this strtol alone. For example, "30s"
    // stops at 's' and "0" fails secs <= 0, so both yield default_s.
    errno = 0;
    long secs = strtol(val, &end, 10);
    if (end == val || *end != '\0' || errno == ERANGE || secs <= 0 || secs > INT_MAX) return default_s;
    return static_cast<int>(secs);
}

int shell_cmd_run(const std::string& cmd, std::string& out, bool drop_newline) {
    out.clear();
    // Mode "e" sets close-on-exec on the pipe, so other children started later do not inherit it.
    FILE* pipe = popen(cmd.c_str(), "re");
    if (!pipe) return -1;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), pipe)) > 0) {
        out.append(buf, n);
    }
    int st = pclose(pipe);
    // A normal exit with code 3 returns 3; a command killed by a signal returns its raw wait
    // status unchanged.
    if (st != -1 && WIFEXITED(st)) st = WEXITSTATUS(st);
    if (drop_newline && !out.empty() && out.back() == '\n') out.pop_back();
    return st;
}

int parse_u32_list(const std::string& text, std::vector<uint32_t>& out) {
    for (const std::string& piece : Cobalt::detail::SplitList(text)) {
        unsigned long val;
        try {
            // stoul reports both a non-number and an out-of-range value by exceptions derived from
            // logic_error, and either one ends parsing.
            val = std::stoul(piece, nullptr, 10);
        } catch (const std::logic_error&) {
            return -1;
        }
        // unsigned long can exceed 32 bits, so a value such as 4294967296 passes stoul and is
        // refused here.
        if (val > UINT32_MAX) return -1;
        out.push_back(static_cast<uint32_t>(val));
    }
    return 0;
}

std::string current_time_str() {
    time_t now = time(nullptr);
    char buf[64];
    if (!ctime_r(&now, buf)) return "";
    std::string text(buf);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

std::string format_string_for_json(const std::string& label) {
    std::string key(label);
    for (char& c : key) {
        if (c == ' ') {
            c = '_';
        } else if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return key;
}

void print_separator(int count, FILE* stream) {
    // A zero or negative count leaves a bare line feed.
    std::string line(count > 0 ? count : 0, '-');
    line.push_back('\n');
    fwrite(line.data(), 1, line.size(), stream);
}
