#include "app/runtime/card_replay.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "app/runtime/card_info.h"
#include "app/runtime/card_lock.h"
#include "app/runtime/runtime.h"
#include "base/card_prefix.h"
#include "base/sys_util.h"
#include "sdk/include/sdk/bdf.h"

namespace {

const char* const k_recursive_env = "RECURSIVE_NIC_DEFAULT_CONFIG";

bool replay_debug_on() {
    const char* val = getenv("TARVOK_CARD_STATE_DEBUG");
    return val && static_cast<uint8_t>(strtol(val, nullptr, 10)) != 0;
}

// Appends the file's command lines: those holding "tarvok" with no "#" before
// it, whole. false when the file cannot be opened.
bool replay_lines_read(const std::string& path, std::vector<std::string>* lines) {
    std::ifstream in(path);
    if (!in.is_open()) return false;
    for (std::string line; std::getline(in, line);) {
        size_t word = line.find("tarvok");
        if (word == std::string::npos) continue;
        size_t hash = line.find('#');
        if (hash != std::string::npos && hash < word) continue;
        lines->push_back(std::move(line));
    }
    return true;
}

// Where the shell would start a comment in line: an unquoted "#" that begins
// a word. npos for none.
size_t shell_comment_pos(const std::string& line) {
    char quote = 0;
    for (size_t i = 0; i < line.size(); i++) {
        char c = line[i];
        if (quote) {
            if (c == quote) {
                quote = 0;
            } else if (quote == '"' && c == '\\') {
                i++;
            }
            continue;
        }
        if (c == '\\') {
            i++;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '#' && (i == 0 || strchr(" \t;&|()<>", line[i - 1]))) {
            return i;
        }
    }
    return std::string::npos;
}

// The shell line of one command line for one card. The card option and the
// redirection go before a trailing comment, where the shell still reads them:
// after it, the line would run without -c, on every card.
std::string replay_shell_cmd(const std::string& line, const std::string& uuid) {
    static const std::string k_assign = std::string(k_recursive_env) + "=1 ";
    std::string cmd = line;
    size_t sudo = cmd.find("sudo ");
    if (sudo != std::string::npos) {
        cmd.insert(sudo + strlen("sudo "), k_assign);
    } else {
        cmd.insert(0, k_assign);
    }
    const std::string card_opt = " -c " + uuid + " 2>&1";
    size_t hash = shell_comment_pos(cmd);
    if (hash == std::string::npos) return cmd + card_opt;
    size_t end = hash;
    while (end > 0 && (cmd[end - 1] == ' ' || cmd[end - 1] == '\t')) end--;
    return cmd.substr(0, end) + card_opt + " " + cmd.substr(hash);
}

bool is_dir(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// One card's turn: the card's own log lines, after the header lines every
// card's log starts with.
struct replay_card_s {
    const card_s& card;
    const std::vector<std::string>& lines;
    const bool force;
    const std::string& header;
    card_cmd_ctxt_s& result;
    std::string lock_file;
    std::string state_file;
    std::string log;
    bool ran = false;  // its lines were run
};

void replay_log(replay_card_s& r, const std::string& text) { r.log += current_time_str() + " " + text; }

bool replay_generation_changed(replay_card_s& r) {
    struct stat st;
    // A name that is there but no plain file (a dangling link included) is
    // refused below, not taken for a card never replayed.
    if (lstat(r.state_file.c_str(), &st) != 0 && errno == ENOENT) return true;
    std::string why;
    int fd = root_file_open(r.state_file, O_RDONLY, 0, &why);
    if (fd < 0) {
        replay_log(r, nic_msg_format(r.card, "ERROR - Failed to open the generation id " + r.state_file + "\n"));
        return false;
    }
    // Only the first line counts; a generation id is 36 characters.
    char buf[128];
    ssize_t n;
    while ((n = read(fd, buf, sizeof(buf))) < 0 && errno == EINTR) {
    }
    close(fd);
    std::string recorded(buf, n > 0 ? static_cast<size_t>(n) : 0);
    if (recorded.empty()) return true;
    recorded.resize(std::min(recorded.find('\n'), recorded.size()));
    return recorded != r.card.generation_id;
}

// Stops at the first failing line: the later lines may build on it.
bool replay_card_lines(replay_card_s& r) {
    for (const auto& line : r.lines) {
        std::string cmd = replay_shell_cmd(line, r.card.uuid);
        std::string out;
        if (shell_cmd_run(cmd, out, false) != 0) {
            replay_log(r, "Failed to execute \"" + cmd + "\"\n");
            r.log += out;
            r.result.rc = -1;
            r.result.err = r.header + r.log;
            return false;
        }
    }
    return true;
}

// A state that cannot be written only means the next selection replays
// again; the card log says why.
void replay_state_write(replay_card_s& r) {
    std::string why;
    int fd = root_file_open(r.state_file, O_WRONLY | O_CREAT | O_TRUNC, 0644, &why);
    if (fd >= 0) {
        const std::string text = r.card.generation_id + "\n";
        ssize_t n = write(fd, text.data(), text.size());
        if (n != static_cast<ssize_t>(text.size())) why = n < 0 ? strerror(errno) : "short write";
        if (close(fd) != 0 && why.empty()) why = strerror(errno);
        if (why.empty()) return;
    }
    replay_log(r, nic_msg_format(r.card, "ERROR - Failed to write the generation id " + r.state_file + ", err - " +
                                             why + "\n"));
}

// Without a log file the reason goes to stderr: it is the only place left
// where the administrator sees that the operational directory is unusable.
void replay_card_log_write(replay_card_s& r) {
    std::string text = r.header + r.log;
    // A card without a valid BDF has no log file to name.
    if (text.empty() || !sdk::bdf_format_ok(r.card.bdf)) return;
    std::string why;
    FILE* f = tarvok_debug_log_file_create(r.card.bdf, &why);
    if (!f) {
        const std::string line = nic_msg_format(r.card, "ERROR - Failed to open the card log file " +
                                                            tarvok_debug_log_file_name(r.card.bdf) + ", err - " +
                                                            why + "\n");
        r.log += line;
        fputs(line.c_str(), stderr);
        return;
    }
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

void replay_card(replay_card_s& r) {
    // The BDF names a directory, a lock and a log file, and the UUID goes onto
    // a shell line: a card not named by both is not touched.
    if (!sdk::bdf_format_ok(r.card.bdf) || !card_uuid_validate(r.card.uuid, false)) {
        replay_log(r, nic_msg_format(r.card, "ERROR - Invalid card BDF or UUID\n"));
        r.result.rc = -1;
        r.result.err = r.header + r.log;
        return;
    }
    const std::string dir = conf_dir_get() + "/" + r.card.bdf;
    r.lock_file = dir + "/" + "tarvok_card_state.lock";
    r.state_file = dir + "/" + "tarvok_card_state.txt";
    const bool dir_known = is_dir(dir);
    if (!dir_known) {
        std::string err;
        if (dir_create(dir, &err) != 0) {
            replay_log(r, err);
            return;
        }
    }
    int lock_fd = 0;
    std::string lock_err;
    if (card_lock_acquire(&lock_fd, r.card.bdf, r.lock_file, &lock_err) != 0) {
        if (dir_known && !getenv(k_recursive_env)) {
            replay_log(r, nic_msg_format(r.card, "ERROR - Failed to take a lock " + r.lock_file + "\n"));
        }
        replay_log(r, lock_err);
        return;
    }
    // A new directory has no state to compare with.
    if (r.force || !dir_known || replay_generation_changed(r)) {
        r.ran = true;
        if (replay_card_lines(r) && !r.force) replay_state_write(r);
    }
    std::string release_err;
    card_lock_release(lock_fd, r.card.bdf, r.lock_file, &release_err);
}

}  // namespace

std::string tarvok_debug_log_file_name(const std::string& bdf) { return oper_dir_get() + "tarvok_card_" + bdf + ".log"; }

FILE* tarvok_debug_log_file_create(std::string bdf, std::string* why) {
    if (!sdk::bdf_format_ok(bdf)) {
        if (why) *why = "invalid card BDF";
        return nullptr;
    }
    const std::string dir = oper_dir_get();
    std::string dir_why;
    if (!root_dir_ok(dir, &dir_why)) {
        if (why) *why = "operational directory " + dir + ": " + dir_why;
        return nullptr;
    }
    int fd = root_file_open(tarvok_debug_log_file_name(bdf), O_WRONLY | O_APPEND | O_CREAT, 0644, why);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, "ae");
    if (!f) {
        if (why) *why = strerror(errno);
        close(fd);
    }
    return f;
}

std::vector<std::string> card_default_config_apply(std::vector<card_s> cards, bool force,
                                                   std::vector<card_cmd_ctxt_s>* results) {
    std::vector<std::string> ran;
    const bool debug = replay_debug_on();
    // Each card's log starts from these lines only, not from the cards
    // before it: a card's log file and error text speak of that card.
    std::string header;
    std::string all_log;
    std::vector<std::string> lines;
    const std::string hook_file = conf_dir_get() + "/" + "velnor_init_hook.txt";
    const std::string cfg_file = conf_dir_get() + "/" + "velnor_default_cfg.txt";
    if (!replay_lines_read(hook_file, &lines)) {
        header += "VELNOR init hook config file " + hook_file + " not found\n";
    }
    if (!replay_lines_read(cfg_file, &lines)) {
        header += "Failed to open default-config file " + cfg_file + "\n";
    } else if (lines.empty()) {
        header += "Empty command list, skipping\n";
    } else {
        for (const auto& card : cards) {
            card_cmd_ctxt_s result{0, "", card};
            replay_card_s r{card, lines, force, header, result, "", "", ""};
            replay_card(r);
            if (r.ran) ran.push_back(card.bdf);
            replay_card_log_write(r);
            all_log += r.log;
            if (results) results->push_back(std::move(result));
        }
    }
    if (debug) printf("%s\n", (header + all_log).c_str());
    return ran;
}
