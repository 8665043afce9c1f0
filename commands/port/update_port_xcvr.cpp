#include "commands/port/update_port_xcvr.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "app/card_flags.h"
#include "app/card_lock.h"
#include "app/card_run.h"
#include "app/progress_table.h"
#include "app/runtime.h"
#include "base/sys_util.h"

using Cobalt::detail::Command;
using Cobalt::detail::Convert;

namespace {

constexpr uint32_t k_max_physical_port = 2;  // the cards have two cages
constexpr int k_fw_timeout_s = 60;

constexpr progress_layout_s k_fw_progress = {
    .frame = 94, .row_fmt = "%-40s%-36s%-18s\n", .titles = {"Card Id", "Stage", "Progress"}};

const std::string& loopback_usage() {
    static const std::string usage =
        "Specify transceiver loopback mode - host-input, host-output,\n" + std::string(72, ' ') + "media-input, media-output, none";
    return usage;
}

void register_physical_port_flag(Cobalt::detail::CommandObject object, uint32_t* physical_port, const char* shorthand) {
    Command::AddFlag(object, physical_port, "physical-port",
                     {.shorthand = shorthand,
                      .usage = "Specify front panel physical port number (starting from 1)",
                      .value_name = "1-2"});
}

// The checks every transceiver command makes of the card and the port, in
// this order.
constexpr Cobalt::FlagRule k_card_port_rules[] = {
    Cobalt::OneRequired("card", "bdf", "ERROR - \"--card\" or \"--bdf\" is mandatory\n"),
    Cobalt::Required("physical-port", "ERROR - \"--physical-port\" is mandatory flag\n"),
    Cobalt::Range("physical-port", 0, k_max_physical_port,
                  "ERROR - Invalid value specified for \"physical-port\", max allowed is {max}\n"),
};

constexpr std::string_view k_loopback_modes[] = {"host-input", "host-output", "media-input", "media-output", "none"};

constexpr Cobalt::FlagRule k_loopback_rules[] = {
    Cobalt::Required("loopback-mode", "ERROR - \"--loopback-mode\" flag is required\n").Help(),
    Cobalt::Choice("loopback-mode", k_loopback_modes,
                   "ERROR - Invalid value specified for \"--loopback-mode\", valid values are: host-input, "
                   "host-output, media-input, media-output, none\n"),
};

// The card and port are checked after the image.
constexpr Cobalt::FlagRule k_firmware_rules[] = {
    Cobalt::Required("image", "ERROR - \"--image\" flag is required\n").Help(),
};

// One card's row of the progress table: "42% /" while it runs, then
// "100% [00:01.250]" (the elapsed time stays empty for a card that never
// started its update).
void xcvr_fw_progress_cells(const port_xcvr_fw_update_ctxt_s* c, const jvx_card_handle_s& card, bool ended,
                            const progress_tick_s& tick, progress_cells_s* cells) {
    cells->id = card.uuid;
    std::string elapsed;
    bool finished = true;
    unsigned percent = 0;
    if (c) {
        {
            std::lock_guard<std::mutex> guard(const_cast<std::mutex&>(c->lock));
            elapsed = c->elapsed;
            finished = c->finished;
        }
        cells->stage = c->rsp.stage.get();
        percent = c->rsp.progress.load();
    } else {
        cells->stage = "Starting";
    }
    // Workers the command gave up on at its deadline count as finished too.
    cells->finished = finished || ended;
    cells->status = std::to_string(percent);
    if (cells->finished) {
        cells->status += "% [";
        cells->status += elapsed;
        cells->status += ']';
    } else {
        cells->status += "% ";
        cells->status += tick.spinner;
    }
}

}  // namespace

std::string xcvr_fw_lock_file(const std::string& uuid, uint32_t physical_port) {
    std::string path = oper_dir_get();
    path += "tarvok_xcvr_fw_update_";
    path += uuid;
    path += "_port";
    path += std::to_string(physical_port);
    path += ".lock";
    return path;
}

void update_port_xcvr_firmware_cb(port_xcvr_fw_update_ctxt_s& ctxt) {
    const std::string lock_file = xcvr_fw_lock_file(ctxt.card.uuid, ctxt.req.physical_port);
    int fd = 0;
    ctxt.status = card_lock_acquire(&fd, ctxt.card.uuid, lock_file, &ctxt.error);
    std::string elapsed;
    if (ctxt.status == 0) {
        const auto start = std::chrono::steady_clock::now();
        ctxt.req.log_stream = ctxt.log_stream;
        const jvx_status_e r = jvx_port_xcvr_fw_update(&ctxt.req, &ctxt.rsp);
        elapsed = progress_elapsed_text(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
        if (r != JVX_STATUS_OK) {
            ctxt.status = -1;
            ctxt.error = ctxt.rsp.error;
        }
        // Released before the card shows finished: once the table has ended,
        // the module is free for the next update.
        card_lock_release(fd, ctxt.card.uuid, lock_file, &ctxt.error);
    }
    std::lock_guard<std::mutex> guard(ctxt.lock);
    ctxt.elapsed = std::move(elapsed);
    ctxt.finished = true;
}

void update_port_xcvr_loopback_mode_cb(port_xcvr_loopback_ctxt_s& ctxt) {
    const jvx_status_e r = jvx_port_xcvr_loopback_mode_update(&ctxt.req, &ctxt.rsp);
    ctxt.status = r == JVX_STATUS_OK ? 0 : -1;
    if (r != JVX_STATUS_OK) ctxt.error = ctxt.rsp.error;
}

void update_port_xcvr_reset_cb(port_xcvr_reset_ctxt_s& ctxt) {
    const jvx_status_e r = jvx_port_xcvr_reset(&ctxt.req, &ctxt.rsp);
    ctxt.status = r == JVX_STATUS_OK ? 0 : -1;
    if (r != JVX_STATUS_OK) ctxt.error = ctxt.rsp.error;
}

void UpdatePortTransceiverCommand::RegisterFlags() {
    Command::AddFlag(this, &loopback_mode, "loopback-mode",
                     {.shorthand = "m", .usage = loopback_usage(), .value_name = "mode"});
    register_physical_port_flag(this, &physical_port, "");
    register_card_flags(this, {.kind = CARD_FLAGS_OWN});
    Command::AddFlagRules(this, k_loopback_rules);
}

void UpdatePortTransceiverCommand::CreateChildren(std::shared_ptr<Command> node) {
    node->AddCommand(Convert<UpdatePortTransceiverFirmwareCommand>{}());
    node->AddCommand(Convert<UpdatePortTransceiverResetCommand>{}());
}

int UpdatePortTransceiverCommand::Run(const std::vector<std::string>& args) {
    if (Cobalt::detail::CheckFlags(this, k_card_port_rules) != 0) return -1;
    return card_action_run<port_xcvr_loopback_ctxt_s>(
        this, {.work = {.cb = update_port_xcvr_loopback_mode_cb,
                        .timeout_s = 45,
                        .fill = [this](port_xcvr_loopback_ctxt_s& c) {
                            c.req.handle = {c.card.uuid, c.card.bdf};
                            c.req.physical_port = physical_port;
                            c.req.loopback_mode = loopback_mode;
                        }}});
}

void UpdatePortTransceiverResetCommand::RegisterFlags() {
    register_physical_port_flag(this, &physical_port, "p");
    register_card_flags(this, {.kind = CARD_FLAGS_OWN});
    Command::AddFlagRules(this, k_card_port_rules);
}

int UpdatePortTransceiverResetCommand::Run(const std::vector<std::string>& args) {
    return card_action_run<port_xcvr_reset_ctxt_s>(
        this, {.work = {.cb = update_port_xcvr_reset_cb,
                        .timeout_s = 45,
                        .fill =
                            [this](port_xcvr_reset_ctxt_s& c) {
                                c.req.handle = c.card;
                                c.req.physical_port = physical_port;
                            }},
               .line = [](const port_xcvr_reset_ctxt_s& c) {
                   return card_port_action_line(c.card, c.req.physical_port, c.status);
               }});
}

void UpdatePortTransceiverFirmwareCommand::RegisterFlags() {
    Command::AddFlag(this, &image, "image",
                     {.shorthand = "i", .usage = "Specify full path to the firmware binary", .value_name = "firmware-path"});
    register_physical_port_flag(this, &physical_port, "p");
    register_card_flags(this, {.kind = CARD_FLAGS_OWN});
    Command::AddFlag(this, &log_file, "log-file",
                     {.shorthand = "l", .usage = "Specify file to save transceiver firmware upgrade logs",
                      .value_name = "log-file"});
    Command::AddFlagRules(this, k_firmware_rules);
}

int UpdatePortTransceiverFirmwareCommand::Run(const std::vector<std::string>& args) {
    log_stream = nullptr;
    if (access(image.c_str(), R_OK) != 0) {
        fprintf(stderr, "ERROR - Image %s does not exist or not accessible\n", image.c_str());
        return -1;
    }
    if (Cobalt::detail::CheckFlags(this, k_card_port_rules) != 0) return -1;
    card_cmd_scope scope(cmd_timeout_get(k_fw_timeout_s));
    if (card_select_jvx_from_flags(this, &handles) != 0) return -1;
    if (!log_file.empty()) {
        // Root writes where it is told: never through a link, never into a FIFO or device.
        const int fd = root_file_open(log_file, O_WRONLY | O_CREAT | O_TRUNC, 0644, nullptr);
        log_stream = fd < 0 ? nullptr : fdopen(fd, "w");
        if (!log_stream) {
            if (fd >= 0) close(fd);
            fprintf(stderr, "ERROR - Failed to open log file %s, doesn't exist or not accessible\n", log_file.c_str());
            return -1;
        }
        // Left open until the process ends: a worker abandoned at the deadline may still write to it.
    }
    const card_work_s<port_xcvr_fw_update_ctxt_s> work = {
        .cb = update_port_xcvr_firmware_cb,
        .timeout_s = k_fw_timeout_s,
        .fill = [this](port_xcvr_fw_update_ctxt_s& c) {
            c.req.handle = c.card;
            c.req.image = image;
            c.req.physical_port = physical_port;
            c.log_stream = log_stream;
            c.rsp.stage.set("Starting");
        }};
    card_workers_async<port_xcvr_fw_update_ctxt_s> workers(handles, work);
    progress_table_run(k_fw_progress, handles.size(), false,
                       [&](size_t i, const progress_tick_s& tick, progress_cells_s* cells) {
                           xcvr_fw_progress_cells(workers.live()[i].get(), handles[i], workers.ended(), tick, cells);
                       });
    const auto ctxts = workers.join();
    return card_action_report(this, ctxts,
                              card_action_s<port_xcvr_fw_update_ctxt_s>{
                                  .work = work,
                                  .line = [](const port_xcvr_fw_update_ctxt_s& c) {
                                      return card_port_action_line(c.card, c.req.physical_port, c.status);
                                  }});
}
