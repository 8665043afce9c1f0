// Probe verbs of the version report, the package installation and the device
// configuration update.
#include <fstream>

#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_version_report.h"
#include "tests/fwupdate/fw_probe.h"

namespace {

// firmware-get all|running FILE: the report into FILE, as it was appended.
sdk::sdk_ret_t verb_firmware_get(fw_probe_s&, const fw_probe_args_t& args) {
    std::string report;
    const sdk::sdk_ret_t status = firmware_get(args[0] == "all", report);
    std::ofstream(args[1], std::ios::trunc) << report;
    return status;
}

}  // namespace

FW_PROBE_VERB("firmware-get", "all|running FILE", 2, verb_firmware_get);
