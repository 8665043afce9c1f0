/*
 * Sets the image each selected card boots next. --next-boot-image is limited to three names, and
 * Run hands it to card_action_run. The runner fills each card's context and calls
 * next_boot_image_update_cb under the card's lock, with a 900-second deadline. The callback asks
 * the card API for the change, unless FWUPDATE_LEGACY is set. In that case it runs the host tool
 * with the legacy image name and the card's bdf, and keeps the tool's exit code as the status.
 */
#include "commands/firmware/debug_update_firmware.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "api/jvx_fw_flash.h"
#include "app/runtime/card_flags.h"
#include "app/runtime/card_run.h"
#include "base/card_prefix.h"
#include "base/sys_util.h"

using Cobalt::detail::Command;

namespace {

// fgets() with a 256-byte buffer: what the host tool's output is read in.
constexpr size_t k_tool_piece_max = 255;

// The API knows "fw-alt" too; this command offers only these, in this case.
constexpr std::string_view k_images[] = {"fw-a", "fw-b", "fw-gold"};
constexpr Cobalt::FlagRule k_image_rules[] = {
    Cobalt::Required("next-boot-image", "ERROR - \"next-boot-image\" must be specified\n").Help(),
    Cobalt::Choice("next-boot-image", k_images,
                   "ERROR - \"next-boot-image\" must be one of \"fw-a\", \"fw-b\" or \"fw-gold\"\n")
        .Help(),
};

}  // namespace

void DebugUpdateFirmwareCommand::RegisterFlags() {
    Command::AddFlag(this, &next_boot_image, "next-boot-image",
                     {.shorthand = "n",
                      .usage = "Specify firmware in partition A/B or golden firmware,  \"fw-a\", \"fw-b\", \"fw-gold\"",
                      .value_name = "next-boot-image"});
    // The persistent card flags on this node are the --card and --bdf that the secure-boot
    // commands below it read by name.
    register_card_flags(this, {.kind = CARD_FLAGS_PERSISTENT});
    Command::AddFlagRules(this, k_image_rules);
}

const char* next_boot_image_legacy_name(const std::string& image) {
    if (image == "fw-a") return "mainfwa";
    if (image == "fw-b") return "mainfwb";
    if (image == "fw-gold") return "goldfw";
    return "unknown";
}

void next_boot_image_update_cb(next_boot_image_ctxt_s& ctxt) {
    // Only the variable's presence is tested: any value selects the host-tool path.
    if (!getenv("FWUPDATE_LEGACY")) {
        jvx_card_next_boot_image_update_req_s req{.handle = ctxt.handle, .image = ctxt.next_boot_image};
        jvx_card_next_boot_image_update_rsp_s rsp;
        if (jvx_card_next_boot_image_update(&req, &rsp) != JVX_STATUS_OK) {
            ctxt.status = -1;
            // On failure the API's own error text is passed on unchanged as the card's error.
            ctxt.error = rsp.error;
            return;
        }
        ctxt.status = 0;
        return;
    }
    // The tool's own words are not shown: its exit code is the whole answer.
    const int32_t rc = run_argv_pieces(
        {"kelvast", "-s", next_boot_image_legacy_name(ctxt.next_boot_image), "-B", ctxt.handle.bdf},
        k_tool_piece_max, [](std::string_view) {}, nullptr, {.raw_status = true});
    // When the tool could not be started there is no exit code, so the message is built from errno
    // instead.
    if (rc == RUN_NOT_STARTED) {
        ctxt.status = -1;
        ctxt.error = nic_msg_format(ctxt.handle, "ERROR - Failed to initiate firmware update, err " +
                                                     std::string(strerror(errno)) + "\n");
        return;
    }
    // Stopped at the deadline: the runner reports the card timed out.
    ctxt.status = rc == RUN_STOPPED ? -1 : rc;
}

int DebugUpdateFirmwareCommand::Run(const std::vector<std::string>& args) {
    return card_action_run<next_boot_image_ctxt_s>(this, {
        .work = {.cb = next_boot_image_update_cb,
                 .timeout_s = 900,
                 .fill = [this](next_boot_image_ctxt_s& c) { c.next_boot_image = next_boot_image; },
                 .lock = {.card = true}},
        .result_last_failed = true,
    });
}
