// The next boot target: validation of its images, then the boot option.
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_boot_option.h"

#include <csignal>
#include <cstdlib>

#include "base/text_field.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_manifest.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_tables.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_state.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_util.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/rfc.h"

namespace {

// An image name the boot option takes.
struct boot_target_s {
    // Matched exactly against boot_option_set's image argument, after "altfw" has been turned into
    // a main bank.
    const char* image;
    const char* target;  // as the traces name it
    uint32_t type;       // FWUPDATE_IMAGE_FW_*
    // This name is looked up in the session's tables. Only the two main-bank entries go on to
    // validate "suc" as well.
    const char* fwname;  // validated first
};

constexpr boot_target_s k_boot_targets[] = {
    {"mainfwa", "fw-a", FWUPDATE_IMAGE_FW_A, "soc"},
    {"mainfwb", "fw-b", FWUPDATE_IMAGE_FW_B, "soc"},
    {"goldfw", "fw-gold", FWUPDATE_IMAGE_FW_GOLD, "goldfw"},
};

// VELNOR_SUC_UPDATE as strtol reads it, truncated to 32 bits; absent: 1.
int32_t suc_update_switch() {
    const char* v = getenv("VELNOR_SUC_UPDATE");
    // Text with no leading digits, the empty value included, reads as 0 and so turns off the SUC
    // validation in boot_option_set.
    return v ? static_cast<int32_t>(strtol(v, nullptr, 10)) : 1;
}

// The version the card runs now of the image a file object stands for,
// only for the trace.
const std::string& running_version(const fw_session_s& ses, const std::string& fwname, const std::string& fileobj) {
    // The file object "kernel_fit" picks the kernel-side version; every other file object picks
    // the boot-loader version.
    const bool kernel = fileobj == "kernel_fit";
    const auto& v = ses.image_versions;
    if (fwname == "suc") {
        if (ses.card_info.suc_running == "A") return kernel ? v.suc[1] : v.suc[0];  // app_a, uboot_a
        return kernel ? v.suc[3] : v.suc[2];                                     // app_b, uboot_b
    }
    // Every fwname other than "suc" goes by the SOC's running bank. A bank that is neither "A" nor
    // "B" falls to the gold entries. The returned reference points into ses.
    if (ses.card_info.soc_running == "A") return kernel ? v.soc[3] : v.soc[1];   // Zephyr-A, Ubootspl-A
    if (ses.card_info.soc_running == "B") return kernel ? v.soc[10] : v.soc[8];  // Zephyr-B, Ubootspl-B
    return kernel ? v.secure[3] : v.secure[2];                                 // Gold Zephyr, Gold Ubootspl
}

}  // namespace

sdk::sdk_ret_t startup_image_validate(const fw_session_s& ses, const std::string& fwname, uint32_t image_type) {
    // A null result means the tables do not know fwname. An empty list validates nothing and
    // returns 0.
    const std::vector<std::string>* files = fw_name_files_lookup(ses, *ses.tables, fwname);
    if (!files) return sdk::SDK_RET_INVALID_ARG;
    for (const std::string& fileobj : *files) {
        // The SOC's U-Boot has no image of its own the card could check.
        if (fwname == "soc" && fileobj == "uboot") continue;
        // The key pairs the file object with the firmware name; the value is a partition name that
        // flash_partition_from_name turns into its number.
        const auto part = fwfile_obj_to_partition.find({fileobj, fwname});
        if (part == fwfile_obj_to_partition.end()) {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_DEBUG, "Invalid file name %s", fileobj.c_str());
            return sdk::SDK_RET_INVALID_ARG;
        }
        const char* name = part->second.c_str();
        std::string version;
        const sdk::sdk_ret_t rc =
            rfc_validate_startup_image(ses.rfc, image_type, flash_partition_from_name(name), ses.bdf.c_str(), version);
        if (rc != sdk::SDK_RET_OK) {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Verify image checksum based on firmware region failed for %s, err %u",
                           name, rc);
            return rc;
        }
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Verify image checksum based on firmware region is success for %s", name);
        rfc_wait(1, nullptr);
        FWUPDATE_TRACE(ses, TRACE_LEVEL_INFO, "%s new startup image version %s vs running %s", name,
                       version.empty() ? "unknown" : text_safe(version).c_str(),
                       text_safe(running_version(ses, fwname, fileobj)).c_str());
    }
    return sdk::SDK_RET_OK;
}

sdk::sdk_ret_t boot_option_set(const fw_session_s& ses, std::string image) {
    const int32_t suc = suc_update_switch();
    const std::string shown = text_safe(image);
    FWUPDATE_TRACE(ses, TRACE_LEVEL_INFO, "Suc image verification %d", suc);
    FWUPDATE_TRACE(ses, TRACE_LEVEL_INFO, "Startup fw %s soc active %s", shown.c_str(), ses.card_info.suc_running.c_str());
    FWUPDATE_TRACE(ses, TRACE_LEVEL_INFO, "Suc image verification %d startup_fw %s", suc, shown.c_str());
    // The SUC's bank decides which main bank is the other one.
    if (image == "altfw") image = ses.card_info.suc_running == "A" ? "mainfwb" : "mainfwa";
    const boot_target_s* t = nullptr;
    // The three names are distinct, so at most one entry matches even without a break.
    for (const auto& candidate : k_boot_targets) {
        if (image == candidate.image) t = &candidate;
    }
    if (!t) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Unknown image name %s", shown.c_str());
        return sdk::SDK_RET_INVALID_ARG;
    }
    FWUPDATE_TRACE(ses, TRACE_LEVEL_INFO, "Verifying image checksum for %s", t->target);
    sdk::sdk_ret_t rc = startup_image_validate(ses, t->fwname, t->type);
    if (rc != sdk::SDK_RET_OK) return rc;
    // Traced with a main bank and VELNOR_SUC_UPDATE unset: suc is 1, so "soc" is validated first
    // and then "suc". The gold firmware never validates the SUC.
    if (t->type != FWUPDATE_IMAGE_FW_GOLD && suc != 0) {
        rc = startup_image_validate(ses, "suc", t->type);
        if (rc != sdk::SDK_RET_OK) return rc;
    }
    // This is reached only after every validation returned 0.
    rc = rfc_set_startup_image(ses.rfc, t->type, ses.bdf.c_str());
    if (rc != sdk::SDK_RET_OK) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Unable to set boot option %s, err %u", t->target, rc);
        return rc;
    }
    FWUPDATE_TRACE(ses, TRACE_LEVEL_INFO, "Boot option %s programmed successfully", t->target);
    return sdk::SDK_RET_OK;
}

sdk::sdk_ret_t next_boot_image_set(fw_session_s& ses, std::string image) {
    // The handler stays installed after return.
    signal(SIGINT, fw_sigint_ignore);
    // This refreshes ses.image_versions, which running_version reads for the version traces.
    sdk::sdk_ret_t rc = rfc_version_info_get(ses.rfc, ses.bdf.c_str(), nullptr, &ses.image_versions);
    if (rc != sdk::SDK_RET_OK) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to get image version info for %s, err %u", ses.bdf.c_str(), rc);
        return rc;
    }
    std::string rev;
    rc = package_revision_get(ses, false, rev);
    if (rc != sdk::SDK_RET_OK) return rc;
    // The tables must be selected before boot_option_set, because startup_image_validate resolves
    // file lists through ses.tables.
    fw_tables_select_by_package_rev(ses.tables, rev);
    return boot_option_set(ses, std::move(image));
}
