// Firmware images and option ROMs of a package into the card's partitions.
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_install_image.h"

#include "base/text_field.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_manifest.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_tables.h"

namespace {

// A candidate image of one file object, as the manifest lists it.
struct candidate_s {
    std::string key;  // .firmware.<obj>.files.<fileobj>[<i>]
    // This is the member name in the package that the digest, the size and the plan image refer
    // to.
    std::string name;
};

// The SUC's candidates carry board ids: an exact match wins, else the
// first "#" (default), else nothing fits.
sdk::sdk_ret_t suc_candidate_match(const fw_session_s& ses, const std::string& fwobj, const std::string& fileobj,
                                   uint32_t i, const std::string& key, const std::string& board_id, bool& chosen,
                                   bool& default_met) {
    const std::string ids = key + ".board_id";
    int32_t m = 0;
    // Each board id list is read from the work directory's manifest, which is the one
    // candidate_choose uses.
    sdk::sdk_ret_t rc = manifest_length_get(ses, ids, fw_work_asic_manifest(ses), m);
    if (rc != sdk::SDK_RET_OK) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to get length for .firmware.%s.files.%s[%u].board_id, err %u",
                       text_safe(fwobj).c_str(), text_safe(fileobj).c_str(), i, rc);
        return rc;
    }
    // A zero or negative length means no ids: chosen stays false, default_met is unchanged and the
    // status is 0.
    for (int32_t j = 0; j < m; j++) {
        std::string id;
        rc =
            manifest_values_get(ses, manifest_key_index(ids, static_cast<uint32_t>(j)), fw_work_asic_manifest(ses), id);
        if (rc != sdk::SDK_RET_OK) return rc;
        // Only the first "#" across the whole file object counts as the default, because the
        // caller passes in have_default. A later "#" falls through to the board comparison like
        // any other id.
        if (id == "#" && !default_met) {
            default_met = true;
            continue;
        }
        // An exact match ends the scan at once. Ids after it, including a "#", are not read.
        if (id == board_id) {
            chosen = true;
            return sdk::SDK_RET_OK;
        }
    }
    // Finding no matching id is not an error here; the caller decides from chosen and default_met.
    return sdk::SDK_RET_OK;
}

// The candidate of one file object that fits the card (see the header).
sdk::sdk_ret_t candidate_choose(const fw_session_s& ses, const std::string& fwobj, const std::string& fileobj,
                                const std::string& mem_config, const std::string& board_id, candidate_s& out) {
    const std::string list =
        ".firmware" + manifest_key_member(fwobj) + ".files" + manifest_key_member(fileobj);
    int32_t n = 0;
    sdk::sdk_ret_t rc = manifest_length_get(ses, list, fw_work_asic_manifest(ses), n);
    if (rc != sdk::SDK_RET_OK) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to get length for .firmware.%s.files.%s, err %u",
                       text_safe(fwobj).c_str(), text_safe(fileobj).c_str(), rc);
        return rc;
    }
    // A file object with no candidates fails with 255 before any name is read.
    if (n <= 0) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "No images found for fwobj %s fileobj %s", text_safe(fwobj).c_str(),
                       text_safe(fileobj).c_str());
        return sdk::SDK_RET_ERR;
    }
    const bool soc_kernel = fwobj == "soc" && fileobj == "kernel_fit";
    // For the soc kernel, the first name containing mem_config wins, or containing
    // "zephyr_pcie.img" when mem_config is empty.
    const std::string kernel_mark = mem_config.empty() ? "zephyr_pcie.img" : mem_config;
    bool have_default = false;
    candidate_s fallback;
    // Candidates are tried in manifest order and the first that fits wins. For objects other than
    // the soc kernel and suc, this is always candidate 0.
    for (int32_t i = 0; i < n; i++) {
        candidate_s c;
        c.key = manifest_key_index(list, static_cast<uint32_t>(i));
        rc = manifest_values_get(ses, c.key + ".name", fw_work_asic_manifest(ses), c.name);
        if (rc != sdk::SDK_RET_OK) return rc;
        bool chosen = false;
        if (soc_kernel) {
            chosen = c.name.find(kernel_mark) != std::string::npos;
        } else if (fwobj == "suc") {
            bool default_met = have_default;
            rc = suc_candidate_match(ses, fwobj, fileobj, static_cast<uint32_t>(i), c.key, board_id, chosen,
                                     default_met);
            if (rc != sdk::SDK_RET_OK) return rc;
            // The fallback is the candidate where the first "#" appeared, set only once. With [0]
            // {"#"} and [1] {"B7"}, board "B7" gets [1] and board "X" gets [0].
            if (default_met && !have_default) {
                have_default = true;
                fallback = c;
            }
        } else {
            chosen = true;
        }
        if (chosen) {
            out = std::move(c);
            return sdk::SDK_RET_OK;
        }
    }
    if (have_default) {
        out = std::move(fallback);
        return sdk::SDK_RET_OK;
    }
    // This is reached when no soc kernel name holds the mark, or when suc has neither a matching
    // id nor a "#".
    return sdk::SDK_RET_ENTRY_NOT_FOUND;
}

// The partition of an image of a firmware. The gold firmware's follow its
// file objects, never the image names, so that no gold image can land in the
// other gold partition.
std::string image_partition(const std::string& fwname, const std::string& fileobj) {
    // The partition follows fwname and the file object, not fwobj. For example, a soc file object
    // other than uboot_spl or uboot, such as kernel_fit, goes to "soc-zephyr".
    if (fwname == "soc") {
        if (fileobj == "uboot_spl") return "soc-ubootspl";
        if (fileobj == "uboot") return "soc-uboot";
        return "soc-zephyr";
    }
    if (fwname == "suc") return fileobj == "boot" ? "suc-boot" : "suc-app";
    if (fwname == "uboot_tpl") return "soc-uboottpl";
    if (fwname == "goldfw") {
        // The gold table is keyed by the pair {fileobj, fwname}. A pair it lacks, like any other
        // fwname, yields "" and the caller's 255.
        auto it = fwfile_obj_to_partition.find({fileobj, fwname});
        if (it != fwfile_obj_to_partition.end()) return it->second;
    }
    return "";
}

}  // namespace

sdk::sdk_ret_t install_firmware_image(const fw_session_s& ses, std::string fwobj, std::string fwname,
                                      std::string package, fw_plan_s& plan, std::string mem_config,
                                      std::string board_id) {
    // Every image here is a package member, so an empty path is refused with 2 before the manifest
    // is read.
    if (package.empty()) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Expecting package in install firmware image");
        return sdk::SDK_RET_INVALID_ARG;
    }
    const std::string manifest = fw_work_asic_manifest(ses);
    const std::string obj_key = ".firmware" + manifest_key_member(fwobj);
    std::string type;
    sdk::sdk_ret_t rc = manifest_values_get(ses, obj_key + ".type", manifest, type);
    if (rc != sdk::SDK_RET_OK) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to get value for .firmware.%s.type, err %u",
                       text_safe(fwobj).c_str(), rc);
        return rc;
    }
    // The line is kept for the plan's run and also traced at once at debug level, so the walk's
    // output shows it too.
    fw_plan_note(plan, TRACE_LEVEL_INFO, "Installing %s, type %s", text_safe(fwname).c_str(), text_safe(type).c_str());
    FWUPDATE_TRACE(ses, TRACE_LEVEL_DEBUG, "Installing %s, type %s", text_safe(fwname).c_str(), text_safe(type).c_str());
    // The type selects the file objects to install, one image each, in the list's order.
    const auto files = ses.tables->fwtype_to_files.find(type);
    if (files == ses.tables->fwtype_to_files.end()) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Unknown firmware type %s", text_safe(type).c_str());
        return sdk::SDK_RET_INVALID_ARG;
    }
    for (const std::string& fileobj : files->second) {
        candidate_s c;
        rc = candidate_choose(ses, fwobj, fileobj, mem_config, board_id, c);
        // A failure stops the walk, and images already planned for earlier file objects stay in
        // the plan.
        if (rc != sdk::SDK_RET_OK) return rc;
        fw_partition_image_s img;
        img.package = package;
        img.image = c.name;
        if ((rc = manifest_values_get(ses, c.key + ".verify.algorithm", manifest, img.hash_algo)) != sdk::SDK_RET_OK ||
            (rc = manifest_values_get(ses, c.key + ".verify.hash", manifest, img.hash)) != sdk::SDK_RET_OK) {
            return rc;
        }
        // An algorithm fw_hash_algo_ok refuses yields 2 before any digest is computed.
        if (!fw_hash_algo_ok(img.hash_algo)) return sdk::SDK_RET_INVALID_ARG;
        const std::string got = tar_member_hash_get(ses, package, img.image, img.hash_algo);
        if (got != img.hash) {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Image hash verification failed for %s, manifest hash %s, calculated hash %s",
                           text_safe(img.image).c_str(), text_safe(img.hash).c_str(), got.c_str());
            return sdk::SDK_RET_ERR;
        }
        if ((rc = tar_member_size_get(package, img.image, img.size)) != sdk::SDK_RET_OK) return rc;
        // For the soc or gold kernel_fit, the version is the package's .software_version. Every
        // other image uses its own entry's .image_version.
        const bool package_version = (fwobj == "soc" || fwobj == "gold") && fileobj == "kernel_fit";
        rc = manifest_values_get(ses, package_version ? ".software_version" : c.key + ".image_version", manifest,
                                 img.version);
        if (rc != sdk::SDK_RET_OK) return rc;
        img.partition = image_partition(fwname, fileobj);
        if (img.partition.empty()) {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Invalid %s to install", text_safe(fwname).c_str());
            return sdk::SDK_RET_ERR;
        }
        FWUPDATE_TRACE(ses, TRACE_LEVEL_DEBUG, "Image path %s, size %u", text_safe(img.image).c_str(), img.size);
        FWUPDATE_TRACE(ses, TRACE_LEVEL_DEBUG, "algo %s, hash %s", img.hash_algo.c_str(), text_safe(img.hash).c_str());
        rc = fw_plan_image(ses, plan, img);
        if (rc != sdk::SDK_RET_OK) return rc;
        // Each image is followed by the card's one-second rest when the plan runs.
        fw_plan_pause(plan);
    }
    FWUPDATE_TRACE(ses, TRACE_LEVEL_INFO, "Done");
    return sdk::SDK_RET_OK;
}

sdk::sdk_ret_t install_oprom(const fw_session_s& ses, std::string partition, std::string board_id, std::string package,
                             fw_plan_s& plan) {
    fw_plan_note(plan, TRACE_LEVEL_INFO, "Installing oprom binary for board %s", text_safe(board_id).c_str());
    const std::string manifest = fw_work_asic_manifest(ses);
    int32_t n = 0;
    sdk::sdk_ret_t rc = manifest_length_get(ses, ".oprom", manifest, n);
    if (rc != sdk::SDK_RET_OK) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to get manifest length for oprom, err %u", rc);
        return rc;
    }
    // A package without option ROM entries is not a failure: the result is 0 and nothing is
    // planned.
    if (n <= 0) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_INFO, "Oprom binary not present in the package");
        return sdk::SDK_RET_OK;
    }
    for (int32_t i = 0; i < n; i++) {
        const std::string key = manifest_key_index(".oprom", static_cast<uint32_t>(i));
        fw_partition_image_s img;
        // Every entry goes into the same partition, in manifest order.
        img.partition = partition;
        img.package = package;
        if ((rc = manifest_values_get(ses, key + ".name", manifest, img.image)) != sdk::SDK_RET_OK) {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Oprom install failed, required file not found, err %u", rc);
            return rc;
        }
        const std::string name = text_safe(img.image);
        if ((rc = manifest_values_get(ses, key + ".verify.algorithm", manifest, img.hash_algo)) != sdk::SDK_RET_OK) {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Oprom install failed for %s, required hash algorithm not found, err %u",
                           name.c_str(), rc);
            return rc;
        }
        if ((rc = manifest_values_get(ses, key + ".verify.hash", manifest, img.hash)) != sdk::SDK_RET_OK) {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Oprom install failed for %s, required hash value not found, err %u",
                           name.c_str(), rc);
            return rc;
        }
        const std::string got = tar_member_hash_get(ses, package, img.image, img.hash_algo);
        // The comparison is an exact string match, so a differing digest of any entry ends the
        // walk with 255. Entries already planned are kept.
        if (got != img.hash) {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Oprom install verification failed path %s", name.c_str());
            return sdk::SDK_RET_ERR;
        }
        if ((rc = tar_member_size_get(package, img.image, img.size)) != sdk::SDK_RET_OK) {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to get size of %s, err %u", name.c_str(), rc);
            return rc;
        }
        FWUPDATE_TRACE(ses, TRACE_LEVEL_VERBOSE, "Install image path %s, algo %s,want hash %s, got_hash %s", name.c_str(),
                       text_safe(img.hash_algo).c_str(), text_safe(img.hash).c_str(), got.c_str());
        rc = fw_plan_image(ses, plan, img);
        if (rc != sdk::SDK_RET_OK) return rc;
        // Each planned entry adds its own success note, so two entries give two lines.
        fw_plan_note(plan, TRACE_LEVEL_INFO, "Installed oprom binary successfully");
    }
    return sdk::SDK_RET_OK;
}
