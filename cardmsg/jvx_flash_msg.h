// Wire records of the card's flash service (endpoint 12), little-endian and
// packed as the card lays them out. The card emulator answers from the same
// records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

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

// --- flash partitions ---

constexpr uint32_t FLASH_PARTITION_OPCODE = 0x10009;

// The card's flash partitions. The numbers travel on the wire and never
// change; a card may report more than these.
enum flash_partition_e : uint32_t {
    FLASH_PARTITION_SUC_BOOT = 0,
    FLASH_PARTITION_SUC_APP = 1,
    FLASH_PARTITION_SOC_PARTITION_TABLE = 2,
    FLASH_PARTITION_SOC_GOLD_UBOOTSPL = 3,
    FLASH_PARTITION_SOC_GOLD_ZEPHYR = 4,
    FLASH_PARTITION_SOFTROM_0 = 5,
    FLASH_PARTITION_SOFTROM_1 = 6,
    FLASH_PARTITION_SARNOCFW = 7,
    FLASH_PARTITION_SOC_UBOOTSPL = 8,
    FLASH_PARTITION_SOC_UBOOT = 9,
    FLASH_PARTITION_SOC_ZEPHYR = 10,
    FLASH_PARTITION_SOC_DTB = 11,
    FLASH_PARTITION_OPROM = 12,
    FLASH_PARTITION_SOC_FWCFG = 13,
    FLASH_PARTITION_RUNTIME_LOG = 14,
    FLASH_PARTITION_COREDUMP = 15,
    FLASH_PARTITION_FPGA_BOOT = 16,
    FLASH_PARTITION_FPGA_CFG = 17,
    FLASH_PARTITION_SOC_UBOOTTPL = 18,
    FLASH_PARTITION_XCVR_EEPROM = 19,
    FLASH_PARTITION_FPGA_GOLD_CFG = 20,
    FLASH_PARTITION_INVALID = 21,
};

// Names of partitions 0 to 20, by number.
inline constexpr const char* k_flash_partition_names[FLASH_PARTITION_INVALID] = {
    "suc-boot",     "suc-app",     "soc-partition-table", "soc-gold-ubootspl", "soc-gold-zephyr", "softrom-0",
    "softrom-1",    "sarnocfw",    "soc-ubootspl",        "soc-uboot",         "soc-zephyr",      "soc-dtb",
    "oprom",        "soc-fwcfg",   "runtime-log",         "coredump",          "fpga-boot",       "fpga-cfg",
    "soc-uboottpl", "xcvr-eeprom", "fpga-gold-cfg",
};

// The name of a partition number; "unknown" for 21 and every other number.
inline const char* flash_partition_to_name(uint32_t partition) {
    return partition < FLASH_PARTITION_INVALID ? k_flash_partition_names[partition] : "unknown";
}

// The number of an exact, case-sensitive partition name; 21 for any other
// text, the empty one and null included.
inline flash_partition_e flash_partition_from_name(const char* name) {
    for (uint32_t i = 0; name && i < FLASH_PARTITION_INVALID; i++) {
        if (strcmp(name, k_flash_partition_names[i]) == 0) return static_cast<flash_partition_e>(i);
    }
    return FLASH_PARTITION_INVALID;
}

// The partitions the flash view never asks about: they hold no image.
constexpr uint32_t FLASH_PARTITION_VIEW_SKIP =
    1u << FLASH_PARTITION_SOC_PARTITION_TABLE | 1u << FLASH_PARTITION_RUNTIME_LOG | 1u << FLASH_PARTITION_COREDUMP |
    1u << FLASH_PARTITION_FPGA_BOOT | 1u << FLASH_PARTITION_XCVR_EEPROM | 1u << FLASH_PARTITION_FPGA_GOLD_CFG;
static_assert(FLASH_PARTITION_VIEW_SKIP == 0x19c004);

// Query kinds of FLASH_PARTITION.
constexpr uint32_t FLASH_PARTITION_COUNT = 0;
constexpr uint32_t FLASH_PARTITION_INFO = 1;

struct flash_partition_req_s {
    uint8_t index;  // flash_partition_e for INFO; 0 for COUNT
    uint8_t rsvd[3];
    uint32_t kind;  // FLASH_PARTITION_COUNT or _INFO
};
static_assert(sizeof(flash_partition_req_s) == 8);

// COUNT: no status word.
struct flash_partition_count_rsp_s {
    uint8_t count;
};
static_assert(sizeof(flash_partition_count_rsp_s) == 1);

// Image slots of a partition.
constexpr uint32_t FLASH_SLOT_A = 0;
constexpr uint32_t FLASH_SLOT_B = 1;
constexpr uint32_t FLASH_SLOT_GOLD = 2;

// One partition; text fields NUL-terminated when the card has room.
struct __attribute__((packed)) flash_partition_info_s {
    int32_t id;
    uint32_t rsvd;
    char name[32];
    char image_type[32];
    uint64_t size;  // bytes
    uint8_t rsvd2;
    uint32_t running;  // FLASH_SLOT_*
    uint32_t startup;
    uint32_t rsvd3;
    char version[64];
};
static_assert(sizeof(flash_partition_info_s) == 157);
static_assert(offsetof(flash_partition_info_s, size) == 72);
static_assert(offsetof(flash_partition_info_s, running) == 81);
static_assert(offsetof(flash_partition_info_s, version) == 93);

// INFO: no status word; byte 0 is not used.
struct __attribute__((packed)) flash_partition_info_rsp_s {
    uint8_t rsvd;
    flash_partition_info_s info;
};
static_assert(sizeof(flash_partition_info_rsp_s) == 158);

// --- flash protection ---

constexpr uint32_t FLASH_STATUS_REG_GET_OPCODE = 0x10011;
constexpr uint32_t FLASH_STATUS_REG_UPDATE_OPCODE = 0x10012;
constexpr uint32_t FLASH_WRITE_PROTECT_GET_OPCODE = 0x10013;
constexpr uint32_t FLASH_WRITE_PROTECT_UPDATE_OPCODE = 0x10014;

// The request word of the four protection messages.
constexpr uint32_t FLASH_PROTECT_ENABLE = 1;
constexpr uint32_t FLASH_PROTECT_DISABLE = 2;
constexpr uint32_t FLASH_PROTECT_READ = 3;

struct flash_protect_req_s {
    uint32_t op;  // FLASH_PROTECT_*
};
static_assert(sizeof(flash_protect_req_s) == 4);

struct flash_protect_rsp_s {
    uint32_t status;  // sdk::sdk_ret_t
    uint8_t reg1;     // status register 1, or the write protection (0 disabled); reads only
    uint8_t reg2;     // status register 2; FLASH_STATUS_REG read only
    uint8_t rsvd[2];
};
static_assert(sizeof(flash_protect_rsp_s) == 8);

// --- transceiver firmware versions ---

constexpr uint32_t XCVR_VERSION_GET_OPCODE = 0x1001d;

constexpr size_t XCVR_VERSION_TEXT = 64;

struct xcvr_version_get_req_s {
    uint8_t physical_port;
};
static_assert(sizeof(xcvr_version_get_req_s) == 1);

struct xcvr_version_get_rsp_s {
    uint32_t status;                      // sdk::sdk_ret_t
    char active[XCVR_VERSION_TEXT];       // the firmware running now; NUL-terminated when the card has room
    char inactive[XCVR_VERSION_TEXT];     // the firmware of the other bank
};
static_assert(sizeof(xcvr_version_get_rsp_s) == 132);
