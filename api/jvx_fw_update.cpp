#include "api/jvx_fw_update.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>

#include "api/jvx_card_reset.h"
#include "api/jvx_common.h"
#include "api/jvx_fw_bridge.h"
#include "base/sys_util.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_devlink.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_install.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_update_flow.h"
#include "sdk/include/sdk/deadline.h"

namespace {

// A plain image goes to devlink; a tar archive (a package) to the engine.
bool image_is_archive(const std::string& path) {
    return run_argv_quiet({"file", "--", path}) != 0 || run_argv_quiet({"tar", "tf", path}) == 0;
}

// VELNOR_UPDATE_SECURE_FW_SLOT as a decimal number (leading blanks and a
// sign, text after the digits ignored); false for anything else.
bool slot_parse(const char* text, int32_t* slot) {
    char* end = nullptr;
    errno = 0;
    const long v = strtol(text, &end, 10);
    if (end == text || errno != 0 || v < INT32_MIN || v > INT32_MAX) return false;
    *slot = static_cast<int32_t>(v);
    return true;
}

}  // namespace

jvx_status_e jvx_card_firmware_update(jvx_card_firmware_upd_req_s* req, jvx_card_firmware_upd_rsp_s* rsp) {
    jvx_card_handle_s* handle = &req->handle;
    jvx_fwupdate_trace_cb_ctxt_s trace;
    jvx_status_e status = jvx_card_msg_validate(handle, &rsp->error);
    if (status != JVX_STATUS_OK) return status;

    // The image is looked at before the card is asked anything.
    if (!file_regular_readable(req->image)) {
        rsp->error = jvx_card_error_msg(handle, "ERROR - Image " + req->image + " doesn't exist or not accessible");
        return JVX_STATUS_NOT_FOUND;
    }
    const bool devlink = !req->gold_cpld && !image_is_archive(req->image);
    // A package would be written whole over the gold CPLD partition.
    if (!devlink && req->cpld && !req->gold_cpld) {
        rsp->error = jvx_card_error_msg(handle, "ERROR - Invalid CPLD image " + req->image);
        return JVX_STATUS_INVALID_INPUT;
    }

    // Once the caller marks the time-out, every wait on the card ends at once,
    // whatever the thread's own deadline (which leaves time for a reset
    // cycle). The reset cycle is not cut short: a card left between its
    // removal and its rescan would be lost to the host.
    std::optional<sdk::stop_scope> stop(std::in_place, &req->timeout);
    fw_session_s ses;
    status = jvx_fwupdate_session(handle, &trace, ses, rsp->error);
    if (status != JVX_STATUS_OK) {
        rsp->trace = trace.trace;
        return status;
    }

    firmware_update_req_s fr;
    fr.image_path = req->image;
    fr.timeout.bind(req->timeout);
    sdk::sdk_ret_t ret;
    if (devlink) {
        if (req->boot0) fr.component_list.push_back("fw.a35_boot0");
        if (req->cpld) fr.component_list.push_back("fw.cpld");
        ret = devlink_firmware_update(ses, &fr, &rsp->progress, rsp->stage);
        if (ret != sdk::SDK_RET_OK) rsp->error = jvx_card_error_msg(handle, "ERROR - Failed devlink firmware update");
    } else {
        const char* component = req->gold          ? "goldfw"
                                : req->boot0       ? "boot0"
                                : req->bootloader1 ? "bootloader1"
                                : req->sarnoc      ? "sarnoc"
                                                   : nullptr;
        if (component) fr.component_list.push_back(component);
        fr.reset = req->reset;
        fr.force = req->force;
        fr.all = req->all;
        const char* slot = getenv("VELNOR_UPDATE_SECURE_FW_SLOT");
        bool slot_ok = true;
        if ((req->sarnoc || req->bootloader1) && slot) {
            fr.slot_flag = true;
            slot_ok = slot_parse(slot, &fr.slot) && (fr.slot == 0 || fr.slot == 1);
        }
        if (!slot_ok) {
            rsp->error = jvx_card_error_msg(handle, "ERROR - Invalid slot number");
            ret = sdk::SDK_RET_INVALID_ARG;
        } else if (!req->cpld && !req->gold_cpld) {
            ret = firmware_update(ses, &fr, &rsp->progress, rsp->stage);
        } else {
            fr.cpld_force = getenv("VELNOR_CPLD_FORCE_UPDATE") != nullptr;
            fr.component_list.push_back(req->gold_cpld ? "goldcpld" : "cpld");
            ret = firmware_cpld_update(ses, &fr, &rsp->progress, rsp->stage);
        }
    }
    status = sdk_ret_to_jvx_status(ret);
    stop.reset();

    if (status == JVX_STATUS_OK && req->reset) {
        status = jvx_card_recommission(*handle, rsp->stage, rsp->error);
        if (status == JVX_STATUS_OK) {
            rsp->stage.set("Done");
            rsp->progress = 100;
        }
    }
    if (status != JVX_STATUS_OK && status != JVX_STATUS_NOOP && rsp->error.empty()) {
        jvx_fwupdate_fail(handle, &trace, ret, rsp->error);
    }
    rsp->trace = trace.trace;
    return status;
}
