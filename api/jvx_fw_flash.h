// The API's firmware operations outside a package update: the next boot
// image, secure boot (on/off and the commits), the secure-boot information
// and a flash partition erase. Each starts the firmware engine's session for
// the card in the calling thread (api/jvx_fw_bridge.h); a failure leaves the
// engine's transcript in the card's firmware-update log and its last error
// line, card-prefixed, in the response.
#pragma once

#include <cstdint>
#include <string>

#include "api/jvx_card_handle.h"
#include "api/jvx_status.h"

struct jvx_card_next_boot_image_update_req_s {
    jvx_card_handle_s handle;
    std::string image;  // "fw-a", "fw-b", "fw-gold" or "fw-alt" (exact case)
};
struct jvx_card_next_boot_image_update_rsp_s {
    std::string error;
};

// Switches secure boot on or off.
struct jvx_card_secure_boot_update_req_s {
    jvx_card_handle_s handle;
    uint8_t enable = 0;  // 1 on, 0 off
};
struct jvx_card_secure_boot_update_rsp_s {
    std::string error;
};

// The commits: life cycle to production, or an anti-rollback counter; only
// the first flag set (in this order) is acted on.
struct jvx_card_secure_boot_upd_req_s {
    jvx_card_handle_s handle;
    uint8_t production = 0;
    uint8_t bootloader1 = 0;
    uint8_t sarnoc = 0;
};
struct jvx_card_secure_boot_upd_rsp_s {
    std::string error;
    std::string trace;  // the engine's transcript of the call
    std::string lcs_name;
    uint8_t lcs = 0;
};

struct jvx_card_secure_boot_info_get_req_s {
    jvx_card_handle_s handle;
};
struct jvx_card_secure_boot_info_get_rsp_s {
    std::string error;
};

struct jvx_card_flash_partition_erase_req_s {
    jvx_card_handle_s handle;
    std::string partition;  // a flash partition name ("runtime-log", "coredump")
};
struct jvx_card_flash_partition_erase_rsp_s {
    std::string error;
};

// The card checks the target's images first and keeps its boot image when
// one fails. Any other image name reaches the engine as "unknown", which
// refuses it (11).
jvx_status_e jvx_card_next_boot_image_update(jvx_card_next_boot_image_update_req_s* req,
                                             jvx_card_next_boot_image_update_rsp_s* rsp);
jvx_status_e jvx_card_secure_boot_update(jvx_card_secure_boot_update_req_s* req,
                                         jvx_card_secure_boot_update_rsp_s* rsp);
// The commits are not supported on this chip (7, "Operation not supported");
// with no flag set the call only sets up the session and returns 0.
jvx_status_e jvx_card_secure_boot_update(jvx_card_secure_boot_upd_req_s* req, jvx_card_secure_boot_upd_rsp_s* rsp);
// Not supported on this chip: 7 with the card's log written.
jvx_status_e jvx_card_secure_boot_info_get(jvx_card_secure_boot_info_get_req_s* req,
                                           jvx_card_secure_boot_info_get_rsp_s* rsp);
jvx_status_e jvx_card_flash_partition_erase(jvx_card_flash_partition_erase_req_s* req,
                                            jvx_card_flash_partition_erase_rsp_s* rsp);
