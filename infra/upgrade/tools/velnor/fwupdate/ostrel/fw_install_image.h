// The installers of a package's firmware images and option ROMs: each reads
// its entries from the staged chip manifest (ASIC_MANIFEST, with the package
// MANIFEST behind it), chooses the image that fits the card, checks its digest
// and size against the package and adds it to the plan. A member whose
// digest differs from the manifest's is refused before it is planned, so a
// bad package stops in the dry run with nothing erased.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_install.h"

// One firmware ("soc", "suc", "uboot_tpl", "goldfw"; fwobj is its firmware
// object) file object by file object, in the order its type lists them, with
// the card's one-second pause after each image. The candidate of a
// file object: for the SOC kernel the first whose name holds mem_config (or
// "zephyr_pcie.img" when that is empty); for the SUC the first listing
// board_id, else the first listing "#"; else the first. 0; 2 for an empty
// package path, an unknown type or a digest type other than md5, sha256,
// sha512; 4 when no candidate fits; 255 for no candidates, a digest that
// differs or a firmware without a partition rule; else the failing reader's
// or installer's status.
sdk::sdk_ret_t install_firmware_image(const fw_session_s& ses, std::string fwobj, std::string fwname,
                                      std::string package, fw_plan_s& plan, std::string mem_config,
                                      std::string board_id);

// Every ".oprom" entry, in order, into partition (whatever the board;
// board_id only names it in the first trace). 0, also when the package has
// none; 255 for a digest that differs; else the failing step's status.
sdk::sdk_ret_t install_oprom(const fw_session_s& ses, std::string partition, std::string board_id, std::string package,
                             fw_plan_s& plan);
