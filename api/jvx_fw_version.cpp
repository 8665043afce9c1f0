/*
 * Reads a card's firmware versions through the engine. In JSON mode the engine's report is
 * returned as is. Otherwise the report is parsed, and its fields are copied into per-bank and gold
 * version strings.
 */
#include "api/jvx_fw_version.h"

#include <sstream>

#include "api/jvx_common.h"
#include "api/jvx_fw_bridge.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_version_report.h"
#include "sdk/include/sdk/json_read.h"

jvx_status_e jvx_card_firmware_version_get(jvx_card_firmware_version_get_req_s* req,
                                           jvx_card_firmware_version_get_rsp_s* rsp) {
    jvx_fwupdate_trace_cb_ctxt_s trace;
    fw_session_s ses;
    jvx_status_e status = jvx_fwupdate_begin(&req->handle, &trace, ses, rsp->error);
    if (status != JVX_STATUS_OK) return status;
    std::string report;
    // Only a JSON caller chooses the detail level; the parsed path always requests the detailed
    // report.
    const sdk::sdk_ret_t ret = firmware_get(ses, req->json ? req->detail != 0 : true, report);
    if (ret != sdk::SDK_RET_OK) return jvx_fwupdate_fail(&req->handle, &trace, ret, rsp->error);
    if (req->json) {
        rsp->json = std::move(report);
        return JVX_STATUS_OK;
    }
    return parse_json_firmware_version(&req->handle, std::move(report), rsp->versions, rsp->error);
}

jvx_status_e parse_json_firmware_version(const jvx_card_handle_s* handle, std::string report,
                                         jvx_card_firmware_version_s& versions, std::string& error) {
    namespace pt = boost::property_tree;
    pt::ptree tree;
    try {
        std::istringstream in(std::move(report));
        sdk::json_read_bounded(in, tree, "");
    } catch (const pt::json_parser_error& e) {
        error = jvx_card_error_msg(handle, "ERROR - Failed to parse firmware version report, err : " + e.message());
        return JVX_STATUS_GENERIC_ERR;
    }
    // A missing key yields an empty string rather than an error, so a sparse report still parses
    // successfully.
    auto text = [&](const char* path) { return tree.get<std::string>(path, ""); };
    auto bank = [&](jvx_card_firmware_bank_s& b, char x) {
        // Builds keys such as "suc_a.boot.version" for family "suc", bank 'a' and rest
        // "boot.version".
        auto at = [&](const char* family, const char* rest) {
            std::string path = family;
            path += '_';
            path += x;
            path += '.';
            path += rest;
            return text(path.c_str());
        };
        b.suc_boot = at("suc", "boot.version");
        b.suc_os = at("suc", "os.version");
        b.soc_uboot_spl = at("soc", "uboot_spl.image_version");
        b.soc_os = at("soc", "os.software_version");
        b.dev_cfg = at("dtb", "profile_name");
        // Profile and version are joined by '/', for example "std/3", which leaves just "/" when
        // both keys are absent.
        b.dev_cfg += '/';
        b.dev_cfg += at("dtb", "version");
        b.cpld = at("cpld", "version");
    };
    // Bank index 0 reads the "_a" keys and index 1 the "_b" keys.
    bank(versions.bank[0], 'a');
    bank(versions.bank[1], 'b');
    versions.uboot_tpl = text("uboot_tpl.image_version");
    versions.gold_uboot_spl = text("soc_gold.uboot_spl.image_version");
    versions.gold_os = text("soc_gold.os.software_version");
    return JVX_STATUS_OK;
}
