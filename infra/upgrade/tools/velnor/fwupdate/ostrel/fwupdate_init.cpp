// The session set-up of a card's worker thread.
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_state.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_util.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/rfc.h"

namespace {

// One of the session's directories under the operational one, made when
// missing. 0, or the system error number after its line on standard error
// (where fw_mkdir_p says why a directory could not be made).
int32_t fw_oper_dir_make(const fw_session_s& ses,
                         root_dir_s (*dir_open)(const fw_session_s&, root_dir_make_e, std::string*)) {
    std::string why;
    if (dir_open(ses, ROOT_DIR_MAKE, &why)) return 0;
    const int32_t rc = errno;
    fputs(why.c_str(), stderr);
    return rc;
}

}  // namespace

sdk::sdk_ret_t fwupdate_init(fwupdate_init_params_s params, fw_session_s& ses) {
    ses = fw_session_s{};
    ses.oper_dir = params.oper_dir;
    ses.conf_dir = params.conf_dir;
    ses.bdf = params.bdf;
    ses.kvd_core_bdf = params.kvd_core_bdf;

    // The session's sink is installed only once its card directory is
    // there: a failure to make it is on standard error alone. Each directory
    // under the operational one is made, or found, as root's alone: a link
    // or another user's directory there is refused before anything is
    // written in it.
    const std::string card_dir = params.oper_dir + "/" + params.bdf;
    int32_t rc = fw_oper_dir_make(ses, fw_card_dir);
    if (rc != 0) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to make card bdf directory %s, err %d", card_dir.c_str(), rc);
        return sdk::SDK_RET_ERR;
    }
    ses.trace = {params.trace_cb, static_cast<int32_t>(params.trace_level), params.trace_cb_ctxt};

    if (const char* env = getenv("FWUPDATE_TEST_ENV")) {
        ses.test_env = static_cast<uint8_t>(strtol(env, nullptr, 10));
    }
    if (ses.test_env == 1) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Simulated firmware update init failure");
        return sdk::SDK_RET_ERR;
    }

    ses.workdir = params.oper_dir + "/fwupgrade/" + params.bdf + "/";
    rc = fw_oper_dir_make(ses, fw_workdir);
    if (rc != 0) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to make oper directory %s, err %d", params.oper_dir.c_str(), rc);
        return sdk::SDK_RET_ERR;
    }
    const std::string conf_card_dir = params.conf_dir + "/" + params.bdf + "/";
    rc = fw_mkdir_p(conf_card_dir);
    if (rc != 0) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to make config directory %s, err %d", conf_card_dir.c_str(), rc);
        return sdk::SDK_RET_ERR;
    }

    rfc_init_params_s rfc{};
    snprintf(rfc.bdf, sizeof(rfc.bdf), "%s", params.bdf.c_str());
    snprintf(rfc.oper_dir, sizeof(rfc.oper_dir), "%s", params.oper_dir.c_str());
    rfc.trace_level = params.trace_level;
    rfc.trace_cb = params.trace_cb;
    rfc.trace_cb_ctxt = params.trace_cb_ctxt;
    sdk::sdk_ret_t status = rfc_init(ses.rfc, &rfc);
    if (status != sdk::SDK_RET_OK) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to init rfc for %s, err %u", params.bdf.c_str(), status);
        return status;
    }
    status = rfc_card_info_get(ses.rfc, params.bdf.c_str(), nullptr, &ses.card_info);
    if (status != sdk::SDK_RET_OK) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to get card info for %s, err %u", params.bdf.c_str(), status);
    }
    return status;
}
