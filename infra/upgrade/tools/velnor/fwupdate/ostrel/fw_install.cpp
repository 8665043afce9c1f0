// Writing images into the card's flash partitions and transceivers.
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_install.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_manifest.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_util.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/rfc.h"
#include "sdk/include/sdk/sha512.h"
#include "sdk/include/sdk/store_write.h"

namespace {

// "Erase [soc-uboot]" from "Erase [" and the partition.
std::string stage_text(const char* step, const std::string& partition) {
    std::string s = step;
    s += partition;
    s += ']';
    return s;
}

// Whether the package lists member as one of its members, by whole name.
bool package_has(const std::string& package, const std::string& member) {
    std::vector<std::string> members;
    tar_members_get(package, members);
    return std::find(members.begin(), members.end(), member) != members.end();
}

// The image about to be written must be what the manifest describes: a
// regular file of that size and digest. 0, 51 (cannot be read) or 255.
sdk::sdk_ret_t image_matches(const fw_session_s& ses, const std::string& path, uint32_t size, const std::string& algo,
                             const std::string& hash) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) close(fd);
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Image %s cannot be read", path.c_str());
        return sdk::SDK_RET_FILE_OPEN_ERR;
    }
    bool same = static_cast<uint64_t>(st.st_size) == size;
    // The erase refuses every other digest type before it erases anything.
    if (same && algo == "sha512") {
        sdk::sha512_s h;
        constexpr size_t k_buf = 1 << 16;
        std::unique_ptr<uint8_t[]> buf(new uint8_t[k_buf]);
        ssize_t n;
        while ((n = read(fd, buf.get(), k_buf)) > 0) h.update(buf.get(), static_cast<size_t>(n));
        same = n == 0 && strcasecmp(h.hex().c_str(), hash.c_str()) == 0;
    }
    close(fd);
    if (!same) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Image %s does not match its manifest (size %u, %s %s)", path.c_str(), size,
                       algo.c_str(), hash.c_str());
        return sdk::SDK_RET_ERR;
    }
    return sdk::SDK_RET_OK;
}

// Whether the image fits its partition as the card lists it; a card that
// lists no such partition (some hold no image the flash view shows) is left
// to refuse the erase itself. 0, or 255 after the size text; a card that
// cannot be asked fails the check with its status.
sdk::sdk_ret_t image_fits(const fw_session_s& ses, const fw_partition_image_s& img, uint32_t partition) {
    if (partition >= FLASH_PARTITION_INVALID || (FLASH_PARTITION_VIEW_SKIP & (1u << partition))) {
        return sdk::SDK_RET_OK;
    }
    uint64_t room = 0;
    const sdk::sdk_ret_t rc = rfc_partition_size_get(ses.rfc, partition, ses.bdf.c_str(), &room);
    if (rc == sdk::SDK_RET_ENTRY_NOT_FOUND) return sdk::SDK_RET_OK;
    if (rc != sdk::SDK_RET_OK) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to get the size of partition %s, err %u", img.partition.c_str(), rc);
        return rc;
    }
    if (img.size > room) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Image %s of %u bytes does not fit partition %s of %llu bytes",
                       img.image.c_str(), img.size, img.partition.c_str(), static_cast<unsigned long long>(room));
        return sdk::SDK_RET_ERR;
    }
    return sdk::SDK_RET_OK;
}

// The image file of a partition: the unpacked package member, or the card's
// stored file.
std::string image_path(const fw_session_s& ses, const fw_partition_image_s& img) {
    return img.package.empty() ? ses.conf_dir + "/" + ses.bdf + "/" + img.image : ses.workdir + "/" + img.image;
}

}  // namespace

sdk::sdk_ret_t fw_plan_check(const fw_session_s& ses, const fw_plan_s& plan) {
    // An image the card would refuse half-way through the package, and a
    // file other than the one the manifest's digest names (the archive's
    // digest is of its first member of that name, while a later one, a link
    // say, is what unpacking leaves to be written), fail before the first
    // erase, not at their own.
    for (const fw_partition_image_s& img : plan.images) {
        sdk::sdk_ret_t status = image_matches(ses, image_path(ses, img), img.size, img.hash_algo, img.hash);
        if (status == sdk::SDK_RET_OK) status = image_fits(ses, img, flash_partition_from_name(img.partition.c_str()));
        if (status != sdk::SDK_RET_OK) return status;
    }
    return sdk::SDK_RET_OK;
}

namespace {

// A line of the walk or of the installation, as the plan's mode places it
// (fw_install.h): written now, kept for the run, or both.
void plan_line(fw_plan_s& plan, trace_level_e level, const char* stamp, std::string text, bool walk) {
    const bool now = plan.ahead ? walk : plan.images.empty();
    const bool later = plan.ahead || !plan.images.empty();
    if (now && plan.sink.wants(level)) plan.sink.cb(plan.sink.ctxt, level, "[%s] %s", stamp, text.c_str());
    if (later) {
        fw_plan_step_s step;
        step.level = level;
        step.text = std::move(text);
        plan.steps.push_back(std::move(step));
    }
}

std::string vformat(const char* format, va_list ap) {
    va_list again;
    va_copy(again, ap);
    const int n = vsnprintf(nullptr, 0, format, again);
    va_end(again);
    std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) vsnprintf(out.data(), out.size() + 1, format, ap);
    return out;
}

// The walk's sink: every line arrives as "[%s] " and its time stamp, then
// the line's own format (FW_TRACE_TO).
int plan_walk_cb(void* ctxt, trace_level_e level, const char* format, ...) {
    static constexpr char k_stamped[] = "[%s] ";
    if (strncmp(format, k_stamped, sizeof(k_stamped) - 1) != 0) return 0;
    va_list ap;
    va_start(ap, format);
    const char* stamp = va_arg(ap, const char*);
    std::string text = vformat(format + sizeof(k_stamped) - 1, ap);
    va_end(ap);
    plan_line(*static_cast<fw_plan_s*>(ctxt), level, stamp, std::move(text), true);
    return 0;
}

}  // namespace

fw_plan_walk_s::fw_plan_walk_s(fw_session_s& ses, fw_plan_s& plan) : ses_(ses), plan_(plan) {
    plan_.sink = ses_.trace;
    ses_.trace = {ses_.trace.cb ? plan_walk_cb : nullptr, ses_.trace.level, &plan_};
}

fw_plan_walk_s::~fw_plan_walk_s() {
    ses_.trace = plan_.sink;
    plan_.sink = {};
}

void fw_plan_note(fw_plan_s& plan, trace_level_e level, const char* format, ...) {
    if (!plan.sink.wants(level)) return;
    va_list ap;
    va_start(ap, format);
    std::string text = vformat(format, ap);
    va_end(ap);
    plan_line(plan, level, fw_time_stamp_str().c_str(), std::move(text), false);
}

void fw_plan_pause(fw_plan_s& plan) {
    fw_plan_step_s step;
    step.kind = fw_plan_step_s::pause;
    plan.steps.push_back(std::move(step));
}

sdk::sdk_ret_t fw_plan_image(const fw_session_s& ses, fw_plan_s& plan, const fw_partition_image_s& img) {
    if (plan.ahead) {
        if (!package_has(img.package, img.image)) {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to find %s in the package %s", img.image.c_str(),
                           img.package.c_str());
            return sdk::SDK_RET_ENTRY_NOT_FOUND;
        }
        // What the erase would refuse fails now, before any partition of the
        // package is written.
        if (!rfc_erase_hash_args_ok(ses.rfc, img.hash_algo, img.version)) return sdk::SDK_RET_ERR;
    }
    fw_plan_step_s step;
    step.kind = fw_plan_step_s::image;
    step.index = plan.images.size();
    step.from = plan.from;
    plan.images.push_back(img);
    plan.steps.push_back(std::move(step));
    return sdk::SDK_RET_OK;
}

std::vector<std::string> fw_plan_partitions(const fw_plan_s& plan) {
    std::vector<std::string> out;
    out.reserve(plan.images.size());
    for (const fw_partition_image_s& img : plan.images) out.push_back(img.partition);
    return out;
}

bool fw_install_step_failed(const fw_session_s& ses, fw_install_from_e from, sdk::sdk_ret_t status) {
    switch (from) {
    case fw_install_from_e::device_config:
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Installing device config failed, err %u", status);
        return false;
    case fw_install_from_e::catalogue:
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Installing device catalog firmware failed, err %u", status);
        return false;
    case fw_install_from_e::bitfile:
        if (status == sdk::SDK_RET_NOOP) return true;
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Installing bitfile images failed");
        return false;
    case fw_install_from_e::image:
        break;
    }
    return false;
}

sdk::sdk_ret_t flash_partition_install(const fw_session_s& ses, const fw_partition_image_s& img, uint32_t weight,
                                       const std::atomic<bool>& timeout, fw_progress_t& progress, fw_stage_s& stage) {
    const uint32_t erase_share = weight * 60 / 100, verify_share = weight * 20 / 100;
    const uint32_t write_share = weight - erase_share - verify_share;
    const std::string path = image_path(ses, img);
    const uint32_t partition = flash_partition_from_name(img.partition.c_str());
    const char* bdf = ses.bdf.c_str();

    // From its erase to its verification the partition is finished whatever
    // signal comes; once the command was asked to stop, none begins.
    sdk::store_write_scope writing;
    if (!writing.begun()) return fw_interrupted_before(ses, img.partition);
    FWUPDATE_TRACE(ses, TRACE_LEVEL_INFO, "Erasing %s", img.partition.c_str());
    stage.set(stage_text("Erase [", img.partition));
    sdk::sdk_ret_t status = image_matches(ses, path, img.size, img.hash_algo, img.hash);
    if (status == sdk::SDK_RET_OK) {
        status = rfc_flash_erase_based_on_hash(ses.rfc, partition, img.size, img.hash_algo, img.hash, img.version, bdf, timeout);
    }
    if (status != sdk::SDK_RET_OK) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Flash update failed for erase %s, err %u", img.partition.c_str(), status);
        return status;
    }
    progress += static_cast<uint8_t>(erase_share);
    rfc_wait(1, &timeout);

    FWUPDATE_TRACE(ses, TRACE_LEVEL_INFO, "Installing %s at %s", path.c_str(), img.partition.c_str());
    stage.set(stage_text("Install [", img.partition));
    status = rfc_flash_write(ses.rfc, partition, path, bdf, timeout);
    if (status != sdk::SDK_RET_OK) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Flash update failed for flash write %s, err %u", path.c_str(), status);
        return status;
    }
    progress += static_cast<uint8_t>(write_share);
    rfc_wait(1, &timeout);

    FWUPDATE_TRACE(ses, TRACE_LEVEL_INFO, "Verifying %s", img.partition.c_str());
    stage.set(stage_text("Verify [", img.partition));
    status = rfc_verify_image(ses.rfc, partition, path, img.hash, bdf, timeout);
    if (status != sdk::SDK_RET_OK) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Flash update failed for verify checksum %s, err %u", path.c_str(), status);
        return status;
    }
    progress += static_cast<uint8_t>(verify_share);
    FWUPDATE_TRACE(ses, TRACE_LEVEL_INFO, "%s programmed successfully", img.partition.c_str());
    return sdk::SDK_RET_OK;
}

sdk::sdk_ret_t firmware_cpld_update(const fw_session_s& ses, firmware_update_req_s* req, fw_progress_t* progress,
                                    fw_stage_s& stage) {
    signal(SIGINT, fw_sigint_ignore);
    const char* name = flash_partition_to_name(FLASH_PARTITION_FPGA_GOLD_CFG);
    const std::string& path = req->image_path;
    FWUPDATE_TRACE(ses, TRACE_LEVEL_INFO, "Installing %s at %s", path.c_str(), name);
    if (access(path.c_str(), R_OK) != 0) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "CPLD binary file not accessible: %s", path.c_str());
        return sdk::SDK_RET_ERR;
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Failed to get file size for: %s", path.c_str());
        return sdk::SDK_RET_ERR;
    }
    // Checked before the erase: a file the write would refuse must not leave
    // the recovery partition erased.
    if (st.st_size % 16 != 0) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "CPLD file size should be multiple of 16");
        return sdk::SDK_RET_INVALID_ARG;
    }
    auto set = [&](uint8_t pct) {
        if (progress) progress->store(pct);
    };
    const char* bdf = ses.bdf.c_str();
    const uint32_t part = FLASH_PARTITION_FPGA_GOLD_CFG;
    sdk::store_write_scope writing;
    if (!writing.begun()) return fw_interrupted_before(ses, name);
    FWUPDATE_TRACE(ses, TRACE_LEVEL_INFO, "Erasing %s", name);
    stage.set(stage_text("Erase [", name));
    set(10);
    sdk::sdk_ret_t status =
        rfc_flash_erase_based_on_hash(ses.rfc, part, static_cast<uint64_t>(st.st_size), "sha512", "", "0.0.1", bdf, req->timeout);
    if (status != sdk::SDK_RET_OK) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Flash update failed for erase %s", name);
    } else {
        set(30);
        FWUPDATE_TRACE(ses, TRACE_LEVEL_INFO, "Installing %s at %s", path.c_str(), name);
        stage.set(stage_text("Install [", name));
        set(40);
        status = rfc_flash_write(ses.rfc, part, path, bdf, req->timeout);
        if (status != sdk::SDK_RET_OK) {
            FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Flash update failed for flash write %s", path.c_str());
        } else {
            set(70);
            FWUPDATE_TRACE(ses, TRACE_LEVEL_INFO, "Verifying %s", name);
            stage.set(stage_text("Verify [", name));
            set(75);
            status = rfc_verify_image(ses.rfc, part, path, "", bdf, req->timeout);
            if (status != sdk::SDK_RET_OK) {
                FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "Flash update failed for verification %s", name);
            } else {
                set(100);
                stage.set("Done");
            }
        }
    }
    fw_oper_record_remove(ses, "upgrade_card_info");
    fw_workdir_clean(ses);
    rfc_cleanup();
    return status;
}

sdk::sdk_ret_t xcvr_image_write(const fw_session_s& ses, const std::string& partition, const std::string& path,
                                int32_t size, uint8_t port, const std::atomic<bool>& timeout, fw_progress_t* progress,
                                fw_stage_s* stage, fwupdate_progress_cb_t cb, void* cb_ctxt) {
    if (!progress || !stage || partition.empty() || path.empty() || size == 0) return sdk::SDK_RET_INVALID_ARG;
    std::string abs = path;
    if (abs[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof(cwd))) abs = std::string(cwd) + "/" + path;
    }
    int fd = open(abs.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return sdk::SDK_RET_ERR;
    close(fd);
    std::string digest;
    if (!calculate_sha512_hash(abs, digest)) return sdk::SDK_RET_ERR;
    // The module has no way to drop half an image: whatever signal comes,
    // the one it is taking goes to its end.
    sdk::store_write_scope writing;
    if (!writing.begun()) return fw_interrupted_before(ses, partition);
    FWUPDATE_TRACE(ses, TRACE_LEVEL_INFO, "Writing XCVR firmware %s at %s", abs.c_str(), partition.c_str());
    stage->set(stage_text("Install [", partition));
    progress->store(0);
    if (cb) cb(cb_ctxt, stage->get(), 0);
    sdk::sdk_ret_t status = rfc_xcvr_write(ses.rfc, flash_partition_from_name(partition.c_str()), port, abs, ses.bdf.c_str(),
                                           timeout, progress, stage, cb, cb_ctxt);
    if (status != sdk::SDK_RET_OK) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "XCVR firmware write failed for %s, err %u", abs.c_str(), status);
        return status;
    }
    FWUPDATE_TRACE(ses, TRACE_LEVEL_INFO, "%s programmed successfully", partition.c_str());
    return sdk::SDK_RET_OK;
}

sdk::sdk_ret_t firmware_xcvr_update(const fw_session_s& ses, firmware_update_req_s* req, fw_progress_t* progress,
                                    fw_stage_s& stage) {
    // The size of the image as it is now; a missing one cannot be written.
    struct stat st;
    if (stat(req->image_path.c_str(), &st) != 0) return sdk::SDK_RET_ERR;
    const int32_t size = st.st_size > INT32_MAX ? 0 : static_cast<int32_t>(st.st_size);
    sdk::sdk_ret_t status =
        xcvr_image_write(ses, flash_partition_to_name(FLASH_PARTITION_XCVR_EEPROM), req->image_path, size, req->port,
                         req->timeout, progress, &stage, req->progress_cb, req->progress_cb_ctxt);
    if (status != sdk::SDK_RET_OK) {
        FWUPDATE_TRACE(ses, TRACE_LEVEL_ERROR, "XCVR firmware update failed for port %u, err %u", req->port, status);
    }
    return status;
}
