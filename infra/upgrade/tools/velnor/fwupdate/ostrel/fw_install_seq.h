// The install sequencer: the firmware names of an install list handed, in
// list order, to the installer of each one's firmware object, and the two
// decisions it makes itself: which CPLD bit file fits the card's board, and
// whether the U-Boot TPL has to be written at all.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_install.h"

// Whether the U-Boot TPL of the staged package has to be written: yes when
// g_uboottpl_skip_version_check is set (fw_install_list.h), else compared
// with the running one (ses.image_versions) position by position, the
// first position where the running number is smaller decides yes. 0, or the
// manifest reader's status.
sdk::sdk_ret_t uboot_tpl_install_needed(const fw_session_s& ses, bool& needed);

// The ".bitfiles" entry whose board ids name board_id (whole text; the first
// such entry) into "fpga-cfg", after its digest matched the manifest's.
// 0; 255 when no entry names the board or the digest differs; else the
// failing reader's or installer's status.
sdk::sdk_ret_t install_cpld_bitfile(const fw_session_s& ses, const std::string& package, const std::string& board_id,
                                    fw_plan_s& plan);

// Plans the firmware names of install_list in order, each by its firmware
// object's installer (device configuration, device catalogue, CPLD bit
// file, option ROM, U-Boot TPL when needed, else the firmware image
// installer), each adding its images to plan. The first failure ends it: 2
// for a name without a firmware object, else that step's status. A CPLD
// step that did nothing (11) lets the list go on.
sdk::sdk_ret_t install_package_firmware(const fw_session_s& ses, const std::string& package,
                                        std::vector<std::string> install_list, const std::string& board_id,
                                        const std::string& devcfg_name, fw_plan_s& plan, const std::string& mem_config);
