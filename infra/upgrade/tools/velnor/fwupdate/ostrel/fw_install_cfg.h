// The configuration installers: the card's device configuration (a device
// tree of the package or of the card's configuration folder) and its
// device catalogue. Each picks its entry from the chip manifest, checks the
// file's digest against it and only then adds the file to the plan.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_install.h"
#include "sdk/include/sdk/sdk_ret.h"

// Writes the device configuration named device_config (a profile's value;
// empty, "device_config", "default" and "device_config_rdma_1x800G" mean the
// package's default file) into partition. With a package the entry comes
// from the work directory's ASIC_MANIFEST and the file from the package;
// with an empty package path both come from the card's configuration
// folder. 0; 2 when no entry has the wanted name; 255 for an unreadable
// revision or a digest that differs; else the failing step's status.
sdk::sdk_ret_t install_device_config(const fw_session_s& ses, std::string partition, std::string device_config,
                                     std::string package, fw_plan_s& plan);

// Writes the package's device catalogue for the board (the first entry
// whose name contains board_id, else the last "firmware_config_default"
// entry) into partition. 0; 255 when neither exists or the digest differs;
// else the failing step's status.
sdk::sdk_ret_t install_fw_cfg(const fw_session_s& ses, std::string partition, std::string board_id, std::string package,
                              fw_plan_s& plan);
