// The card's debug services: the firmware shell (CARD_SHELL, endpoint 4) and
// the trace levels of the firmware modules (TRACE_LEVEL_UPDATE, endpoint 17).
//
// The shell knows a few commands: "version" (three replies of output),
// "help", "echo TEXT", "dump N" (N bytes of text lines). A command's run
// request is answered without output; each poll then gets the next piece of
// at most 488 bytes, and after the last one the end marker the run request
// named, followed by a line feed. Knobs:
//
//   cardemu ctl set 0 shell_end marker      the marker in a reply of its own (default)
//   cardemu ctl set 0 shell_end joined      the marker in the reply of the last output bytes
//   cardemu ctl set 0 shell_end split       the marker's halves in two replies
//   cardemu ctl set 0 shell_end none        no marker: the shell falls silent
//   cardemu ctl set 0 shell_end long        the first output reply claims 4000 bytes
//   cardemu ctl set 0 shell_busy 1,1,0      busy answers, one per request (the last one stays)
//
//   cardemu ctl set 0 trace_qosmgr 5        a module's trace level (TRACE_LEVEL_UPDATE sets it)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "cardmsg/jvx_debug_msg.h"
#include "emu/emu.h"

namespace {

constexpr uint32_t k_invalid_arg = 2;  // sdk::SDK_RET_INVALID_ARG
constexpr uint32_t k_long_length = 4000;

struct shell_state_s {
    std::deque<std::string> replies;  // the output still to send, one reply each
    bool claim_long = false;          // the next output reply claims k_long_length bytes
};

// What the card's shell writes for a command line.
std::string shell_output(const emu::card_state& card, const std::string& line) {
    const std::string idx = std::to_string(card.topo.index);
    if (line == "version") {
        std::string out = "Firmware : velnor-" + idx + " 1.42.0-E-" + idx + "\n";
        for (int i = 0; i < 32; i++) {
            char row[64];
            snprintf(row, sizeof(row), "  component-%02d                 : 1.%d.%d\n", i, i, 7 * i % 10);
            out += row;
        }
        return out;
    }
    if (line == "help") return "Commands: dump echo help version\n";
    if (line.rfind("echo ", 0) == 0) return line.substr(5) + "\n";
    if (line.rfind("dump ", 0) == 0) {
        const size_t n = std::min<size_t>(strtoul(line.c_str() + 5, nullptr, 10), 64u << 20);
        std::string out(n, ' ');
        for (size_t i = 0; i < n; i++) out[i] = i % 64 == 63 ? '\n' : static_cast<char>('a' + (i / 64 + i) % 26);
        return out;
    }
    return line + ": command not found\n";
}

// The replies of one run: the output in pieces, and the marker as the
// shell_end knob says.
void shell_start(emu::card_state& card, const std::string& line, const std::string& marker) {
    auto& st = card.get<shell_state_s>();
    st.replies.clear();
    const std::string out = shell_output(card, line);
    for (size_t at = 0; at < out.size(); at += CARD_SHELL_OUT_MAX) st.replies.push_back(out.substr(at, CARD_SHELL_OUT_MAX));
    const std::string& end = card.str("shell_end");
    const std::string tail = marker + "\n";
    st.claim_long = end == "long";
    if (end == "none") return;
    if (end == "joined" && !st.replies.empty() && st.replies.back().size() + tail.size() <= CARD_SHELL_OUT_MAX) {
        st.replies.back() += tail;
    } else if (end == "split") {
        st.replies.push_back(marker.substr(0, marker.size() / 2));
        st.replies.push_back(tail.substr(marker.size() / 2));
    } else {
        st.replies.push_back(tail);
    }
}

void card_shell(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const auto r = req.as<card_shell_req_s>();
    auto& st = card.get<shell_state_s>();
    card_shell_rsp_s out{};
    if (emu::script_next(card, "shell_busy", 0) != 0) {
        // A busy shell takes no command and drops the one it had.
        st.replies.clear();
        out.busy = 1;
        rsp.set(out);
        return;
    }
    if (r.mode == CARD_SHELL_MODE_RUN) {
        shell_start(card, std::string(r.cmd, strnlen(r.cmd, CARD_SHELL_CMD_MAX)),
                    std::string(r.marker, strnlen(r.marker, CARD_SHELL_MARKER_MAX)));
    } else if (r.mode != CARD_SHELL_MODE_POLL) {
        out.status = k_invalid_arg;
    } else if (!st.replies.empty()) {
        const std::string& piece = st.replies.front();
        memcpy(out.out, piece.data(), piece.size());
        out.length = st.claim_long ? k_long_length : static_cast<uint32_t>(piece.size());
        st.claim_long = false;
        st.replies.pop_front();
    }
    rsp.set(out);
}

// Trace levels per module, by the module's wire value.
const char* const k_trace_keys[] = {"trace_linkmgr", "trace_nicmgr", "trace_qosmgr"};

void trace_level_update(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const auto r = req.as<trace_level_update_req_s>();
    trace_level_update_rsp_s out{};
    if (r.module < TRACE_MODULE_LINKMGR || r.module > TRACE_MODULE_QOSMGR || r.level > TRACE_LEVEL_VERBOSE) {
        out.status = k_invalid_arg;
    } else {
        card.kv[k_trace_keys[r.module - TRACE_MODULE_LINKMGR]] = std::to_string(r.level);
    }
    rsp.set(out);
}

std::string default_end(const emu::card_topology&) { return "marker"; }
std::string set_end(emu::card_state&, const std::string& v) {
    return v == "marker" || v == "joined" || v == "split" || v == "none" || v == "long"
               ? ""
               : "marker, joined, split, none or long";
}

std::string default_trace(const emu::card_topology&) { return "1"; }
std::string set_trace(emu::card_state&, const std::string& v) {
    return v.size() == 1 && v[0] >= '0' && v[0] <= '5' ? "" : "a level from 0 to 5";
}

void shell_init(emu::card_state& card) { card.get<shell_state_s>() = shell_state_s{}; }

}  // namespace

EMU_MSG_HANDLER(k_card_shell_msg, card_shell);
EMU_MSG_HANDLER(k_trace_level_update_msg, trace_level_update);
EMU_CARD_INIT(shell_init);
EMU_STATE_KEY("shell_end", default_end, set_end);
EMU_SCRIPT_KEY("shell_busy");
EMU_STATE_KEY("trace_linkmgr", default_trace, set_trace);
EMU_STATE_KEY("trace_nicmgr", default_trace, set_trace);
EMU_STATE_KEY("trace_qosmgr", default_trace, set_trace);
