// A card's firmware versions, by flash bank, as the firmware commands show
// them and the card selection's version check compares them.
#pragma once

#include <cstdint>
#include <string>

#include "api/jvx_card_handle.h"
#include "api/jvx_status.h"

// The images of one main flash bank.
struct jvx_card_firmware_bank_s {
    std::string suc_boot;       // SUC boot loader
    std::string suc_os;         // SUC application
    std::string soc_uboot_spl;  // SOC U-Boot SPL image
    std::string soc_os;         // SOC OS software: the card's firmware version
    std::string dev_cfg;        // device configuration: profile name "/" version
    std::string cpld;
};

struct jvx_card_firmware_version_s {
    jvx_card_firmware_bank_s bank[2];  // A, B
    std::string gold_uboot_spl;
    std::string gold_os;
    std::string uboot_tpl;
};

struct jvx_card_firmware_version_get_req_s {
    jvx_card_handle_s handle;
    uint8_t json = 0;    // 1: the version report text instead of the parsed versions
    uint8_t detail = 0;  // with json: every image, not only the running ones
};

struct jvx_card_firmware_version_get_rsp_s {
    std::string error;
    jvx_card_firmware_version_s versions;
    std::string json;
};

// The card's firmware versions from the firmware engine's version report
// (the calling thread's engine session is set up for the card): json 1 hands
// back the report text, every image with detail 1, only the running ones
// without; json 0 parses the report of every image into versions. Failures
// leave the per-card text in rsp->error (an engine failure also its
// transcript in the card's firmware-update log).
jvx_status_e jvx_card_firmware_version_get(jvx_card_firmware_version_get_req_s* req,
                                           jvx_card_firmware_version_get_rsp_s* rsp);

// Reads the version report into versions; an entry the report lacks leaves
// its text empty (a device configuration then reads "/"). 0; 255 with error
// set, card-prefixed, when the text is not JSON.
jvx_status_e parse_json_firmware_version(const jvx_card_handle_s* handle, std::string report,
                                         jvx_card_firmware_version_s& versions, std::string& error);
