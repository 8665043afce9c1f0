// Settling what a package installation writes: the list of firmware to
// install, the progress weight of each flash image, and the package files
// the card keeps in its configuration folder afterwards.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_install.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_state.h"
#include "sdk/include/sdk/sdk_ret.h"

// Set once "all" was expanded while VELNOR_UBOOT_TPL_UPDATE was present;
// never cleared. Process-wide: every card handled later skips the uboot_tpl
// version check.
extern std::atomic<bool> g_uboottpl_skip_version_check;

// Turns the requested names ("all", "goldfw") into the list to install,
// by the staged MANIFEST's package version: "all" becomes the full list
// (without uboot_tpl, cpld and suc when VELNOR_SUC_UPDATE reads as 0).
// 0; 2 for an unknown package version or firmware name; 255 for a
// revision-3 package; else the version read's status.
sdk::sdk_ret_t check_install_list(const fw_session_s& ses, std::vector<std::string>& list);

// Shares the progress of the image writes (85 of 100, after 5 for the
// checks) among the partitions of the plan's images, in proportion to their
// base weights; the last image takes what rounding left.
void allocate_image_weight(const fw_session_s& ses, const std::vector<std::string>& images, fw_progress_t& progress, fw_weights_t& weights);

// Copies into the card's configuration folder what is used after the
// installation: device configurations (members named device_config*), the
// chip's boot images (<chip>/zephyr*, or <chip>/fip* when fip), the chip's
// manifest as ASIC_MANIFEST and the package's card_profile.json. The
// previous package's files are replaced only when every extraction
// succeeded; card.conf is never touched. 0, or the failed step's status.
sdk::sdk_ret_t extract_package_files(const fw_session_s& ses, bool fip, firmware_update_req_s* req);
