#include "commands/card/update_card_profile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include "app/runtime/card_flags.h"
#include "app/runtime/card_lock.h"
#include "app/runtime/card_run.h"
#include "app/runtime/fw_update_progress.h"
#include "app/runtime/progress_table.h"
#include "app/runtime/runtime.h"
#include "base/card_prefix.h"
#include "base/sys_util.h"

using Cobalt::detail::Command;

namespace {

const progress_layout_s k_layout{.frame = 82, .row_fmt = "%-40s%-24s%-18s\n", .titles = {"Card Id", "Stage", "Status"}};

// Checked after the image.
constexpr Cobalt::FlagRule k_profile_rules[] = {
    Cobalt::Required("profile", "ERROR - \"--profile\" flag is required\n").Help(),
};

}  // namespace

void UpdateCardProfileCommand::RegisterFlags() {
    Command::AddFlag(
        this, &image, "image",
        {.shorthand = "i", .usage = "Specify full path to the firmware bundle", .value_name = "firmware-path"});
    Command::AddFlag(this, &profile, "profile",
                     {.shorthand = "p", .usage = "Specify profile name", .value_name = "profile-name"});
    register_card_flags(this, {.kind = CARD_FLAGS_OWN});
    Command::AddFlag(this, &log_file, "log-file",
                     {.shorthand = "l", .usage = "Specify file to save card profile update logs", .value_name = "log-file"});
    Command::AddFlag(this, &quiet, "quiet",
                     {.shorthand = "q", .usage = "Do not show card profile update progress", .hidden = true});
}

void handle_card_profile_update_cb(card_profile_update_ctxt_s& ctxt) {
    const std::string& bdf = ctxt.handle.bdf;
    const std::string lock_file = card_lock_file(bdf);
    int fd = 0;
    const int32_t rc = ctxt.interrupted.load() ? -1 : card_lock_acquire(&fd, bdf, lock_file, &ctxt.error);
    if (rc != 0) {
        ctxt.status = rc;
        std::lock_guard<std::mutex> g(ctxt.lock);
        ctxt.done = true;
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    ctxt.response.stage.set("Pre-processing");
    const jvx_status_e r = jvx_card_profile_update(&ctxt.request, &ctxt.response);
    ctxt.log = ctxt.response.log;
    ctxt.status = 0;
    // NOOP: the card already runs the profile; PCIE_BAR_ERR: updated, but the
    // server needs a warm reboot for the BAR mapping; PCIE_FUNC_ERR: only a
    // reboot brings the card back.
    if (r == JVX_STATUS_NOOP) {
        ctxt.message = "Card is already running " + ctxt.request.profile_name + " profile, update not required";
    } else if (r != JVX_STATUS_OK) {
        ctxt.status = r == JVX_STATUS_PCIE_BAR_ERR ? -3 : r == JVX_STATUS_PCIE_FUNC_ERR ? -4 : -1;
        ctxt.error = ctxt.response.error;
    }
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    {
        std::lock_guard<std::mutex> g(ctxt.lock);
        ctxt.elapsed = progress_elapsed_text(ms);
        ctxt.done = true;
    }
    card_lock_release(fd, bdf, lock_file, &ctxt.error);
}

namespace {

// A card's row: its stage, a spinner while its worker runs, then the time
// the update took, or "Unknown termination" for a card whose update never
// ran (its lock held elsewhere, or no worker).
void profile_progress_cells(const card_profile_update_ctxt_s& c, const card_progress_card_s& card,
                            const progress_tick_s& tick, progress_cells_s* row) {
    row->id = c.handle.uuid;
    row->stage = c.response.stage.get();
    if (!card.finished) {
        row->status.assign(1, tick.spinner);
        return;
    }
    std::lock_guard<std::mutex> g(const_cast<std::mutex&>(c.lock));
    row->status = c.elapsed.empty() ? "Unknown termination" : "[" + c.elapsed + "]";
}

// The soft time-out: the update ends where the engine safely can, and the
// card is reported as timed out whatever it ends with.
void profile_timed_out_mark(card_profile_update_ctxt_s& c) { c.request.timed_out = true; }

// A termination signal: the engine finishes the partition under way and
// begins no other (the card aborts its update and is not reset, the work
// files go), and the card's line says so.
void profile_interrupt(card_profile_update_ctxt_s& c) { c.interrupted.store(true); }

const char* profile_result_text(const card_profile_update_ctxt_s& c) {
    switch (c.status) {
        case 0: return c.message.empty() ? "Successful" : c.message.c_str();
        case -3: return "Successful (Server warm reboot required to fix PCIe BAR mapping)";
        case -4: return "Unsuccessful (Server reboot required to recover the card)";
        default: return "Unsuccessful";
    }
}

constexpr char k_profile_timed_out_text[] = "ERROR - Card profile update timed-out \n";

std::string profile_timed_out_text(const jvx_card_handle_s& handle) {
    return nic_msg_format(handle, k_profile_timed_out_text);
}

bool profile_failed(const card_profile_update_ctxt_s& c) { return c.status != 0 && c.status != -3 && c.status != -4; }

// The result lines, the texts of the cards that failed outright, the update
// logs, the reboot note; the result: the status of the last card that
// failed (a card that only needs the BAR mapping fixed has not).
int profile_report(const std::vector<std::shared_ptr<card_profile_update_ctxt_s>>& ctxts, FILE* log) {
    int result = 0;
    bool reboot = false;
    fputs("\n", stdout);
    for (const auto& ctxt : ctxts) {
        card_profile_update_ctxt_s& c = *ctxt;
        const bool interrupted = c.interrupted.load();
        if (interrupted && profile_failed(c)) {
            // Whatever the engine made of its stop mark, the user stopped it.
            c.status = -1;
            c.error = nic_msg_format(c.handle, "ERROR - Card profile update interrupted\n");
        } else if (c.request.timed_out && !interrupted) {
            c.status = -1;
            c.error = profile_timed_out_text(c.handle);
        }
        std::string text = profile_result_text(c);
        if (interrupted) text += " (interrupted)";
        card_action_line_print(nic_msg_format(c.handle, text + "\n"));
        if (c.status != 0 && c.status != -3) result = c.status;
        reboot |= c.status == -4;
    }
    fputs("\n", stdout);
    card_report_s rep;
    for (const auto& c : ctxts) {
        if (profile_failed(*c)) card_report_error(&rep, c->error, {});
    }
    if (rep.written) fputs("\n", stdout);
    if (log) {
        for (const auto& c : ctxts) fw_update_log_write(log, c->handle.uuid, c->log);
    }
    if (reboot) fputs("Server warm reboot MUST be done to get the card(s) up\n", stdout);
    return result;
}

}  // namespace

int UpdateCardProfileCommand::Run(const std::vector<std::string>& args) {
    if (!image.empty() && !file_regular_readable(image)) {
        fprintf(stderr, "ERROR - Image %s doesnt exist or not accessible\n", image.c_str());
        return -1;
    }
    if (Cobalt::detail::CheckFlags(this, k_profile_rules) != 0) return -1;
    std::shared_ptr<FILE> log;
    if (!log_file.empty()) {
        log = card_log_stream_open(log_file);
        if (!log) return -1;
    }
    return card_action_run<card_profile_update_ctxt_s>(this, {
        .work = {.cb = handle_card_profile_update_cb,
                 .timeout_s = k_fw_update_timeout_s,
                 .fill =
                     [this](card_profile_update_ctxt_s& c) {
                         c.request.handle = c.handle;
                         c.request.image = image;
                         c.request.profile_name = profile;
                     },
                 // A card that never got its update (selection gave up on it,
                 // or its worker outlived even the clean-up) is timed out
                 // like one the time-out caught during the update.
                 .fail_text = [](const card_profile_update_ctxt_s& c, int err) {
                     return fw_update_fail_text(c.handle, err, k_profile_timed_out_text);
                 },
                 .interrupt = profile_interrupt},
        // The time-out only marks the cards still running; their updates end
        // where the engine safely can, within the clean-up grace.
        .progress = {.layout = k_layout,
                     .quiet = quiet,
                     .cells = profile_progress_cells,
                     .soft_timeout_s = cmd_timeout_get(k_fw_update_timeout_s),
                     .soft_stop = profile_timed_out_mark,
                     .hard_grace_s = k_fw_update_cleanup_grace_s},
        .report = [&log](const std::vector<std::shared_ptr<card_profile_update_ctxt_s>>& ctxts) {
            return profile_report(ctxts, log.get());
        },
    });
}
