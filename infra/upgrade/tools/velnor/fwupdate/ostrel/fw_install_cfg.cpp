// The device configuration and device catalogue installers.
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_install_cfg.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/text_field.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_manifest.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_tables.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_util.h"

namespace {

// A name up to its last ".", the whole name when it has none.
std::string stem_of(const std::string& name) {
    // Only the last dot counts: "device_config.dtb" gives "device_config", and "a.b.img" gives
    // "a.b".
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Only the last slash counts: "cfg/device_config.img" gives "device_config.img", and a name with
// no slash is returned whole.
std::string base_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The digest program of each algorithm a stored file may be checked with;
// nothing else is ever run.
const char* digest_program(const std::string& algo) {
    // The names must match exactly, so "SHA256" or "md5 " yields nullptr and the caller's 255.
    if (algo == "md5") return "md5sum";
    if (algo == "sha256") return "sha256sum";
    if (algo == "sha512") return "sha512sum";
    return nullptr;
}

// The digest of a file the card's configuration folder keeps. 0, else 255
// (unknown algorithm, a name that leaves the folder, a file the program
// cannot read).
sdk::sdk_ret_t stored_file_digest(const fw_session_s& ses, const std::string& name, const std::string& algo,
                                  std::string& digest) {
    const char* program = digest_program(algo);
    if (!program || !fw_member_name_ok(name)) return sdk::SDK_RET_ERR;
    std::string out;
    // The "--" makes the program take a name beginning with "-" as a file rather than an option.
    // The file read is <conf_dir>/<bdf>/<name>, the same path stored_file_size measures.
    if (fw_shell_exec_capture({program, "--", ses.conf_dir + "/" + ses.bdf + "/" + name}, out) != 0) {
        return sdk::SDK_RET_ERR;
    }
    // The digest is the output up to its first blank, tab or newline, so "ab12  /path\n" gives
    // "ab12". Output with no separator is kept whole.
    digest = out.substr(0, out.find_first_of(" \t\n"));
    return sdk::SDK_RET_OK;
}

// The size of a file the card's configuration folder keeps, the file itself
// (a link there is not followed). 0, else 255.
sdk::sdk_ret_t stored_file_size(const fw_session_s& ses, const std::string& name, uint32_t& size) {
    struct stat st;
    // lstat measures the entry itself, so for a link it is the link's size, not its target's.
    if (!fw_member_name_ok(name) || lstat((ses.conf_dir + "/" + ses.bdf + "/" + name).c_str(), &st) != 0) {
        return sdk::SDK_RET_ERR;
    }
    size = static_cast<uint32_t>(st.st_size);
    return sdk::SDK_RET_OK;
}

// One entry of a list section of the chip manifest: its name, algorithm and
// expected digest, through the readers' own traces on failure.
struct list_entry_s {
    // The name is read first for every entry, while algo and hash are read only for the entry that
    // is chosen.
    std::string name, algo, hash;
};

std::string entry_key(const char* section, uint32_t i, const char* field) {
    // The field is appended to the section's indexed key, so one function serves ".name",
    // ".verify.algorithm" and ".verify.hash".
    return manifest_key_index(section, i) + field;
}

sdk::sdk_ret_t entry_digest_read(const fw_session_s& ses, const char* section, uint32_t i, const std::string& manifest,
                                 list_entry_s& e) {
    sdk::sdk_ret_t rc = manifest_values_get(ses, entry_key(section, i, ".verify.algorithm"), manifest, e.algo);
    // The hash is read only after the algorithm succeeds. The first failing status is returned,
    // and e.hash stays empty in that case.
    if (rc == sdk::SDK_RET_OK) rc = manifest_values_get(ses, entry_key(section, i, ".verify.hash"), manifest, e.hash);
    return rc;
}

}  // namespace

// The configuration folder's files are used when package is empty. The four default names are
// replaced by the file matching the package revision before the search. The first manifest entry
// with the wanted name ends the call whatever the result, and later entries are never tried.
sdk::sdk_ret_t install_device_config(const fw_session_s& ses, std::string partition, std::string device_config,
                                     std::string package, fw_plan_s& plan) {
    const bool from_package = !package.empty();
    if (device_config.empty() || device_config == "device_config" || device_config == "default" ||
        device_config == "device_config_rdma_1x800G") {
        std::string rev;
        const sdk::sdk_ret_t s = package_revision_get(ses, from_package, rev);
        if (s != sdk::SDK_RET_OK) {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to get package version, err %u", s);
            return sdk::SDK_RET_ERR;
        }
        // Only the exact revision "rev2" picks the .dtb file, and any other revision string picks
        // the .img file.
        device_config = rev == "rev2" ? "device_config.dtb" : "device_config.img";
    }
    // Folders and extensions take no part in the match: with wanted "device_config", the entry
    // "cfg/device_config.dtb" fits, and so does "device_config.img".
    const std::string wanted = stem_of(device_config);
    const std::string manifest =
        from_package ? fw_work_asic_manifest(ses) : ses.conf_dir + "/" + ses.bdf + "/ASIC_MANIFEST";

    // The chip name enters no key: every chip's pass is the same search.
    for (size_t chip = 0; chip < fw_supported_asics.size(); chip++) {
        int32_t n = 0;
        sdk::sdk_ret_t rc = manifest_length_get(ses, ".device_config", manifest, n);
        if (rc != sdk::SDK_RET_OK) {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to get length for device config in the manifest, err %u", rc);
            return rc;
        }
        // A negative length is clamped to zero entries, which leads to the not-found path and
        // status 2.
        for (uint32_t i = 0; i < static_cast<uint32_t>(std::max(n, 0)); i++) {
            list_entry_s e;
            rc = manifest_values_get(ses, entry_key(".device_config", i, ".name"), manifest, e.name);
            if (rc != sdk::SDK_RET_OK) return rc;
            if (stem_of(base_of(e.name)) != wanted) continue;

            const std::string shown = text_safe(e.name);
            FWUPDATE_TRACE(ses, TRACE_LEVEL_DEBUG, "Device config install file %s", shown.c_str());
            rc = entry_digest_read(ses, ".device_config", i, manifest, e);
            if (rc != sdk::SDK_RET_OK) return rc;
            std::string digest;
            if (from_package) {
                // This digest has no status of its own. Only the string comparison below accepts
                // or rejects it.
                digest = tar_member_hash_get(ses, package, e.name, e.algo);
            } else if ((rc = stored_file_digest(ses, e.name, e.algo, digest)) != sdk::SDK_RET_OK) {
                FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to get hash for %s, err %u", shown.c_str(), rc);
                return rc;
            }
            // The comparison is exact, so hexadecimal in a different letter case than the
            // manifest's counts as a mismatch and returns 255.
            if (digest != e.hash) {
                FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Device config dtb hash verification failed for %s", shown.c_str());
                return sdk::SDK_RET_ERR;
            }
            uint32_t size = 0;
            rc = from_package ? tar_member_size_get(package, e.name, size) : stored_file_size(ses, e.name, size);
            if (rc != sdk::SDK_RET_OK) return rc;
            FWUPDATE_TRACE(ses, TRACE_LEVEL_VERBOSE, "Install image path %s, algo %s, want hash %s, got hash %s",
                           shown.c_str(), text_safe(e.algo).c_str(), text_safe(e.hash).c_str(), digest.c_str());
            // The fields are given in declaration order: partition, package, empty version, image,
            // algo, hash, size. With an empty package, the image is taken as the folder's file.
            rc = fw_plan_image(ses, plan, {partition, package, "", e.name, e.algo, e.hash, size});
            if (rc == sdk::SDK_RET_OK) {
                // The note is added only on success, while fw_plan_image's status is returned
                // either way.
                fw_plan_note(plan, TRACE_LEVEL_INFO, "Installed device config %s successfully", shown.c_str());
            }
            return rc;
        }
    }
    FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to find %s profile in the package", text_safe(device_config).c_str());
    // This is the header's status 2 for a name no entry carries.
    return sdk::SDK_RET_INVALID_ARG;
}

sdk::sdk_ret_t install_fw_cfg(const fw_session_s& ses, std::string partition, std::string board_id, std::string package,
                              fw_plan_s& plan) {
    const std::string board = text_safe(board_id);
    fw_plan_note(plan, TRACE_LEVEL_INFO, "Installing device catalog for board %s", board.c_str());
    // The entry always comes from the work directory's manifest and the file from the package;
    // unlike the device configuration, there is no folder path here.
    const std::string manifest = fw_work_asic_manifest(ses);
    // -1 means none yet, and an int64_t holds any uint32_t index without clashing with it.
    int64_t chosen = -1, fallback = -1;
    for (size_t chip = 0; chip < fw_supported_asics.size() && chosen < 0; chip++) {
        int32_t n = 0;
        sdk::sdk_ret_t rc = manifest_length_get(ses, ".fw_cfg", manifest, n);
        if (rc != sdk::SDK_RET_OK) {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to get length for .fw_cfg, err %u", rc);
            return rc;
        }
        for (uint32_t i = 0; i < static_cast<uint32_t>(std::max(n, 0)); i++) {
            std::string name;
            rc = manifest_values_get(ses, entry_key(".fw_cfg", i, ".name"), manifest, name);
            if (rc != sdk::SDK_RET_OK) return rc;
            // The name is checked for the default before the board match, so an entry can count as
            // both. Later default entries overwrite earlier ones: with defaults at [0] and [2] and
            // no board match, [2] is used.
            if (name.find("firmware_config_default") != std::string::npos) fallback = i;
            if (board_id.empty()) {
                FWUPDATE_TRACE(ses, TRACE_LEVEL_DEBUG, "Board id is empty, fallback to default fw_cfg");
                // With an empty board_id, the scan stops at the first default, and each later pass
                // stops at once because fallback is already set. So the first default wins, and
                // the debug line repeats for each entry until one is found.
                if (fallback >= 0) break;
            } else if (name.find(board_id) != std::string::npos) {
                chosen = i;
                break;
            }
        }
    }
    if (chosen < 0) {
        if (fallback < 0) {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Default firmware config and firmware config with board id %s not found",
                           board.c_str());
            return sdk::SDK_RET_ERR;
        }
        FWUPDATE_TRACE(ses, TRACE_LEVEL_DEBUG, "Firmware config with board id %s not found, install default firmware config",
                       board.c_str());
        chosen = fallback;
    }

    const uint32_t i = static_cast<uint32_t>(chosen);
    list_entry_s e;
    // The name is read again because the scanning loop keeps only the index.
    sdk::sdk_ret_t rc = manifest_values_get(ses, entry_key(".fw_cfg", i, ".name"), manifest, e.name);
    if (rc != sdk::SDK_RET_OK) return rc;
    const std::string shown = text_safe(e.name);
    FWUPDATE_TRACE(ses, TRACE_LEVEL_DEBUG, "fw cfg install file %s", shown.c_str());
    rc = entry_digest_read(ses, ".fw_cfg", i, manifest, e);
    if (rc != sdk::SDK_RET_OK) return rc;
    // This digest has no status of its own, so any result other than the exact manifest hash ends
    // with 255.
    const std::string digest = tar_member_hash_get(ses, package, e.name, e.algo);
    if (digest != e.hash) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Catalogue install verification failed path %s", shown.c_str());
        return sdk::SDK_RET_ERR;
    }
    uint32_t size = 0;
    rc = tar_member_size_get(package, e.name, size);
    if (rc != sdk::SDK_RET_OK) return rc;
    FWUPDATE_TRACE(ses, TRACE_LEVEL_VERBOSE, "Install image path %s, algo %s,want hash %s, got_hash %s", shown.c_str(),
                   text_safe(e.algo).c_str(), text_safe(e.hash).c_str(), digest.c_str());
    rc = fw_plan_image(ses, plan, {partition, package, "", e.name, e.algo, e.hash, size});
    // Only a planned image gets the success note, and the status is returned unchanged.
    if (rc == sdk::SDK_RET_OK) fw_plan_note(plan, TRACE_LEVEL_INFO, "Installed device catalogue successfully");
    return rc;
}
