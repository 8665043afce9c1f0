/*
 * Programs the main or gold CPLD on the selected cards, reusing the firmware command's context,
 * view, interrupt hook and host-tool runner. Run checks the image, selects cards by handle, and
 * opens the log in the checks step. The setup lambda then picks the CPLD kind for each card, and
 * update_cpld_cb carries out the update through the engine or through kelvast. An engine NOOP and
 * tool exit code 2 both count as success and put "Already at latest version" in the result, which
 * the report shows through result_override.
 */
#include "commands/firmware/update_firmware_cpld.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app/runtime/card_flags.h"
#include "app/runtime/card_run.h"
#include "app/runtime/card_select.h"
#include "app/runtime/fw_update_progress.h"
#include "base/card_prefix.h"
#include "base/sys_util.h"
#include "commands/firmware/update_firmware.h"

using Cobalt::detail::Command;

namespace {

constexpr char k_timed_out_text[] = "ERROR - Firmware update timed-out \n";
// Shown by the report in place of the usual success text, because result_override is set.
constexpr char k_latest_text[] = "Already at latest version";
// The host tool's exit code for a card that already runs the image's CPLD.
constexpr int32_t k_tool_latest = 2;

constexpr Cobalt::FlagRule k_image_rules[] = {
    Cobalt::Required("image", "ERROR - \"--image\" flag is required\n").Help(),
};

}  // namespace

// Unlike the firmware command, this registers --card itself and has no --bdf.
void UpdateFirmwareCPLDCommand::RegisterFlags() {
    Command::AddFlag(
        this, &image, "image",
        {.shorthand = "i", .usage = "Specify full path to the firmare bundle", .value_name = "firmware-path"});
    // --card alone: the cards are chosen by UUID, or all are taken.
    Command::AddFlag(this, &card, "card",
                     {.shorthand = "c", .usage = k_card_flag_usage, .value_name = k_card_flag_value_name});
    Command::AddFlag(this, &gold, "gold", {.shorthand = "g", .usage = "Upgrade gold CPLD firmware"});
    Command::AddFlag(this, &log_file, "log-file",
                     {.shorthand = "l", .usage = "Specify file to save CPLD update logs", .value_name = "log-file"});
    Command::AddFlag(this, &quiet, "quiet",
                     {.shorthand = "q", .usage = "Do not show firmware update progress", .hidden = true});
    Command::AddFlagRules(this, k_image_rules);
}

// A single engine call, so the transcript replaces the output instead of being appended to it.
void update_cpld_cb(card_fw_update_ctxt_s& ctxt) {
    if (!getenv("FWUPDATE_LEGACY")) {
        ctxt.rsp.stage.set("Pre-processing");
        const jvx_status_e r = jvx_card_firmware_update(&ctxt.req, &ctxt.rsp);
        ctxt.output = ctxt.rsp.trace;
        ctxt.status = 0;
        // NOOP leaves the status at 0 and sets only the result text.
        if (r == JVX_STATUS_NOOP) {
            ctxt.result = k_latest_text;
        } else if (r != JVX_STATUS_OK) {
            ctxt.status = -1;
            ctxt.error = ctxt.rsp.error;
        }
        return;
    }
    std::vector<std::string> argv = {"kelvast", "-p", ctxt.req.image, "-B", ctxt.handle.bdf, "-i", "cpld"};
    // Only the presence of the variable matters, not its value.
    if (getenv("VELNOR_CPLD_FORCE_UPDATE")) argv.push_back("-R");
    const int32_t rc = fw_host_tool_run(ctxt, argv);
    // As in the firmware path, errno is read right after the failed start.
    if (rc == RUN_NOT_STARTED) {
        ctxt.status = -1;
        ctxt.error = nic_msg_format(ctxt.handle, "ERROR - Failed to initiate CPLD firmware update, err " +
                                                     std::string(strerror(errno)) + "\n");
    } else if (rc == k_tool_latest) {
        ctxt.result = k_latest_text;
        ctxt.status = 0;
    } else {
        // The tool's output stays in the log; a failure has no text of its own.
        ctxt.status = rc == RUN_STOPPED ? -1 : rc;
    }
}

// No flag rules are checked beyond the readable image; the log is opened later, in the checks
// step.
int UpdateFirmwareCPLDCommand::Run(const std::vector<std::string>& args) {
    if (!file_regular_readable(image)) {
        fprintf(stderr, "ERROR - Image %s doesnt exist or not accessible\n", image.c_str());
        return -1;
    }
    const bool draw = !getenv("FWUPDATE_LEGACY") && !quiet;
    return card_action_run<card_fw_update_ctxt_s>(this, {
        .selection = {.form = CARD_SELECT_HANDLES},
        // The log file is opened once the cards are known.
        .checks = [this]() -> int32_t {
            if (log_file.empty()) return 0;
            log_fp = card_log_stream_open(log_file);
            return log_fp ? 0 : -1;
        },
        .work = fw_update_work<card_fw_update_ctxt_s>(
            update_cpld_cb,
            [this](card_fw_update_ctxt_s& c) {
                c.req.handle = c.handle;
                c.req.image = image;
                // Exactly one of the two is set: --gold gives cpld 0 and gold_cpld 1, otherwise 1
                // and 0.
                c.req.cpld = gold ? 0 : 1;
                c.req.gold_cpld = gold ? 1 : 0;
                c.log_fp = log_fp;
            },
            k_timed_out_text, fw_update_interrupt),
        .progress = fw_update_progress_show(k_fw_update_view, draw, FW_UPDATE_FINISHED_BRACKET),
        .report = [this](const std::vector<std::shared_ptr<card_fw_update_ctxt_s>>& ctxts) {
            // reset_note is set because a card only takes the new CPLD at its next reset.
            return fw_update_results_print(ctxts, k_fw_update_view,
                                           {.log = log_fp.get(),
                                            .timed_out_text = k_timed_out_text,
                                            .interrupted_text = k_fw_update_interrupted_text,
                                            .result_override = true,
                                            .reset_note = true});
        },
    });
}
