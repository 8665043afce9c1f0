// The install list, the image weights and the package files kept after an
// installation.
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_install_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/sys_util.h"
#include "base/text_field.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_manifest.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_profile.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_tables.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_util.h"

// Starts false, so unless "all" was expanded while VELNOR_UBOOT_TPL_UPDATE was present, every card
// runs the uboot_tpl version check.
std::atomic<bool> g_uboottpl_skip_version_check{false};

sdk::sdk_ret_t check_install_list(const fw_session_s& ses, std::vector<std::string>& list) {
    std::string version;
    // The version is read from the package MANIFEST (fw_work_manifest), not from the chip's
    // ASIC_MANIFEST. Only "2" gets past the checks below, so a failed read or any other version
    // returns before the list is examined.
    const sdk::sdk_ret_t rc = manifest_string_get(ses, ".package_version", fw_work_manifest(ses), version);
    if (rc != sdk::SDK_RET_OK) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to get package version, err %u", rc);
        return rc;
    }
    if (version == "3") {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Secure upgrade is not supported for ostrel yet");
        return sdk::SDK_RET_ERR;
    }
    if (version != "2") {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Unknown package version %s", text_safe(version).c_str());
        return sdk::SDK_RET_INVALID_ARG;
    }
    const char* suc = getenv("VELNOR_SUC_UPDATE");
    // Unset means with SUC. A set value counts as off when strtol reads it as 0, so "0", "" and
    // non-numeric text such as "no" all drop uboot_tpl, cpld and suc, while "1" or "7" keep them.
    const bool with_suc = suc == nullptr || strtol(suc, nullptr, 10) != 0;
    // Entries are checked in order. "goldfw" is passed over, and any other name but "all" fails
    // with 2. The first "all" replaces the whole list, dropping a "goldfw" before it and leaving
    // names after it unchecked. {"goldfw"} stays as it is, {"goldfw","all"} becomes the full list,
    // and an empty list comes back unchanged.
    for (const std::string& name : list) {
        if (name == "goldfw") continue;
        if (name != "all") {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Unknown firmware name %s", text_safe(name).c_str());
            return sdk::SDK_RET_INVALID_ARG;
        }
        // The expanded list is final: its names are never examined again.
        if (with_suc) {
            list = {"soc", "uboot_tpl", "dtb", "fw_cfg", "cpld", "suc", "oprom"};
        } else {
            list = {"soc", "dtb", "fw_cfg", "oprom"};
        }
        // Only the variable's presence counts, whatever its value. It is read even when with_suc
        // left uboot_tpl out of the list.
        if (getenv("VELNOR_UBOOT_TPL_UPDATE") != nullptr) g_uboottpl_skip_version_check = true;
        break;
    }
    return sdk::SDK_RET_OK;
}

void allocate_image_weight(const fw_session_s& ses, const std::vector<std::string>& images, fw_progress_t& progress, fw_weights_t& weights) {
    // Set before the empty check, so an empty image list still reports 5 and leaves weights
    // untouched.
    progress = 5;
    // The image count is a byte: 256 images count as none.
    const uint8_t n = static_cast<uint8_t>(images.size());
    if (n == 0) return;
    auto base = [](const std::string& name) -> uint32_t {
        const auto w = fwname_to_weight.find(name);
        // A name missing from fwname_to_weight weighs 20.
        return w == fwname_to_weight.end() ? 20 : static_cast<uint32_t>(w->second);
    };
    uint32_t total = 0;
    for (uint8_t i = 0; i < n; i++) total += base(images[i]);
    // Starting at 15 makes the last share 85 minus the earlier shares, so the shares always add up
    // to 85. With three images of weight 20 (total 60), the first two get 20*85/60 = 28 each,
    // given reaches 71, and the last gets 29.
    uint8_t given = 15;
    for (uint8_t i = 0; i < n; i++) {
        uint32_t share;
        if (i + 1 < n) {
            share = base(images[i]) * 85 / total;
            given = static_cast<uint8_t>(given + share);
        } else {
            share = 100u - given;
        }
        FWUPDATE_TRACE(ses, TRACE_LEVEL_DEBUG, "Allocated weight for %s: %u", images[i].c_str(), share);
        // Entries already in weights for other names are kept. A name listed twice counts twice in
        // total but keeps only its last share.
        weights[images[i]] = share;
    }
}

namespace {

// Directories nested deeper than this are not entered. Their contents stay in the scratch folder
// and are discarded with it.
constexpr int k_tree_depth_max = 64;

// Moves every regular file below src into the same place below dst,
// creating directories on the way and following no link in dst. Anything
// else the archive held (links, devices) is left behind. 0, or errno with
// failed naming the file.
int tree_merge(int src, int dst, const std::string& rel, int depth, std::string& failed) {
    // fdopendir takes over the descriptor it is given and closedir closes it. A duplicate is
    // passed so that src stays open for the *at calls and for the caller to close.
    DIR* d = fdopendir(dup(src));
    if (!d) {
        failed = rel;
        return errno;
    }
    int rc = 0;
    while (dirent* e = readdir(d)) {
        const char* name = e->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
        struct stat st;
        // An entry that cannot be examined, for instance one that vanished, is skipped instead of
        // failing the merge.
        if (fstatat(src, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        const std::string path = rel.empty() ? std::string(name) : rel + "/" + name;
        if (S_ISREG(st.st_mode)) {
            // renameat replaces a file of the same name in dst. It works only within one
            // filesystem, so dst must share one with src.
            if (renameat(src, name, dst, name) != 0) {
                failed = path;
                rc = errno;
                break;
            }
        } else if (S_ISDIR(st.st_mode) && depth < k_tree_depth_max) {
            // An existing directory is merged into. An existing non-directory or link of that name
            // makes the openat below fail, because O_DIRECTORY and O_NOFOLLOW refuse it.
            if (mkdirat(dst, name, 0755) != 0 && errno != EEXIST) {
                failed = path;
                rc = errno;
                break;
            }
            const int s = openat(src, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            const int t = openat(dst, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (s < 0 || t < 0) {
                failed = path;
                rc = errno;
            } else {
                // The first failure at any depth stops every level above it, and failed keeps the
                // path set where it happened.
                rc = tree_merge(s, t, path, depth + 1, failed);
            }
            if (s >= 0) close(s);
            if (t >= 0) close(t);
            if (rc != 0) break;
        }
    }
    closedir(d);
    return rc;
}

// Removes the entries of dir (not followed when a link) whose names match
// one of the patterns, directories excepted.
void remove_matching(int parent, const std::string& dir, std::initializer_list<const char*> patterns) {
    const int fd = openat(parent, dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    DIR* d = fdopendir(fd);
    if (!d) {
        close(fd);
        return;
    }
    // Names are collected first and removed only after the listing, so the directory is not
    // changed while readdir walks it.
    std::vector<std::string> doomed;
    while (dirent* e = readdir(d)) {
        for (const char* p : patterns) {
            if (fnmatch(p, e->d_name, 0) == 0) doomed.emplace_back(e->d_name);
        }
    }
    // unlinkat without AT_REMOVEDIR fails on directories, which is how they are spared. Every
    // failure is ignored, including a second unlink of a name matched by two patterns.
    for (const auto& name : doomed) unlinkat(dirfd(d), name.c_str(), 0);
    closedir(d);
}

// The extraction's scratch folder, emptied and removed however the
// extraction ends.
struct scratch_dir_s {
    std::string path;
    ~scratch_dir_s() {
        // path stays empty until mkdtemp has succeeded, so an earlier return removes nothing.
        if (path.empty()) return;
        const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) dir_empty_fd(fd);
        // rmdir fails quietly if anything is left in the folder.
        rmdir(path.c_str());
    }
};

}  // namespace

sdk::sdk_ret_t extract_package_files(const fw_session_s& ses, bool fip, firmware_update_req_s* req) {
    const std::string& chip = fw_supported_asics.front();
    const std::string& package = req->image_path;
    const std::string folder = ses.conf_dir + "/" + ses.bdf;
    // Only one mode's images are extracted and later cleared. With fip, the chip's zephyr* files
    // already in the folder stay, and the other way round.
    const std::string images = chip + (fip ? "/fip*" : "/zephyr*");

    // Everything lands in a scratch folder beside the card's first: the
    // previous package's files are replaced only once all of it is there.
    scratch_dir_s scratch;
    // mkdtemp writes the random suffix into tmpl itself. Both failures give the same trace and
    // 255.
    std::string tmpl = folder + ".extract.XXXXXX";
    if (fw_mkdir_p(folder) != 0 || !mkdtemp(tmpl.data())) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to make config directory %s", folder.c_str());
        return sdk::SDK_RET_ERR;
    }
    scratch.path = tmpl;
    const std::string tree = scratch.path + "/tree";
    // The archive is unpacked into tree alone. The merge then moves only archive members, while
    // ASIC_MANIFEST and card_profile.json, kept at the scratch root, are moved by name.
    if (mkdir(tree.c_str(), 0755) != 0) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to make config directory %s", tree.c_str());
        return sdk::SDK_RET_ERR;
    }
    // --no-anchored lets a pattern match after any "/" in a member name, so members are found
    // under whatever folder the archive uses. They land under tree at their archive paths, with
    // owner and permissions from this process rather than from the archive.
    auto extract = [&](const std::string& pattern) {
        std::string out;
        return static_cast<sdk::sdk_ret_t>(fw_shell_exec_capture({"tar", "-xf", package, "-C", tree, "--no-same-owner",
                                                                  "--no-same-permissions", "--no-anchored",
                                                                  "--wildcards", pattern},
                                                                 out));
    };
    sdk::sdk_ret_t rc = extract("device_config*");
    if (rc != sdk::SDK_RET_OK) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to extract device config DTBs, err %u", rc);
        return rc;
    }
    rc = extract(images);
    if (rc != sdk::SDK_RET_OK) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to extract zephyr/fip images, err %u", rc);
        return rc;
    }
    const std::string asic_manifest = scratch.path + "/ASIC_MANIFEST";
    {
        const int fd = open(asic_manifest.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        // Preset to 255 so that a failed open and a failed tar both end as an error. tar -xO
        // writes the member's bytes to fd instead of to a file.
        rc = sdk::SDK_RET_ERR;
        if (fd >= 0) {
            if (run_pipeline_to_fd({{"tar", "-xOf", package, "--no-anchored", chip + "/MANIFEST"}}, fd).status == 0) {
                rc = sdk::SDK_RET_OK;
            }
            close(fd);
        }
    }
    if (rc != sdk::SDK_RET_OK) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to extract manifest file from firmware package %s, err %u",
                       package.c_str(), rc);
        return rc;
    }
    const std::string profile = scratch.path + "/card_profile.json";
    // A package without a card profile is not an error, but the card's old card_profile.json is
    // still removed below.
    const bool with_profile = package_card_profile_extract(package, profile) == sdk::SDK_RET_OK;

    // Every extraction succeeded: the previous package's files go, the new
    // ones take their place.
    const int dst = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int src = open(scratch.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int src_tree = open(tree.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // failed names the folder until a later step names the file that failed.
    std::string failed = folder;
    int err = dst < 0 || src < 0 || src_tree < 0 ? errno : 0;
    if (err == 0) {
        // Old files are removed before the merge. A move that fails from here on leaves the folder
        // with those files gone and only part of the new ones placed.
        unlinkat(dst, "ASIC_MANIFEST", 0);
        unlinkat(dst, "card_profile.json", 0);
        // Only the chip folder's device configurations and the current mode's images are cleared.
        // Any other file there is replaced only if the package carries one of the same name.
        remove_matching(dst, chip, {"device_config*", fip ? "fip*" : "zephyr*"});
        err = tree_merge(src_tree, dst, "", 0, failed);
    }
    // The manifest is moved only after every archive member is in place.
    if (err == 0 && renameat(src, "ASIC_MANIFEST", dst, "ASIC_MANIFEST") != 0) {
        err = errno;
        failed = "ASIC_MANIFEST";
    }
    if (err == 0 && with_profile && renameat(src, "card_profile.json", dst, "card_profile.json") != 0) {
        err = errno;
        failed = "card_profile.json";
    }
    for (int fd : {dst, src, src_tree}) {
        if (fd >= 0) close(fd);
    }
    // Whatever was not moved stays in the scratch folder, which scratch clears on every return.
    if (err != 0) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to place %s in %s, err : %s", text_safe(failed).c_str(),
                       folder.c_str(), strerror(err));
        return sdk::SDK_RET_ERR;
    }
    return sdk::SDK_RET_OK;
}
