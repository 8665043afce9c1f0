/*
 * Implements the transceiver commands, which set a pluggable module's loopback mode, reset the
 * module, or write firmware into it. Each Run gives card_action_run a worker callback, a fill
 * lambda that copies the flags into each card's request, and a timeout. Each worker calls one
 * jvx_port function and turns a non-OK result into status -1 with the API's error text. The
 * firmware command adds a per-module lock file, an interrupt hook that sets the context's flag, an
 * optional shared log stream opened in the checks step, and a progress table drawn from the
 * response's stage and progress.
 */
#include "commands/port/update_port_xcvr.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "app/runtime/card_flags.h"
#include "app/runtime/card_lock.h"
#include "app/runtime/card_run.h"
#include "app/runtime/progress_table.h"
#include "app/runtime/runtime.h"
#include "base/sys_util.h"

using Cobalt::detail::Command;

namespace {

constexpr uint32_t k_max_physical_port = 2;  // the cards have two cages
constexpr int k_fw_timeout_s = 60;

// The column widths 40 + 36 + 18 add up to 94, the frame width.
constexpr progress_layout_s k_fw_progress = {
    .frame = 94, .row_fmt = "%-40s%-36s%-18s\n", .titles = {"Card Id", "Stage", "Progress"}};

// The 72 spaces indent the second line under the first in the flag listing.
const std::string& loopback_usage() {
    static const std::string usage =
        "Specify transceiver loopback mode - host-input, host-output,\n" + std::string(72, ' ') + "media-input, media-output, none";
    return usage;
}

// The loopback node passes an empty shorthand; the reset and firmware commands pass "p".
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

// These rules are attached at registration. The card and port rules for this node are checked
// later, in Run.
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
void xcvr_fw_progress_cells(const port_xcvr_fw_update_ctxt_s& c, const card_progress_card_s& card,
                            const progress_tick_s& tick, progress_cells_s* cells) {
    cells->id = c.card.uuid;
    cells->stage = c.rsp.stage.get();
    // progress is loaded from the atomic the API writes while the update runs, so the table can be
    // drawn mid-update.
    cells->status = std::to_string(c.rsp.progress.load());
    if (card.finished) {
        cells->status += "% [";
        cells->status += card.elapsed;
        cells->status += ']';
    } else {
        cells->status += "% ";
        cells->status += tick.spinner;
    }
}

}  // namespace

// Example: uuid "abc" and port 2 give the operational directory followed by
// "tarvok_xcvr_fw_update_abc_port2.lock". The directory string is joined directly, with no
// separator added here.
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
    // Checked before the API call, so a card interrupted before its worker starts returns without
    // touching the module.
    if (ctxt.interrupted.load()) {
        ctxt.status = -1;
        ctxt.error = nic_msg_format(ctxt.card, "ERROR - Transceiver firmware update interrupted\n");
        return;
    }
    // The API is given a raw pointer to the shared stream. The context's shared_ptr keeps that
    // stream open while the call runs.
    ctxt.req.log_stream = ctxt.log_stream.get();
    // The error text is taken from the response the API filled.
    if (jvx_port_xcvr_fw_update(&ctxt.req, &ctxt.rsp) != JVX_STATUS_OK) {
        ctxt.status = -1;
        ctxt.error = ctxt.rsp.error;
    }
}

void update_port_xcvr_loopback_mode_cb(port_xcvr_loopback_ctxt_s& ctxt) {
    const jvx_status_e r = jvx_port_xcvr_loopback_mode_update(&ctxt.req, &ctxt.rsp);
    // Status is 0 only on JVX_STATUS_OK. On any other result the API's text in rsp becomes the
    // card's error.
    ctxt.status = r == JVX_STATUS_OK ? 0 : -1;
    if (r != JVX_STATUS_OK) ctxt.error = ctxt.rsp.error;
}

void update_port_xcvr_reset_cb(port_xcvr_reset_ctxt_s& ctxt) {
    const jvx_status_e r = jvx_port_xcvr_reset(&ctxt.req, &ctxt.rsp);
    ctxt.status = r == JVX_STATUS_OK ? 0 : -1;
    if (r != JVX_STATUS_OK) ctxt.error = ctxt.rsp.error;
}

// Only the loopback rules are attached here; Run applies the card and port rules itself, after
// them.
void UpdatePortTransceiverCommand::RegisterFlags() {
    Command::AddFlag(this, &loopback_mode, "loopback-mode",
                     {.shorthand = "m", .usage = loopback_usage(), .value_name = "mode"});
    register_physical_port_flag(this, &physical_port, "");
    register_card_flags(this, {.kind = CARD_FLAGS_OWN});
    Command::AddFlagRules(this, k_loopback_rules);
}

int UpdatePortTransceiverCommand::Run(const std::vector<std::string>& args) {
    // A failed card or port check ends the command before any card work starts.
    if (Cobalt::detail::CheckFlags(this, k_card_port_rules) != 0) return -1;
    return card_action_run<port_xcvr_loopback_ctxt_s>(
        this, {.work = {.cb = update_port_xcvr_loopback_mode_cb,
                        .timeout_s = 45,
                        .fill = [this](port_xcvr_loopback_ctxt_s& c) {
                            // The handle is built from the card's uuid and bdf, whereas the reset
                            // and firmware contexts copy a card handle whole.
                            c.req.handle = {c.card.uuid, c.card.bdf};
                            c.req.physical_port = physical_port;
                            c.req.loopback_mode = loopback_mode;
                        }}});
}

void UpdatePortTransceiverResetCommand::RegisterFlags() {
    register_physical_port_flag(this, &physical_port, "p");
    register_card_flags(this, {.kind = CARD_FLAGS_OWN});
    // Reset attaches the card and port rules at registration, so they are checked before Run.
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
                   // The result line is built from the card, the physical port and the status.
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
    // A missing or unreadable image ends the command before any card or port check and before any
    // card is touched.
    if (!file_regular_readable(image)) {
        fprintf(stderr, "ERROR - Image %s does not exist or not accessible\n", image.c_str());
        return -1;
    }
    if (Cobalt::detail::CheckFlags(this, k_card_port_rules) != 0) return -1;
    // Shared by every card's worker, and kept open by any worker abandoned at
    // the deadline as long as it may still write to it.
    std::shared_ptr<FILE> log_stream;
    return card_action_run<port_xcvr_fw_update_ctxt_s>(this, {
        .checks = [&]() -> int32_t {
            // Without --log-file no stream is opened and each context gets a null log_stream. If
            // the open fails, checks returns -1.
            if (log_file.empty()) return 0;
            log_stream = card_log_stream_open(log_file);
            return log_stream ? 0 : -1;
        },
        .work = {.cb = update_port_xcvr_firmware_cb,
                 .timeout_s = k_fw_timeout_s,
                 .fill =
                     [&](port_xcvr_fw_update_ctxt_s& c) {
                         c.req.handle = c.card;
                         c.req.image = image;
                         c.req.physical_port = physical_port;
                         c.log_stream = log_stream;
                         // Seeds the stage so the table shows "Starting" before the API reports a
                         // stage of its own.
                         c.rsp.stage.set("Starting");
                     },
                 // One firmware update per transceiver module, across processes.
                 .lock = {.file = [](const port_xcvr_fw_update_ctxt_s& c) {
                              // The lock path holds both uuid and port, so the two cages of one
                              // card can update at the same time, but one cage takes only one
                              // update.
                              return xcvr_fw_lock_file(c.card.uuid, c.req.physical_port);
                          },
                          .id = [](const port_xcvr_fw_update_ctxt_s& c) { return c.card.uuid; }},
                 .interrupt = [](port_xcvr_fw_update_ctxt_s& c) { c.interrupted.store(true); }},
        .progress = {.layout = k_fw_progress, .cells = xcvr_fw_progress_cells},
        .line = [](const port_xcvr_fw_update_ctxt_s& c) {
            std::string line = card_port_action_line(c.card, c.req.physical_port, c.status);
            // The marker is inserted before the line's last character.
            if (c.interrupted.load()) line.insert(line.size() - 1, " (interrupted)");
            return line;
        },
    });
}
