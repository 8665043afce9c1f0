// The firmware update of a card: a package, boot images or a CPLD image
// through the firmware engine, or a plain image through the kernel's devlink
// interface; with reset, the card is reset and brought back afterwards.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "api/jvx_card_handle.h"
#include "api/jvx_status.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_progress.h"

struct jvx_card_firmware_upd_req_s {
    jvx_card_handle_s handle;
    std::string image;  // package, boot image or CPLD image on the host
    uint8_t gold = 0;   // the gold (recovery) firmware
    uint8_t boot0 = 0;
    uint8_t cpld = 0;
    uint8_t gold_cpld = 0;
    // The engine reads it while it waits on the card; the caller (its
    // deadline) may set it from another thread: the waiting request then ends
    // and the update fails with 9.
    std::atomic<bool> timeout{false};
    uint8_t reset = 0;  // reset the card after a successful update
    uint8_t bootloader1 = 0;
    uint8_t sarnoc = 0;
    uint8_t force = 0;
    uint8_t all = 0;
};

// Stage and progress are written by the update while the caller's display
// reads them from its own thread.
struct jvx_card_firmware_upd_rsp_s {
    std::string error;  // card-prefixed lines
    std::string trace;  // the engine's transcript of the call
    fw_stage_s stage;
    fw_progress_t progress{0};
};

// 0; 24 when the card runs that image already (nothing installed, no reset);
// 8 for an image that is not a readable regular file; 11 for a bad slot in
// VELNOR_UPDATE_SECURE_FW_SLOT or a CPLD update given a package; else the
// failing step's status with rsp->error set (an engine failure also leaves
// its transcript in the card's firmware-update log).
jvx_status_e jvx_card_firmware_update(jvx_card_firmware_upd_req_s* req, jvx_card_firmware_upd_rsp_s* rsp);
