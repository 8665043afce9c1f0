/*
 * Carries out the secure-boot commands under the firmware node: switching secure boot on or off,
 * pointing the sarnoc or bootloader-1 partition at its alternate, committing an anti-rollback
 * counter, and committing the production life-cycle state. Each Run hands card_action_run a
 * per-card callback, a fill for the context and a deadline. The callbacks reach the card through
 * the card API's secure-boot update call, except the two partition callbacks, which send one IPC
 * message on the card's own channel. The switch asks the operator first, and the life-cycle commit
 * adds an optional log file, a progress table and its own result report.
 */
#include "commands/firmware/debug_update_firmware_secure_boot.h"

#include <cstdio>

#include "api/jvx_fw_flash.h"
#include "app/runtime/card_ipc.h"
#include "app/runtime/card_run.h"
#include "app/runtime/fw_update_progress.h"
#include "app/runtime/operator_answer.h"
#include "cardmsg/jvx_flash_msg.h"
#include "sdk/include/sdk/deadline.h"

using Cobalt::detail::Command;

namespace {

// Together these demand exactly one of --enable and --disable.
constexpr Cobalt::FlagRule k_switch_rules[] = {
    Cobalt::Exclusive("enable", "disable", "ERROR - Specify either --enable or --disable, not both\n"),
    Cobalt::OneRequired("enable", "disable", "ERROR - Specify enable or disable \n"),
};

// The flag means nothing but "given"; it is the operator's acknowledgement
// that the switch takes effect only at the card's next warm reboot.
constexpr Cobalt::FlagRule k_partition_rules[] = {
    Cobalt::Required("boot-alternate-partition", "ERROR - \"boot-alternate-partition\" must be specified\n"),
};

// Exactly one counter is committed per run: both flags or neither are refused.
constexpr Cobalt::FlagRule k_counter_rules[] = {
    Cobalt::Exclusive("bootloader-1", "sarnoc", "ERROR - Cannot specify both \"bootloader-1\" and \"sarnoc\"\n"),
    Cobalt::OneRequired("bootloader-1", "sarnoc", "ERROR - \"bootloader-1\" or \"sarnoc\"must be specified\n"),
};

constexpr Cobalt::FlagRule k_lcs_rules[] = {
    Cobalt::Required("production", "ERROR - \"production\" must be specified\n"),
};

// One message on the wire; each command's texts name it its own way.
constexpr auto k_sarnoc_partition_msg = k_secure_image_info_update_msg.worded(
    "SECURE_IMAGE_PARTITION_UPDATE", "update secure-boot sarnoc firmware partition");
constexpr auto k_bl1_partition_msg =
    k_secure_image_info_update_msg.worded("SECURE_IMAGE_INFO_UPDATE", "update secure-boot bootloader-1 partition");

// Per-card deadlines in seconds, well short of the 900 seconds given to the enable switch.
constexpr int k_partition_timeout_s = 60;
constexpr int k_counter_timeout_s = 60;
// The work's time-out handling and the final report share this text, so a timed-out card reads the
// same in both.
constexpr char k_lcs_timed_out_text[] = "ERROR - Firmware update timed-out\n";

// Sends the request only if the card's channel opened; an open failure's text becomes the error
// instead. Either failure therefore gives status -1. The response word is received but not
// examined.
void secure_image_boot_alternate(secure_boot_card_ctxt_s& ctxt, uint32_t type,
                                 const card_msg_def_s<fwupdate_secure_image_info_update_req_s, fwupdate_word_s>& msg) {
    card_ipc_channel_s ch;
    std::string err = card_ipc_open(&ch, ctxt.card);
    if (err.empty()) {
        fwupdate_secure_image_info_update_req_s req{};
        req.type = type;
        req.opcode = FWUPDATE_SECURE_IMAGE_BOOT_ALTERNATE;
        fwupdate_word_s rsp{};
        err = card_ipc_exchange(&ch, ctxt.card, msg, req, &rsp);
    }
    ctxt.error = err;
    ctxt.status = err.empty() ? 0 : -1;
}

// Rows in the progress table are keyed by the card's uuid.
fw_update_progress_entry_s lcs_entry(const secure_boot_lcs_ctxt_s& c) {
    // The engine's commit publishes no stage or percentage.
    return {.id = c.handle.uuid, .stage = {}, .progress = 0};
}

// Binds the life-cycle context to the progress table and report. The table marks a card timed out
// through timed_out_mark, and the report reads the mark back through timed_out. The flag is atomic
// because the worker's stop scope watches the same flag.
const fw_update_view_s<secure_boot_lcs_ctxt_s> k_lcs_view{
    .entry = lcs_entry,
    .timed_out_mark = [](secure_boot_lcs_ctxt_s& c) { c.timed_out = true; },
    .timed_out = [](const secure_boot_lcs_ctxt_s& c) { return c.timed_out.load(); },
};

// The operator's go-ahead: 0, or -1 after "Exiting...". Only the answer's
// first word counts.
int secure_boot_confirm() {
    fputs("WARNING: Failure to install signed Korvex Software images can cause the adapter to become inoperable. "
          "Refer to the user guide to ensure correct enablement of secure boot.\n",
          stdout);
    fputs("Do you want to continue? (yes/no): ", stdout);
    // Flushed because the question has no line end and must show before stdin is read.
    fflush(stdout);
    if (operator_answer_word(stdin) == "yes") return 0;
    fputs("Exiting...\n", stdout);
    return -1;
}

}  // namespace

void DebugUpdateFirmwareSecureBootCmd::RegisterFlags() {
    Command::AddFlag(this, &enable, "enable", {.usage = "Enable secure boot"});
    Command::AddFlag(this, &disable, "disable", {.usage = "Disable secure boot"});
    Command::AddFlagRules(this, k_switch_rules);
}

// Shared by the sarnoc and bootloader-1 commands, so both get the same flag, usage text and
// required rule.
void register_boot_alternate_partition_flag(Cobalt::detail::CommandObject object, bool* member) {
    Command::AddFlag(object, member, "boot-alternate-partition",
                     {.usage = "Set next boot image to alternate partition (applicable only for warm reboot)"});
    Command::AddFlagRules(object, k_partition_rules);
}

void DebugUpdateFwSecureBootSarnocCmd::RegisterFlags() {
    register_boot_alternate_partition_flag(this, &boot_alternate_partition);
}

void DebugUpdateFwSecureBootBl1Cmd::RegisterFlags() {
    register_boot_alternate_partition_flag(this, &boot_alternate_partition);
}

void DebugUpdateFwSecureBootCommitLCSCmd::RegisterFlags() {
    Command::AddFlag(this, &production, "production", {.usage = "Set life cycle state to production"});
    Command::AddFlag(this, &log_file, "log-file",
                     {.shorthand = "l", .usage = "Specify file to save production commit logs", .value_name = "log-file"});
    Command::AddFlagRules(this, k_lcs_rules);
}

void DebugUpdateFwSecureBootCommitARCounterCmd::RegisterFlags() {
    Command::AddFlag(this, &bootloader1, "bootloader-1", {.usage = "Set bootloader-1 anti rollback counter"});
    Command::AddFlag(this, &sarnoc, "sarnoc", {.usage = "Set sarnoc anti rollback counter"});
    Command::AddFlagRules(this, k_counter_rules);
}

// option is 1 for --enable and 0 otherwise; the handle is built from the context's card uuid and
// bdf.
void secure_boot_enable_cb(secure_boot_card_ctxt_s& ctxt) {
    ctxt.status = 0;
    jvx_card_secure_boot_update_req_s req{.handle = {.uuid = ctxt.card.uuid, .bdf = ctxt.card.bdf},
                                          .enable = ctxt.option};
    jvx_card_secure_boot_update_rsp_s rsp;
    if (jvx_card_secure_boot_update(&req, &rsp) != JVX_STATUS_OK) {
        ctxt.status = -1;
        ctxt.error = rsp.error;
    }
}

int DebugUpdateFirmwareSecureBootCmd::Run(const std::vector<std::string>& args) {
    // Asked before the cards are selected: the command's deadline starts
    // after the answer.
    if (secure_boot_confirm() != 0) return -1;
    // Given the switch rules, enable being false means --disable was given, so 0 asks to disable.
    const uint8_t option = enable ? 1 : 0;
    return card_action_run<secure_boot_card_ctxt_s>(this, {
        .work = {.cb = secure_boot_enable_cb,
                 .timeout_s = 900,
                 .fill = [option](secure_boot_card_ctxt_s& c) { c.option = option; }},
    });
}

// The two partition callbacks differ only in image type and in the wording their errors use.
void secure_image_partition_update_cb(secure_boot_card_ctxt_s& ctxt) {
    secure_image_boot_alternate(ctxt, FWUPDATE_SECURE_IMAGE_SARNOC, k_sarnoc_partition_msg);
}

void secure_image_info_update_cb(secure_boot_card_ctxt_s& ctxt) {
    secure_image_boot_alternate(ctxt, FWUPDATE_SECURE_IMAGE_BL1, k_bl1_partition_msg);
}

int DebugUpdateFwSecureBootSarnocCmd::Run(const std::vector<std::string>& args) {
    return card_action_run<secure_boot_card_ctxt_s>(this, {
        .work = {.cb = secure_image_partition_update_cb,
                 .timeout_s = k_partition_timeout_s,
                 .fill = [this](secure_boot_card_ctxt_s& c) { c.option = boot_alternate_partition; }},
        .result_last_failed = true,
    });
}

int DebugUpdateFwSecureBootBl1Cmd::Run(const std::vector<std::string>& args) {
    return card_action_run<secure_boot_card_ctxt_s>(this, {
        .work = {.cb = secure_image_info_update_cb,
                 .timeout_s = k_partition_timeout_s,
                 .fill = [this](secure_boot_card_ctxt_s& c) { c.option = boot_alternate_partition; }},
        .result_last_failed = true,
    });
}

void secure_boot_arcounter_commit_cb(secure_boot_commit_ctxt_s& ctxt) {
    // production is held at 0 here; only the life-cycle commit sends it, taken from its own flag.
    jvx_card_secure_boot_upd_req_s req{
        .handle = ctxt.handle, .production = 0, .bootloader1 = ctxt.bootloader1, .sarnoc = ctxt.sarnoc};
    jvx_card_secure_boot_upd_rsp_s rsp;
    if (jvx_card_secure_boot_update(&req, &rsp) != JVX_STATUS_OK) {
        ctxt.status = -1;
        ctxt.error = rsp.error;
        return;
    }
    ctxt.status = 0;
}

int DebugUpdateFwSecureBootCommitARCounterCmd::Run(const std::vector<std::string>& args) {
    return card_action_run<secure_boot_commit_ctxt_s>(this, {
        .work = {.cb = secure_boot_arcounter_commit_cb,
                 .timeout_s = k_counter_timeout_s,
                 .fill =
                     [this](secure_boot_commit_ctxt_s& c) {
                         c.bootloader1 = bootloader1;
                         c.sarnoc = sarnoc;
                     }},
        .result_last_failed = true,
    });
}

void secure_boot_update_cb(secure_boot_lcs_ctxt_s& ctxt) {
    // The commit leaves nothing to clean up on the card: once the table
    // marks the time-out, every wait on the card ends, whatever the clean-up
    // grace leaves the worker's own deadline.
    sdk::stop_scope stop(&ctxt.timed_out);
    // Only the handle and production are set, so the counter flags keep their default-initialised
    // values.
    jvx_card_secure_boot_upd_req_s req{.handle = ctxt.handle, .production = ctxt.production};
    jvx_card_secure_boot_upd_rsp_s rsp;
    const jvx_status_e r = jvx_card_secure_boot_update(&req, &rsp);
    // The trace is copied before the status is looked at, so a failed commit still keeps its
    // trace.
    ctxt.output = rsp.trace;
    if (r != JVX_STATUS_OK) {
        ctxt.status = -1;
        ctxt.error = rsp.error;
        return;
    }
    ctxt.status = 0;
}

int DebugUpdateFwSecureBootCommitLCSCmd::Run(const std::vector<std::string>& args) {
    return card_action_run<secure_boot_lcs_ctxt_s>(this, {
        // A log file that cannot be written refuses the command once the
        // cards are known, before any of them is touched.
        .checks =
            [this]() -> int32_t {
                // Without --log-file there is nothing to open, and the check passes.
                if (log_file.empty()) return 0;
                // The stream is held in log_fp so the report can write into it after every card
                // has finished.
                log_fp = card_log_stream_open(log_file);
                return log_fp ? 0 : -1;
            },
        .work = fw_update_work<secure_boot_lcs_ctxt_s>(
            secure_boot_update_cb, [this](secure_boot_lcs_ctxt_s& c) { c.production = production; },
            k_lcs_timed_out_text),
        .progress = fw_update_progress_show(k_lcs_view, true, FW_UPDATE_FINISHED_SHORT),
        .report =
            [this](const std::vector<std::shared_ptr<secure_boot_lcs_ctxt_s>>& ctxts) {
                // Prints each card's result through the same view. It writes to the log when one
                // was opened, and a timed-out card gets the shared time-out text.
                return fw_update_results_print(ctxts, k_lcs_view,
                                               {.log = log_fp.get(), .timed_out_text = k_lcs_timed_out_text});
            },
    });
}
