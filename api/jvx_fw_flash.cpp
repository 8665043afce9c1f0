/*
 * Firmware operations that each run as one firmware-engine call. fw_engine_op validates the
 * handle, opens a session with a fresh trace context and runs the operation given as a lambda. A
 * non-zero result goes through jvx_fwupdate_fail, so the transcript is logged and the error is
 * set. The commit variant of jvx_card_secure_boot_update runs the same start by hand, so that it
 * can also return the transcript and treat a no-op as success.
 */
#include "api/jvx_fw_flash.h"

#include "api/jvx_fw_bridge.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_boot_option.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_secure.h"

namespace {

// The operations of one engine call after the session: any result but 0
// (11 included) is a failure whose transcript goes to the card's log.
template <class Op>
jvx_status_e fw_engine_op(jvx_card_handle_s* handle, std::string& error, Op op) {
    jvx_fwupdate_trace_cb_ctxt_s trace;
    fw_session_s ses;
    // A validation or session failure has already set error, and it returns before op runs.
    jvx_status_e status = jvx_fwupdate_begin(handle, &trace, ses, error);
    if (status != JVX_STATUS_OK) return status;
    const sdk::sdk_ret_t ret = op(ses);
    return ret == sdk::SDK_RET_OK ? JVX_STATUS_OK : jvx_fwupdate_fail(handle, &trace, ret, error);
}

// The engine's boot options; the comparison is exact ("FW-A" is no image).
const char* boot_option_of(const std::string& image) {
    static const struct {
        const char* image;
        const char* option;
    } k_options[] = {{"fw-a", "mainfwa"}, {"fw-b", "mainfwb"}, {"fw-gold", "goldfw"}, {"fw-alt", "altfw"}};
    for (const auto& o : k_options) {
        // A std::string is compared with a const char*, so matching is by content and case:
        // "fw-gold" gives "goldfw", while "Fw-A" gives "unknown".
        if (image == o.image) return o.option;
    }
    return "unknown";
}

}  // namespace

jvx_status_e jvx_card_next_boot_image_update(jvx_card_next_boot_image_update_req_s* req,
                                             jvx_card_next_boot_image_update_rsp_s* rsp) {
    return fw_engine_op(&req->handle, rsp->error,
                        [&](fw_session_s& ses) { return next_boot_image_set(ses, boot_option_of(req->image)); });
}

jvx_status_e jvx_card_secure_boot_update(jvx_card_secure_boot_update_req_s* req,
                                         jvx_card_secure_boot_update_rsp_s* rsp) {
    return fw_engine_op(&req->handle, rsp->error, [&](fw_session_s& ses) {
        fwupdate_secure_boot_upd_req_s q{req->enable};
        fwupdate_secure_boot_upd_rsp_s r;
        return fwupdate_secure_boot_update(ses, &q, &r);
    });
}

jvx_status_e jvx_card_secure_boot_info_get(jvx_card_secure_boot_info_get_req_s* req,
                                           jvx_card_secure_boot_info_get_rsp_s* rsp) {
    // The session is opened for the handle check and the trace, but the lambda makes the info
    // request without it.
    return fw_engine_op(&req->handle, rsp->error, [](fw_session_s&) {
        fwupdate_secure_boot_info_get_req_s q;
        fwupdate_secure_boot_info_get_rsp_s r;
        return fwupdate_secure_boot_info_get(&q, &r);
    });
}

jvx_status_e jvx_card_flash_partition_erase(jvx_card_flash_partition_erase_req_s* req,
                                            jvx_card_flash_partition_erase_rsp_s* rsp) {
    return fw_engine_op(&req->handle, rsp->error, [&](fw_session_s& ses) {
        fwupdate_flash_partition_erase_req_s q{req->partition};
        fwupdate_flash_partition_erase_rsp_s r;
        return fwupdate_flash_partition_erase(ses, &q, &r);
    });
}

jvx_status_e jvx_card_secure_boot_update(jvx_card_secure_boot_upd_req_s* req, jvx_card_secure_boot_upd_rsp_s* rsp) {
    jvx_fwupdate_trace_cb_ctxt_s trace;
    fw_session_s ses;
    jvx_status_e status = jvx_fwupdate_begin(&req->handle, &trace, ses, rsp->error);
    if (status == JVX_STATUS_OK) {
        sdk::sdk_ret_t ret = sdk::SDK_RET_OK;
        // The flags are tested in this order, so with production and sarnoc both set only the
        // production commit runs; with none set, ret stays 0.
        if (req->production) {
            ret = card_lifecycle_state_set_production(rsp->lcs, rsp->lcs_name);
        } else if (req->bootloader1) {
            ret = fwupdate_secure_image_bootloader1_arcounter_commit();
        } else if (req->sarnoc) {
            ret = fwupdate_secure_image_sarnoc_arcounter_commit();
        }
        status = sdk_ret_to_jvx_status(ret);
        // NOOP counts as success here, and jvx_fwupdate_fail writes the log and sets error only
        // when nothing has set an error yet.
        if (status != JVX_STATUS_OK && status != JVX_STATUS_NOOP && rsp->error.empty()) {
            jvx_fwupdate_fail(&req->handle, &trace, ret, rsp->error);
        }
    }
    // The transcript is returned whatever the outcome, including when the start step failed.
    rsp->trace = trace.trace;
    return status;
}
