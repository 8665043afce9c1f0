// Probe verbs of the version report, the package installation and the device
// configuration update.
#include <fstream>

#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_update_flow.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_version_report.h"
#include "tests/fwupdate/fw_probe.h"

namespace {

// firmware-get all|running FILE: the report into FILE, as it was appended.
sdk::sdk_ret_t verb_firmware_get(fw_probe_s& p, const fw_probe_args_t& args) {
    std::string report;
    const sdk::sdk_ret_t status = firmware_get(p.ses, args[0] == "all", report);
    std::ofstream(args[1], std::ios::trunc) << report;
    return status;
}

}  // namespace

FW_PROBE_VERB("firmware-get", "all|running FILE", 2, verb_firmware_get);

namespace {

// update PACKAGE [+reset] [COMPONENT...]: firmware_update with the probe's
// progress and stage; "+reset" sets the request's reset flag.
sdk::sdk_ret_t verb_update(fw_probe_s& p, const fw_probe_args_t& args) {
    firmware_update_req_s req;
    req.image_path = args[0];
    for (size_t i = 1; i < args.size(); i++) {
        if (args[i] == "+reset") {
            req.reset = true;
        } else {
            req.component_list.push_back(args[i]);
        }
    }
    return firmware_update(p.ses, &req, &p.progress, p.stage);
}

// devcfg-update PROFILE: fwupdate_device_config_update.
sdk::sdk_ret_t verb_devcfg_update(fw_probe_s& p, const fw_probe_args_t& args) {
    fwupdate_device_config_upd_req_s req;
    req.profile_name = args[0];
    return fwupdate_device_config_update(p.ses, &req, &p.progress, p.stage);
}

}  // namespace

FW_PROBE_VERB("update", "PACKAGE [+reset] [COMPONENT...]", 1, verb_update);
FW_PROBE_VERB("devcfg-update", "PROFILE", 1, verb_devcfg_update);
