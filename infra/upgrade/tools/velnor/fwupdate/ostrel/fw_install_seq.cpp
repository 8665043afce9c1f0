// The install sequencer and its own two steps (CPLD bit file, U-Boot TPL
// decision).
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_install_seq.h"

#include <climits>
#include <cstdlib>
#include <sstream>

#include "base/text_field.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_install_cfg.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_install_image.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_install_list.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_manifest.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_tables.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_state.h"

namespace {

// "1.10.2" as 1, 10, 2: each piece read as a decimal number the way atoi
// reads it (blanks skipped, up to the first non-digit); "" gives nothing and
// a final "." adds no piece.
std::vector<int32_t> version_numbers(const std::string& text) {
    std::vector<int32_t> out;
    std::istringstream in(text);
    for (std::string piece; std::getline(in, piece, '.');) {
        // strtol stops at the first non-digit, so "1.x.3" gives 1, 0, 3 and "1..2" gives 1, 0, 2.
        // A piece beyond the int32 range is clamped, so "99999999999" gives INT32_MAX.
        const long n = strtol(piece.c_str(), nullptr, 10);
        out.push_back(static_cast<int32_t>(n < INT32_MIN ? INT32_MIN : n > INT32_MAX ? INT32_MAX : n));
    }
    return out;
}

// Whether the running version is behind the manifest's at some position
// (a missing position counts 0). Each position is compared on its own: a
// larger running number earlier does not settle it.
bool version_behind(const std::string& running, const std::string& manifest) {
    const std::vector<int32_t> r = version_numbers(running), m = version_numbers(manifest);
    // The loop runs to the longer list. Running "2.0" against manifest "1.5" is behind, because 0
    // < 5 at the second position even though 2 > 1 at the first. "1.2" against "1.2.1" is behind
    // at the third position, and equal versions are not behind.
    for (size_t i = 0; i < std::max(r.size(), m.size()); i++) {
        if ((i < r.size() ? r[i] : 0) < (i < m.size() ? m[i] : 0)) return true;
    }
    return false;
}

// The entry of ".bitfiles" whose board ids name board_id; -1 when none does.
sdk::sdk_ret_t bitfile_select(const fw_session_s& ses, const std::string& board_id, int32_t& selected) {
    const std::string manifest = fw_work_asic_manifest(ses);
    // Set before any read, so a failed read also leaves -1.
    selected = -1;
    int32_t n = 0;
    sdk::sdk_ret_t rc = manifest_length_get(ses, ".bitfiles", manifest, n);
    if (rc != sdk::SDK_RET_OK) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to get length for .bitfiles, err %u", rc);
        return rc;
    }
    // Entries and their ids are scanned in manifest order and the first exact match wins. A failed
    // id read returns its status without a trace.
    for (int32_t i = 0; i < n; i++) {
        const std::string ids = manifest_key_index(".bitfiles", static_cast<uint32_t>(i)) + ".board_id";
        int32_t m = 0;
        if ((rc = manifest_length_get(ses, ids, manifest, m)) != sdk::SDK_RET_OK) {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to get length for .bitfiles[%u].board_id, err %u",
                           static_cast<uint32_t>(i), rc);
            return rc;
        }
        for (int32_t j = 0; j < m; j++) {
            std::string id;
            if ((rc = manifest_values_get(ses, manifest_key_index(ids, static_cast<uint32_t>(j)), manifest, id)) !=
                sdk::SDK_RET_OK) {
                return rc;
            }
            if (id == board_id) {
                selected = i;
                return sdk::SDK_RET_OK;
            }
        }
    }
    return sdk::SDK_RET_OK;
}

}  // namespace

sdk::sdk_ret_t uboot_tpl_install_needed(const fw_session_s& ses, bool& needed) {
    // The flag is process-wide; once it is set, the manifest is not read at all.
    if (g_uboottpl_skip_version_check.load()) {
        needed = true;
        FWUPDATE_TRACE(ses, TRACE_LEVEL_INFO, "Skip uboot tpl verison check");
        return sdk::SDK_RET_OK;
    }
    std::string wanted;
    // Only the first uboot_tpl image's version is compared.
    sdk::sdk_ret_t rc = manifest_values_get(ses, ".firmware.uboot_tpl.files.image[0].image_version",
                                            fw_work_asic_manifest(ses), wanted);
    if (rc != sdk::SDK_RET_OK) return rc;
    // The text_safe copies serve only the traces; the comparison uses the raw strings. An empty
    // running version counts as all zeros, so any nonzero manifest number makes the install
    // needed.
    const std::string running = text_safe(ses.image_versions.secure[4]), manifest = text_safe(wanted);
    FWUPDATE_TRACE(ses, TRACE_LEVEL_INFO, "Uboot-tpl version running %s manifest %s", running.c_str(), manifest.c_str());
    needed = version_behind(ses.image_versions.secure[4], wanted);
    if (needed) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_DEBUG, "Uboot_tpl cur=%s, new=%s, install=YES", running.c_str(), manifest.c_str());
    } else {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_DEBUG, "uboot_tpl cur=%s, new=%s, install=NO", running.c_str(), manifest.c_str());
    }
    return sdk::SDK_RET_OK;
}

sdk::sdk_ret_t install_cpld_bitfile(const fw_session_s& ses, const std::string& package, const std::string& board_id,
                                    fw_plan_s& plan) {
    int32_t i = -1;
    sdk::sdk_ret_t rc = bitfile_select(ses, board_id, i);
    if (rc != sdk::SDK_RET_OK) return rc;
    // When no entry names the board, nothing is planned and 255 is returned.
    if (i < 0) return sdk::SDK_RET_ERR;
    const std::string manifest = fw_work_asic_manifest(ses);
    const std::string key = manifest_key_index(".bitfiles", static_cast<uint32_t>(i));
    fw_partition_image_s img;
    // at throws when the table has no "cpld" entry.
    img.partition = fwname_to_partition.at("cpld");
    img.package = package;
    if ((rc = manifest_values_get(ses, key + ".name", manifest, img.image)) != sdk::SDK_RET_OK ||
        (rc = manifest_values_get(ses, key + ".verify.algorithm", manifest, img.hash_algo)) != sdk::SDK_RET_OK ||
        (rc = manifest_values_get(ses, key + ".verify.hash", manifest, img.hash)) != sdk::SDK_RET_OK) {
        return rc;
    }
    // The package member's digest is computed and compared as exact text before its size or
    // version is read, so a mismatching bit file is never planned.
    const std::string got = tar_member_hash_get(ses, package, img.image, img.hash_algo);
    if (got != img.hash) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "CPLD install verification failed path %s, manifest hash %s, calculated hash %s",
                       text_safe(img.image).c_str(), text_safe(img.hash).c_str(), got.c_str());
        return sdk::SDK_RET_ERR;
    }
    if ((rc = tar_member_size_get(package, img.image, img.size)) != sdk::SDK_RET_OK ||
        (rc = manifest_values_get(ses, key + ".image_version", manifest, img.version)) != sdk::SDK_RET_OK) {
        return rc;
    }
    FWUPDATE_TRACE(ses, TRACE_LEVEL_INFO, "Install bitfile image path %s", text_safe(img.image).c_str());
    return fw_plan_image(ses, plan, img);
}

namespace {

// The partition of a firmware that occupies one; empty when it has none.
std::string partition_of(const std::string& fwname) {
    const auto it = fwname_to_partition.find(fwname);
    return it == fwname_to_partition.end() ? "" : it->second;
}

}  // namespace

sdk::sdk_ret_t install_package_firmware(const fw_session_s& ses, const std::string& package,
                                        std::vector<std::string> install_list, const std::string& board_id,
                                        const std::string& devcfg_name, fw_plan_s& plan, const std::string& mem_config) {
    for (const std::string& name : install_list) {
        // Names resolve through the session's tables, and the installer is chosen by firmware
        // object, not by name.
        const auto obj = ses.tables->fwname_to_fwobj.find(name);
        if (obj == ses.tables->fwname_to_fwobj.end()) {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Unknown firmware name %s", text_safe(name).c_str());
            return sdk::SDK_RET_INVALID_ARG;
        }
        const std::string& fwobj = obj->second;
        sdk::sdk_ret_t rc;
        if (fwobj == "device_config") {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_DEBUG, "Installing device config");
            // plan.from is set before each installer runs so that fw_install_step_failed below
            // learns which kind of step failed.
            plan.from = fw_install_from_e::device_config;
            rc = install_device_config(ses, partition_of(name), devcfg_name, package, plan);
        } else if (fwobj == "fw_cfg") {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_DEBUG, "Installing catalog firmware");
            plan.from = fw_install_from_e::catalogue;
            rc = install_fw_cfg(ses, partition_of(name), board_id, package, plan);
        } else if (fwobj == "cpld") {
            plan.from = fw_install_from_e::bitfile;
            rc = install_cpld_bitfile(ses, package, board_id, plan);
        } else if (fwobj == "oprom") {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_DEBUG, "Installing oprom binary");
            plan.from = fw_install_from_e::image;
            rc = install_oprom(ses, partition_of(name), board_id, package, plan);
        } else {
            if (fwobj == "uboot_tpl") {
                bool needed = false;
                rc = uboot_tpl_install_needed(ses, needed);
                if (rc != sdk::SDK_RET_OK) {
                    FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Uboot_tpl update required validation failed");
                    return rc;
                }
                if (!needed) {
                    FWUPDATE_TRACE(ses, TRACE_LEVEL_INFO, "Uboot_tpl update not required");
                    // A uboot_tpl that is not behind is left out of the plan, and the list goes
                    // on.
                    continue;
                }
            }
            plan.from = fw_install_from_e::image;
            rc = install_firmware_image(ses, fwobj, name, package, plan, mem_config, board_id);
        }
        // A failure is passed with plan.from to fw_install_step_failed. When that returns true,
        // the list goes on and the failure is not reported; otherwise the run ends with the step's
        // status.
        if (rc != sdk::SDK_RET_OK && !fw_install_step_failed(ses, plan.from, rc)) return rc;
    }
    return sdk::SDK_RET_OK;
}
