// Which firmware the card boots next: bank A ("mainfwa"), bank B
// ("mainfwb"), the gold firmware ("goldfw"), or the bank the SUC does not
// run now ("altfw"). The card checks every image of the target in its flash
// first; the boot option is programmed only when all of them verified, so a
// card is never told to boot an image that failed.
//
// All three run in the card's worker thread after fwupdate_init.
#pragma once

#include <cstdint>
#include <string>

#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_state.h"
#include "sdk/include/sdk/sdk_ret.h"

// Reads the card's image versions afresh and selects the card's firmware
// tables, then boot_option_set. Leaves SIGINT ignored for the process.
sdk::sdk_ret_t next_boot_image_set(fw_session_s& ses, std::string image);

// Validates the target's images ("soc" or "goldfw", then, for a main bank,
// the SUC's unless VELNOR_SUC_UPDATE reads as 0) and programs the boot
// option. 0; 2 for an image name it does not know (nothing sent); else the
// first failing request's status, the boot option then unchanged.
sdk::sdk_ret_t boot_option_set(const fw_session_s& ses, std::string image);

// Has the card verify, for boot target image_type (FWUPDATE_IMAGE_FW_*),
// each partition of firmware fwname ("soc", "goldfw", "suc"), in the order
// of its type's image files; the SOC's U-Boot is not validated. Pauses one
// second after each partition that verified. 0; 2 for a name the session's

// tables do not resolve to partitions; else the card's status.
sdk::sdk_ret_t startup_image_validate(const fw_session_s& ses, const std::string& fwname, uint32_t image_type);
