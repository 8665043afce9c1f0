// Wire records of the card's flash service (endpoint 12), little-endian and
// packed as the card lays them out. The card emulator answers from the same
// records.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t JVX_EP_FLASH = 12;

constexpr uint32_t FWUPDATE_CARD_INFO_GET_OPCODE = 0x10008;

// Bank codes of the card information.
constexpr uint32_t FWUPDATE_BANK_A = 0;
constexpr uint32_t FWUPDATE_BANK_B = 1;
constexpr uint32_t FWUPDATE_BANK_GOLD = 2;

struct fwupdate_card_info_get_req_s {
    uint8_t rsvd;  // 0
};
static_assert(sizeof(fwupdate_card_info_get_req_s) == 1);

// No status word: a card that cannot answer says so in the IPC header.
struct __attribute__((packed)) fwupdate_card_info_get_rsp_s {
    uint8_t version;  // of the flash service's message set
    uint32_t board_id;
    uint8_t asic;  // 4 quenra, 5 ostrel
    uint8_t board_hw_fuse;
    uint32_t board_sigchk;
    char board_keyname[64];  // NUL-terminated when the card has room
    uint8_t secure_enable;
    uint8_t secure_boot;       // 1: secure boot on
    uint8_t life_cycle_state;  // 0 disabled, 1 open, 2 soft_prod, 3 prod, 4 rip
    uint64_t life_cycle_state_fuses;
    uint32_t soc_running;  // FWUPDATE_BANK_*
    uint32_t soc_startup;
    uint32_t suc_running;  // 0 A, anything else B
    uint32_t suc_startup;
    uint8_t rsvd[251];
};
static_assert(sizeof(fwupdate_card_info_get_rsp_s) == 353);
static_assert(offsetof(fwupdate_card_info_get_rsp_s, board_id) == 1);
static_assert(offsetof(fwupdate_card_info_get_rsp_s, secure_boot) == 76);
static_assert(offsetof(fwupdate_card_info_get_rsp_s, soc_running) == 86);
static_assert(offsetof(fwupdate_card_info_get_rsp_s, suc_startup) == 98);
