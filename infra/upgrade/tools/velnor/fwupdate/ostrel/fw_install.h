// Writing images into the card: one partition of a package (the installers
// of a package update all end here), the CPLD's recovery partition, and the
// transceiver behind a port.
//
// Each runs in the card's worker thread after fwupdate_init and keeps the
// caller's progress byte and stage text current ("Erase [soc-uboot]",
// "Install [...]", "Verify [...]") for the command's display thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_progress.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_state.h"
#include "sdk/include/sdk/sdk_ret.h"

// Progress weight of each partition of an update; absent counts 0.
using fw_weights_t = std::unordered_map<std::string, uint32_t>;

// What to write where, as an installer works it out from the manifest.
struct fw_partition_image_s {
    std::string partition;   // flash partition name
    std::string package;     // package path; empty: the image is <conf>/<bdf>/<image>
    std::string version;     // image version, may be empty
    std::string image;       // member name in the package, or file name
    std::string hash_algo;   // as the manifest names it
    std::string hash;        // expected digest, hexadecimal
    uint32_t size = 0;       // image bytes
};

// An update's plan: the partition images its installers found to write, in
// the order they write them. Built by running the installers with a plan,
// checked as data (fw_plan_check) before anything is erased, then carried out
// by running them without one.
struct fw_plan_s {
    std::vector<fw_partition_image_s> images;
};

// With a plan: the image must be a member of the package (its whole name)
// and its digest type and version acceptable to the erase; the partition is
// then appended to images, and the image to the plan. 0; 4 when not
// packaged; 255 for a digest type or version the erase would refuse.
//
// Without one (plan null): erase (with the image's digest and version),
// write, verify, the progress byte advancing by the partition's weight in
// shares of 60, 20 and 20 percent. Before anything is erased the image must
// be a regular file of the given size whose digest is the expected one: 51
// when it cannot be read, 255 when it differs. Else the status of the first
// request that failed, unchanged (39 when the time-out flag ended a wait).
sdk::sdk_ret_t flash_partition_install(const fw_session_s& ses, const fw_partition_image_s& img, fw_plan_s* plan,
                                       fw_weights_t weights, const std::atomic<bool>& timeout,
                                       std::vector<std::string>& images, fw_progress_t& progress, fw_stage_s& stage);

// The plan's images checked as the installation will write them: each
// unpacked (or stored) file must be the one its manifest entry describes (as
// the installer checks it before its erase), and no larger than its
// partition as the card lists it. 0; 51 when a file cannot be read; 255 for
// a file that differs or an image too large; the status of a partition query
// that failed.
sdk::sdk_ret_t fw_plan_check(const fw_session_s& ses, const fw_plan_s& plan);

// Writes req->image_path, as it is, into the CPLD's recovery partition
// "fpga-gold-cfg": erase, write, verify, then the work files are cleaned
// and the channel closed. A file that cannot be read (255) or whose size is
// no multiple of 16 (2) is refused before anything is erased.
sdk::sdk_ret_t firmware_cpld_update(const fw_session_s& ses, firmware_update_req_s* req, fw_progress_t* progress,
                                    fw_stage_s& stage);

// Writes req->image_path into the transceiver behind req->port.
sdk::sdk_ret_t firmware_xcvr_update(const fw_session_s& ses, firmware_update_req_s* req, fw_progress_t* progress,
                                    fw_stage_s& stage);
// The per-port writer: 2 for a null progress, an empty name or path, or
// size 0, before the card is asked anything.
sdk::sdk_ret_t xcvr_image_write(const fw_session_s& ses, const std::string& partition, const std::string& path,
                                int32_t size, uint8_t port, const std::atomic<bool>& timeout, fw_progress_t* progress,
                                fw_stage_s* stage, fwupdate_progress_cb_t cb, void* cb_ctxt);
