#include "commands/card/update_card_profile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include "app/card_flags.h"
#include "app/card_lock.h"
#include "app/card_run.h"
#include "app/progress_table.h"
#include "app/runtime.h"
#include "base/card_prefix.h"
#include "base/sys_util.h"
#include "sdk/include/sdk/deadline.h"

using Cobalt::detail::Command;

namespace {

constexpr int k_default_timeout_s = 900;
// Past the time-out the API ends its waits on its own (the request's mark);
// its clean-up and the card's reset cycle still need the card. Every wait on
// the card ends this long after the time-out at the latest.
constexpr auto k_cleanup_grace = std::chrono::seconds(300);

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
    const int32_t rc = card_lock_acquire(&fd, bdf, lock_file, &ctxt.error);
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

struct profile_worker_s {
    std::shared_ptr<card_profile_update_ctxt_s> ctxt;
    std::thread thread;
};

// The --log-file stream: never through a symlink, and only a regular file is
// truncated. Null after the message on stderr.
FILE* profile_log_open(const std::string& path) {
    const int fd = root_file_open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644, nullptr);
    FILE* f = fd < 0 ? nullptr : fdopen(fd, "w");
    if (!f) {
        if (fd >= 0) close(fd);
        fprintf(stderr, "ERROR - Failed to open log file %s, doesn't exist or not accessible\n", path.c_str());
    }
    return f;
}

// A card whose worker could not start: failed, and finished for the table.
void profile_worker_unstarted(card_profile_update_ctxt_s* c, int err) {
    c->status = -1;
    c->error = nic_msg_format(c->handle, "ERROR - " + std::string(strerror(err)) + "\n");
    c->done = true;
    c->exited = true;
}

const char* profile_result_text(const card_profile_update_ctxt_s& c) {
    switch (c.status) {
        case 0: return c.message.empty() ? "Successful" : c.message.c_str();
        case -3: return "Successful (Server warm reboot required to fix PCIe BAR mapping)";
        case -4: return "Unsuccessful (Server reboot required to recover the card)";
        default: return "Unsuccessful";
    }
}

}  // namespace

int UpdateCardProfileCommand::Run(const std::vector<std::string>& args) {
    card = Cobalt::detail::FlagValue(this, "card");
    bdf = Cobalt::detail::FlagValue(this, "bdf");
    if (!image.empty() && access(image.c_str(), R_OK) != 0) {
        fprintf(stderr, "ERROR - Image %s doesnt exist or not accessible\n", image.c_str());
        return -1;
    }
    if (Cobalt::detail::CheckFlags(this, k_profile_rules) != 0) return -1;
    std::unique_ptr<FILE, int (*)(FILE*)> log(nullptr, fclose);
    if (!log_file.empty()) {
        log.reset(profile_log_open(log_file));
        if (!log) return -1;
    }
    const int timeout_s = cmd_timeout_get(k_default_timeout_s);
    card_cmd_scope scope(timeout_s);
    if (card_select_jvx(card, bdf, &handles) != 0) return -1;

    const auto hard_deadline = scope.deadline + k_cleanup_grace;
    std::vector<profile_worker_s> workers(handles.size());
    for (size_t i = 0; i < handles.size(); i++) {
        auto ctxt = std::make_shared<card_profile_update_ctxt_s>();
        ctxt->handle = handles[i];
        ctxt->request.handle = handles[i];
        ctxt->request.image = image;
        ctxt->request.profile_name = profile;
        ctxt->log_file = log.get();
        profile_worker_s& w = workers[i];
        w.ctxt = ctxt;
        // A card that did not answer selection by the deadline gets no worker.
        if (scope.late(handles[i].bdf)) {
            profile_worker_unstarted(ctxt.get(), ETIMEDOUT);
            continue;
        }
        try {
            w.thread = std::thread([ctxt, hard_deadline] {
                {
                    sdk::deadline_scope deadline(hard_deadline);
                    handle_card_profile_update_cb(*ctxt);
                }
                ctxt->exited = true;
            });
        } catch (const std::system_error& e) {
            profile_worker_unstarted(ctxt.get(), e.code().value());
        }
    }

    progress_table_run(k_layout, workers.size(), quiet, [&](size_t i, const progress_tick_s& tick, progress_cells_s* row) {
        profile_worker_s& w = workers[i];
        card_profile_update_ctxt_s& c = *w.ctxt;
        row->id = c.handle.uuid;
        std::lock_guard<std::mutex> g(c.lock);
        row->stage = c.response.stage.get();
        bool finished = c.done;
        if (!finished && tick.seconds >= static_cast<uint32_t>(timeout_s)) {
            c.request.timed_out = true;
            finished = c.exited.load();
        }
        row->finished = finished;
        if (!finished) {
            row->status.assign(1, tick.spinner);
        } else if (c.elapsed.empty()) {
            row->status = "Unknown termination";
        } else {
            row->status = "[" + c.elapsed + "]";
        }
    });
    // Every worker has finished: its lock file goes before the report is read.
    for (auto& w : workers) {
        if (w.thread.joinable()) w.thread.join();
    }

    int result = 0;
    bool reboot = false;
    fputs("\n", stdout);
    for (auto& w : workers) {
        card_profile_update_ctxt_s& c = *w.ctxt;
        if (c.request.timed_out) {
            c.status = -1;
            c.error = nic_msg_format(c.handle, "ERROR - Card profile update timed-out \n");
        }
        card_action_line_print(nic_msg_format(c.handle, std::string(profile_result_text(c)) + "\n"));
        if (c.status != 0 && c.status != -3) result = c.status;
        reboot |= c.status == -4;
    }
    fputs("\n", stdout);
    card_report_s rep;
    for (const auto& w : workers) {
        const int32_t status = w.ctxt->status;
        if (status != 0 && status != -3 && status != -4) card_report_error(&rep, w.ctxt->error, {});
    }
    if (rep.written) fputs("\n", stdout);
    if (log) {
        for (const auto& w : workers) {
            fprintf(log.get(), "%s\n", std::string(85, '-').c_str());
            fprintf(log.get(), "NIC : %s\n%s\n\n\n", w.ctxt->handle.uuid.c_str(), w.ctxt->log.c_str());
        }
    }
    if (reboot) fputs("Server warm reboot MUST be done to get the card(s) up\n", stdout);
    return result;
}
