// The engine's small card operations outside an installation: secure boot on
// or off, a partition erase, and the secure-boot operations this chip does
// not support. Each runs in the worker thread whose session (fwupdate_init)
// names the card.
#pragma once

#include <cstdint>
#include <string>

#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_state.h"
#include "sdk/include/sdk/sdk_ret.h"

struct fwupdate_secure_boot_upd_req_s {
    uint8_t enable = 0;  // non-zero: on
};
struct fwupdate_secure_boot_upd_rsp_s {};

struct fwupdate_flash_partition_erase_req_s {
    std::string partition;  // a flash partition name ("runtime-log")
};
struct fwupdate_flash_partition_erase_rsp_s {};

struct fwupdate_secure_boot_info_get_req_s {};
struct fwupdate_secure_boot_info_get_rsp_s {};

// One SECURE_BOOT_UPDATE on a channel of its own (not the flash client's),
// opened and closed here. 0; 62 when the channel does not open; 255 after a
// level-1 trace for any other failure, the card's refusals included. The
// checks hold under IGNORE_IPC_ERR too: a refused switch is never a success.
sdk::sdk_ret_t fwupdate_secure_boot_update(const fw_session_s& ses, const fwupdate_secure_boot_upd_req_s* req,
                                           fwupdate_secure_boot_upd_rsp_s* rsp);

// Erases the named partition (the flash client's whole-partition erase); an
// unknown name fails with 255 before the card is asked anything.
sdk::sdk_ret_t fwupdate_flash_partition_erase(const fw_session_s& ses, const fwupdate_flash_partition_erase_req_s* req,
                                              fwupdate_flash_partition_erase_rsp_s* rsp);

// Not supported on this chip: 44 at once, nothing sent, nothing traced, the
// arguments untouched.
sdk::sdk_ret_t fwupdate_secure_boot_info_get(const fwupdate_secure_boot_info_get_req_s* req,
                                             fwupdate_secure_boot_info_get_rsp_s* rsp);
sdk::sdk_ret_t card_lifecycle_state_set_production(uint8_t& state, std::string& state_name);
sdk::sdk_ret_t fwupdate_secure_image_bootloader1_arcounter_commit();
sdk::sdk_ret_t fwupdate_secure_image_sarnoc_arcounter_commit();
