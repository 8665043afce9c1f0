/*
 * Updates firmware on every selected card. Run checks the image and the flag combinations, opens
 * the optional log, then hands card_action_run a work item. That work item's setup lambda copies
 * the command's flags into each card's request, and update_firmware_cb carries out the update
 * through either the firmware engine or the kelvast host tool. The progress table and the final
 * report both read a card only through k_fw_update_view. fw_update_interrupt sets the flag that
 * the callback checks before each pass, and all workers share one log stream, with every line
 * tagged by the card's uuid.
 */
#include "commands/firmware/update_firmware.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app/runtime/card_flags.h"
#include "app/runtime/card_run.h"
#include "app/runtime/fw_update_progress.h"
#include "base/card_prefix.h"
#include "base/sys_util.h"

using Cobalt::detail::Command;

namespace {

// Handed both to the work item and to the report, so the same text marks a timed-out card in both
// places.
constexpr char k_timed_out_text[] = "ERROR - Firmware update timed-out \n";
// fgets() with a 256-byte buffer: what the tool's output is cut into.
constexpr size_t k_tool_piece_max = 255;

// Registered in RegisterFlags, so the command framework enforces it; the rules below are checked
// by hand in Run, in a fixed order.
constexpr Cobalt::FlagRule k_image_rules[] = {
    Cobalt::Required("image", "ERROR - \"--image\" flag is required\n").Help(),
};

// After the image is found readable. Only sarnoc and bootloader1 updates
// have a version check to skip, and this chip's builds have no bootloader1
// flag; --all programs both main partitions, which only a reset brings
// together.
constexpr Cobalt::FlagRule k_force_rules[] = {
    Cobalt::Required("sarnoc", "ERROR - Force option is only applicable to sarnoc and bootloader1 upgrades\n")
        .When("force"),
};
// Checked only after the gold-fw test in Run, so --gold-fw on a plain image reports that problem
// before any --all conflict.
constexpr Cobalt::FlagRule k_all_rules[] = {
    Cobalt::Required("reset", "ERROR - \"--all\" flag can only be used with \"--reset\"\n").When("all"),
    Cobalt::Exclusive("gold-fw", "all", "ERROR - Cannot specify both gold-fw and all\n"),
};

// A gold firmware comes in a package; a plain image (what `tar` cannot list)
// has none. An image `file` cannot read is left to the update to refuse.
bool plain_image(const std::string& image) {
    // True only when `file` succeeds and `tar` fails; a tar package, which `tar tf` lists with
    // status 0, gives false.
    return run_argv_quiet({"file", "--", image}) == 0 && run_argv_quiet({"tar", "tf", image}) != 0;
}

// Read while the worker is still writing, so stage goes through its getter and progress through an
// atomic load.
fw_update_progress_entry_s fw_entry(const card_fw_update_ctxt_s& c) {
    return {.id = c.handle.uuid, .stage = c.rsp.stage.get(), .progress = c.rsp.progress.load()};
}

}  // namespace

// Outside the anonymous namespace because the CPLD command's report uses the same text.
const char k_fw_update_interrupted_text[] = "ERROR - Firmware update interrupted\n";

// The lambdas capture nothing, so the view is a constant shared by both update commands; the
// time-out mark set here is what timed_out reads back.
const fw_update_view_s<card_fw_update_ctxt_s> k_fw_update_view{
    .entry = fw_entry,
    .timed_out_mark = [](card_fw_update_ctxt_s& c) { c.req.timeout = true; },
    .timed_out = [](const card_fw_update_ctxt_s& c) { return c.req.timeout.load(); },
    .interrupted = [](const card_fw_update_ctxt_s& c) { return c.interrupted.load(); },
};

// Only raises the flag; update_firmware_cb sees it at the start of its next pass and stops with
// status -1 and no error text.
void fw_update_interrupt(card_fw_update_ctxt_s& ctxt) { ctxt.interrupted.store(true); }

void UpdateFirmwareCommand::RegisterFlags() {
    Command::AddFlag(
        this, &image, "image",
        {.shorthand = "i", .usage = "Specify full path to the firmware package", .value_name = "firmware-path"});
    register_card_flags(this, {.kind = CARD_FLAGS_OWN});
    Command::AddFlag(this, &gold_fw, "gold-fw", {.shorthand = "g", .usage = "Upgrade golden firmware"});
    Command::AddFlag(this, &sarnoc, "sarnoc", {.usage = "Upgrade sarnoc firmware"});
    Command::AddFlag(this, &quiet, "quiet",
                     {.shorthand = "q", .usage = "Do not show firmware update progress", .hidden = true});
    Command::AddFlag(this, &force, "force",
                     {.shorthand = "f", .usage = "Perform force upgrade ignoring version checks"});
    Command::AddFlag(
        this, &reset, "reset",
        {.shorthand = "r",
         .usage = "Reset card if firmware update is successful, when given along with --all option, both main "
                  "firmware partitions will be programmed and reset"});
    Command::AddFlag(
        this, &log_file, "log-file",
        {.shorthand = "l", .usage = "Specify file to save firmware upgrade logs", .value_name = "log-file"});
    Command::AddFlag(
        this, &all, "all",
        {.shorthand = "a", .usage = "Upgrade all main firmware partitions, can only be used with --reset flag"});
    Command::AddFlagRules(this, k_image_rules);
}


// run_argv_pieces hands the output over in pieces of at most 255 bytes. "%.*s" is needed because a
// piece is a string_view with no terminator, and the flush after each piece keeps the interleaved
// writes of concurrent workers in the shared file as they come.
int32_t fw_host_tool_run(card_fw_update_ctxt_s& ctxt, const std::vector<std::string>& argv) {
    FILE* log = ctxt.log_fp.get();
    return run_argv_pieces(
        argv, k_tool_piece_max,
        [&](std::string_view piece) {
            ctxt.output.append(piece);
            if (log) {
                fprintf(log, "%s:-  %.*s", ctxt.handle.uuid.c_str(), static_cast<int>(piece.size()), piece.data());
                fflush(log);
            }
        },
        nullptr, {.raw_status = true});
}

void update_firmware_cb(card_fw_update_ctxt_s& ctxt) {
    jvx_card_firmware_upd_req_s& req = ctxt.req;
    // The presence of the variable is enough, whatever its value. Only the first set image kind is
    // passed, so gold together with sarnoc yields just "-i goldfw"; with none set, no -i is given.
    if (getenv("FWUPDATE_LEGACY")) {
        std::vector<std::string> argv = {"kelvast"};
        if (req.gold) {
            argv.insert(argv.end(), {"-i", "goldfw"});
        } else if (req.boot0) {
            argv.insert(argv.end(), {"-i", "boot0"});
        } else if (req.bootloader1) {
            argv.insert(argv.end(), {"-i", "bl1"});
        } else if (req.sarnoc) {
            argv.insert(argv.end(), {"-i", "sarnocfw"});
        }
        argv.insert(argv.end(), {"-p", req.image, "-B", ctxt.handle.bdf});
        const int32_t rc = fw_host_tool_run(ctxt, argv);
        // errno still holds the reason the tool could not be started, so it is read before
        // anything else can change it.
        if (rc == RUN_NOT_STARTED) {
            ctxt.status = -1;
            ctxt.error = nic_msg_format(ctxt.handle, "ERROR - Failed to initiate firmware update, err " +
                                                         std::string(strerror(errno)) + "\n");
            return;
        }
        // A stopped run becomes -1. Any other value, whether an exit code or a raw wait status,
        // becomes the status, and the whole output, tagged with the card, becomes the error text
        // even on success.
        ctxt.status = rc == RUN_STOPPED ? -1 : rc;
        ctxt.error = nic_msg_format(ctxt.handle, ctxt.output);
        return;
    }
    // --all with --reset: each pass programs one main partition and resets
    // the card, so that the second runs from the first.
    const int passes = req.all && req.reset ? 2 : 1;
    // The interrupt check comes before each pass, so an interrupt during the first of two passes
    // still lets that pass finish but keeps the second from starting.
    for (int pass = 0; pass < passes; pass++) {
        if (ctxt.interrupted.load()) {
            ctxt.status = -1;
            return;
        }
        // Reset at every pass so that the table shows the second pass beginning from its first
        // stage.
        ctxt.rsp.stage.set("Pre-processing");
        const jvx_status_e r = jvx_card_firmware_update(&req, &ctxt.rsp);
        // Appended rather than assigned, so the output keeps the transcripts of both passes.
        ctxt.output += ctxt.rsp.trace;
        if (r != JVX_STATUS_OK) {
            ctxt.status = -1;
            ctxt.error = ctxt.rsp.error;
            return;
        }
    }
    ctxt.status = 0;
}

// The checks run in a fixed order: readable image, force rule, gold-fw on a plain image, all
// rules, and then the log. The log is opened only once everything else has passed.
int UpdateFirmwareCommand::Run(const std::vector<std::string>& args) {
    // Before `file` and `tar` read it (-g): a FIFO would hold them for ever.
    if (!file_regular_readable(image)) {
        fprintf(stderr, "ERROR - Image %s does not exist or not accessible\n", image.c_str());
        return -1;
    }
    // --force without --sarnoc fails here.
    if (Cobalt::detail::CheckFlags(this, k_force_rules) != 0) return -1;
    // boot0 is never set by a flag, so in practice this rejects --gold-fw whenever the image is
    // plain.
    if (gold_fw && !boot0 && plain_image(image)) {
        fputs("ERROR - \"--gold-fw\" flag is not valid for pldmfw\n", stderr);
        talkback->Help();
        return -1;
    }
    if (Cobalt::detail::CheckFlags(this, k_all_rules) != 0) return -1;
    // Opened before any worker starts, so every card's setup copies the same stream.
    if (!log_file.empty()) {
        log_fp = card_log_stream_open(log_file);
        if (!log_fp) return -1;
    }
    // The legacy path never writes rsp, so a table drawn for it would show no progress.
    const bool draw = !getenv("FWUPDATE_LEGACY") && !quiet;
    return card_action_run<card_fw_update_ctxt_s>(this, {
        .work = fw_update_work<card_fw_update_ctxt_s>(
            update_firmware_cb,
            [this](card_fw_update_ctxt_s& c) {
                // Runs once per card before its worker starts; the handle is copied in so that the
                // engine addresses that card.
                c.req.handle = c.handle;
                c.req.image = image;
                c.req.gold = gold_fw;
                c.req.boot0 = boot0;
                c.req.reset = reset;
                c.req.bootloader1 = bootloader1;
                c.req.sarnoc = sarnoc;
                c.req.force = force;
                c.req.all = all;
                // Copying the shared pointer keeps the stream open for as long as any card's
                // context holds it.
                c.log_fp = log_fp;
            },
            k_timed_out_text, fw_update_interrupt),
        .progress = fw_update_progress_show(k_fw_update_view, draw, FW_UPDATE_FINISHED_SHORT),
        .report = [this](const std::vector<std::shared_ptr<card_fw_update_ctxt_s>>& ctxts) {
            // The raw log pointer is passed so the report can use the same stream the workers
            // wrote to.
            return fw_update_results_print(ctxts, k_fw_update_view,
                                           {.log = log_fp.get(),
                                            .timed_out_text = k_timed_out_text,
                                            .interrupted_text = k_fw_update_interrupted_text});
        },
    });
}
