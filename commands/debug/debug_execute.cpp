#include "commands/debug/debug_execute.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <thread>

#include "app/runtime/card_flags.h"
#include "app/runtime/card_ipc.h"
#include "app/runtime/card_run.h"
#include "app/runtime/runtime.h"
#include "base/text_field.h"
#include "cardmsg/jvx_debug_msg.h"
#include "sdk/include/sdk/deadline.h"

using Cobalt::detail::Command;

namespace {

constexpr Cobalt::FlagRule k_rules[] = {
    Cobalt::Required("cmd", "ERROR - Command string cannot be empty\n").Help(),
};

// A busy shell is asked again this many times in all, 2 seconds apart.
constexpr int k_busy_tries = 5;
constexpr auto k_busy_wait = std::chrono::seconds(2);
// Replies without output in a row, 500 microseconds apart, after which a
// shell that has not ended its output is given up.
constexpr int k_idle_polls = 2000;
constexpr auto k_poll_gap = std::chrono::microseconds(500);
// What one card's command may write: a shell that never stops writing ends
// here rather than in the host's memory.
constexpr size_t k_output_max = 16u << 20;

constexpr int k_separator_width = 100;

// The shell's failure texts, under the card prefix.
std::string card_shell_wording(const card_msg_fail_s& f) {
    const card_msg_result_s& r = f.result;
    std::string text = "ERROR - Executing shell command failed, ";
    switch (r.fault) {
        case CARD_MSG_CARD_ERR:
            text += "err " + std::to_string(r.card_err);
            break;
        case CARD_MSG_STATUS:
            text += "status " + std::to_string(r.status);
            break;
        default:
            // What the exchange returned: -1 when it failed, else a reply
            // that ends inside its header.
            text += "ret " + std::to_string(r.len);
            break;
    }
    return nic_msg_format(f.uuid, f.bdf, text + "\n");
}

// Waits d, never past the worker's deadline: false once that has passed (or
// the runner has given up on the worker).
bool shell_wait(std::chrono::microseconds d) {
    if (sdk::deadline_passed() || card_worker_abandoned()) return false;
    auto until = sdk::deadline_clock::now() + d;
    if (sdk::t_deadline && *sdk::t_deadline < until) until = *sdk::t_deadline;
    std::this_thread::sleep_until(until);
    return true;
}

// The run of one command on one card: 0, or -1 with ctxt.error set.
int32_t card_shell_run(card_shell_cmd_ctxt_s& ctxt) {
    auto fail = [&ctxt](const std::string& text) {
        ctxt.error = nic_msg_format(ctxt.card, "ERROR - " + text);
        return -1;
    };
    if (ctxt.command.size() > CARD_SHELL_CMD_MAX) return fail("Shell command length is too big\n");
    card_ipc_channel_s ch;
    if (!card_ipc_open(&ch, ctxt.card).empty()) {
        return fail("Failed to connect to NIC " + ctxt.card.bdf + " for executing shell command\n");
    }

    // The marker is unique to this run among the workers of the process: the
    // address of its request.
    card_shell_req_s run{};
    memcpy(run.cmd, ctxt.command.data(), ctxt.command.size());
    const int n = snprintf(run.marker, CARD_SHELL_MARKER_MAX + 1, "stop%" PRIxPTR, reinterpret_cast<uintptr_t>(&run));
    const std::string_view marker(run.marker, static_cast<size_t>(n));
    card_shell_req_s poll{};
    poll.mode = CARD_SHELL_MODE_POLL;

    const card_shell_req_s* req = &run;
    card_shell_rsp_s rsp;
    int busy_left = k_busy_tries;
    int idle_left = k_idle_polls;
    for (;;) {
        card_msg_result_s r;
        std::string text = card_ipc_exchange(&ch, ctxt.card, k_card_shell_msg, *req, &rsp,
                                             {.strict = true, .wording = card_shell_wording}, &r);
        if (!text.empty()) {
            ctxt.error = std::move(text);
            return -1;
        }
        if (rsp.busy) {
            // Busy while polling too: the shell lost the command, which goes
            // again as a new one.
            if (--busy_left == 0) {
                ctxt.partial = true;
                return fail("Card shell busy, command not executed\n");
            }
            req = &run;
            if (!shell_wait(k_busy_wait)) return fail("Card shell busy, command not executed\n");
            continue;
        }
        // Output bytes the reply holds past its header; a longer reply's tail
        // was not kept.
        const uint64_t held = std::min<uint64_t>(r.len, sizeof(rsp)) - CARD_SHELL_RSP_HDR;
        if (rsp.length > held) return fail("Executing shell command failed, length " + std::to_string(rsp.length) + "\n");
        if (rsp.length != 0) {
            const size_t before = ctxt.output.size();
            ctxt.output.append(reinterpret_cast<const char*>(rsp.out), rsp.length);
            // The marker may have begun in the reply before.
            const size_t from = before > marker.size() - 1 ? before - (marker.size() - 1) : 0;
            const size_t at = ctxt.output.find(marker, from);
            if (at != std::string::npos) {
                ctxt.output.resize(at);
                return 0;
            }
            if (ctxt.output.size() > k_output_max) {
                ctxt.partial = true;
                return fail("Shell command output too long, output incomplete\n");
            }
            idle_left = k_idle_polls;
        } else if (--idle_left == 0) {
            ctxt.partial = true;
            return fail("End marker not received, output incomplete\n");
        }
        req = &poll;
        if (!shell_wait(k_poll_gap)) return fail("End marker not received, output incomplete\n");
    }
}

void card_shell_output_print(const card_shell_cmd_ctxt_s& ctxt) {
    if (ctxt.status != 0 && !ctxt.partial) return;
    fprintf(stdout, "NIC : %s (%s)\n\n", ctxt.card.uuid.c_str(), ctxt.card.bdf.c_str());
    text_safe_lines_write(ctxt.output, stdout);
    fputs("\n", stdout);
    print_separator(k_separator_width, stdout);
    fputs("\n", stdout);
}

}  // namespace

void DebugExecuteCommand::RegisterFlags() {
    register_card_flags(this, {.kind = CARD_FLAGS_OWN});
    Command::AddFlag(
        this, &cmd, "cmd",
        {.shorthand = "s", .usage = "Specify firmware shell command to execute", .value_name = "fw-shell-cmd"});
}

void card_shell_command_execute_cb(card_shell_cmd_ctxt_s& ctxt) { ctxt.status = card_shell_run(ctxt); }

int DebugExecuteCommand::Run(const std::vector<std::string>& args) {
    // Before any card is selected.
    if (Cobalt::detail::CheckFlags(this, k_rules) != 0) return -1;
    const std::string command = cmd;
    return card_view_run<card_shell_cmd_ctxt_s>(this, {
        .work = {.cb = card_shell_command_execute_cb,
                 .timeout_s = 300,
                 .fill = [command](auto& c) { c.command = command; }},
        .errors = {.blank_before_first = true, .blank_after = true},
        .text = card_shell_output_print,
        // A card that failed without the end of its output still shows it.
        .text_failed = true,
    });
}
