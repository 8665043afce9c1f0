// Wire records of the card's flash service (endpoint 12), little-endian and
// packed as the card lays them out. The card emulator answers from the same
// records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cardmsg/card_msg.h"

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

// The letter of a slot (or bank) number: "A", "B", "G"; null for any other.
inline const char* flash_slot_letter(uint32_t slot) {
    static constexpr const char* letters[] = {"A", "B", "G"};
    return slot <= FLASH_SLOT_GOLD ? letters[slot] : nullptr;
}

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

// Messages.
inline constexpr auto k_xcvr_version_get_msg = card_msg_declare<xcvr_version_get_req_s, xcvr_version_get_rsp_s>(
    JVX_EP_FLASH, XCVR_VERSION_GET_OPCODE, "XCVR_VERSION_GET", "get XCVR firmware version");
// FLASH_PARTITION's replies carry no status word.
inline constexpr auto k_flash_partition_count_msg = card_msg_declare<flash_partition_req_s, flash_partition_count_rsp_s>(
    JVX_EP_FLASH, FLASH_PARTITION_OPCODE, "FLASH_PARTITION COUNT", "get card flash partition count information",
    {.status_offset = CARD_MSG_NO_STATUS});
inline constexpr auto k_flash_partition_info_msg = card_msg_declare<flash_partition_req_s, flash_partition_info_rsp_s>(
    JVX_EP_FLASH, FLASH_PARTITION_OPCODE, "FLASH_PARTITION INFO", "get card flash partition information",
    {.status_offset = CARD_MSG_NO_STATUS});
inline constexpr auto k_flash_status_reg_get_msg = card_msg_declare<flash_protect_req_s, flash_protect_rsp_s>(
    JVX_EP_FLASH, FLASH_STATUS_REG_GET_OPCODE, "FLASH_STATUS_REG", "get card flash status register");
inline constexpr auto k_flash_status_reg_update_msg = card_msg_declare<flash_protect_req_s, flash_protect_rsp_s>(
    JVX_EP_FLASH, FLASH_STATUS_REG_UPDATE_OPCODE, "FLASH_STATUS_REG", "update card flash status register");
inline constexpr auto k_flash_write_protect_get_msg = card_msg_declare<flash_protect_req_s, flash_protect_rsp_s>(
    JVX_EP_FLASH, FLASH_WRITE_PROTECT_GET_OPCODE, "FLASH_WRITE_PROTECT", "get card flash write protect");
inline constexpr auto k_flash_write_protect_update_msg = card_msg_declare<flash_protect_req_s, flash_protect_rsp_s>(
    JVX_EP_FLASH, FLASH_WRITE_PROTECT_UPDATE_OPCODE, "FLASH_WRITE_PROTECT", "update card flash write protect");

// --- the firmware engine's card queries, boot and session requests ---

// VERSION_INFO_GET: the version texts of one group of images.
constexpr uint32_t FWUPDATE_VERSION_GROUP_SUC = 0;
constexpr uint32_t FWUPDATE_VERSION_GROUP_FPGA = 1;
constexpr uint32_t FWUPDATE_VERSION_GROUP_SECURE = 2;
constexpr uint32_t FWUPDATE_VERSION_GROUP_SOC = 3;
constexpr uint32_t FWUPDATE_VERSION_SLOTS = 14;

struct fwupdate_version_info_get_req_s {
    uint32_t group;  // FWUPDATE_VERSION_GROUP_*
};
static_assert(sizeof(fwupdate_version_info_get_req_s) == 4);

// A group fills its first 4 (SUC, FPGA), 5 (secure) or 14 (SOC) slots.
struct fwupdate_version_info_get_rsp_s {
    uint8_t rsvd[8];
    char slot[FWUPDATE_VERSION_SLOTS][64];  // NUL-terminated when the card has room
};
static_assert(sizeof(fwupdate_version_info_get_rsp_s) == 904);

struct fwupdate_meta_data_get_req_s {
    uint32_t partition;  // flash_partition_e
    uint8_t running;     // 1: the running copy
    uint8_t rsvd[3];
};
static_assert(sizeof(fwupdate_meta_data_get_req_s) == 8);

constexpr uint32_t FWUPDATE_META_DATA_MAX = 852;

// soc-dtb and soc-fwcfg answer with version and profile; the other
// partitions with a JSON text of `len` bytes.
struct __attribute__((packed)) fwupdate_meta_data_get_rsp_s {
    uint32_t partition;
    uint8_t rsvd[12];
    char version[64];
    char profile[64];
    uint32_t len;
    char data[FWUPDATE_META_DATA_MAX];
};
static_assert(sizeof(fwupdate_meta_data_get_rsp_s) == 1000);
static_assert(offsetof(fwupdate_meta_data_get_rsp_s, len) == 144);

struct fwupdate_signed_meta_data_get_req_s {
    uint32_t partition;
};
static_assert(sizeof(fwupdate_signed_meta_data_get_req_s) == 4);

struct fwupdate_signed_meta_data_get_rsp_s {
    uint32_t rsvd;
    uint32_t len;
    uint32_t rsvd2;
    char data[FWUPDATE_META_DATA_MAX];  // a JSON text naming "key_name"
};
static_assert(sizeof(fwupdate_signed_meta_data_get_rsp_s) == 864);

// Boot targets (firmware_image_type_e).
constexpr uint32_t FWUPDATE_IMAGE_FW_A = 0;
constexpr uint32_t FWUPDATE_IMAGE_FW_B = 1;
constexpr uint32_t FWUPDATE_IMAGE_FW_GOLD = 2;
constexpr uint32_t FWUPDATE_IMAGE_INVALID = 3;

// FIRMWARE_SELECT and BOOT_OPS_SET carry one word each way (BOOT_OPS_SET
// answers one byte, not read).
struct fwupdate_word_s {
    uint32_t value;
};
static_assert(sizeof(fwupdate_word_s) == 4);

// The one-byte answer of the erases, the image verification and BOOT_OPS_SET.
struct fwupdate_state_rsp_s {
    uint8_t state;
};
static_assert(sizeof(fwupdate_state_rsp_s) == 1);

// STARTUP_IMAGE_VERIFY, IMAGE_CHEKSUM_VERIFY: states of a validation.
constexpr uint8_t FWUPDATE_VERIFY_VALID = 0;
constexpr uint8_t FWUPDATE_VERIFY_CHECKING = 4;

struct fwupdate_startup_image_verify_rsp_s {
    uint8_t state;
    uint8_t rsvd[923];
};
static_assert(sizeof(fwupdate_startup_image_verify_rsp_s) == 924);

struct fwupdate_image_checksum_verify_req_s {
    uint32_t partition;
    uint32_t image_type;  // the boot target
};
static_assert(sizeof(fwupdate_image_checksum_verify_req_s) == 8);

struct fwupdate_image_checksum_verify_rsp_s {
    uint8_t state;
    char version[64];
};
static_assert(sizeof(fwupdate_image_checksum_verify_rsp_s) == 65);

// SECURE_BOOT_UPDATE: 1 enable, 2 disable; the reply's first word is the
// card's status of the operation.
constexpr uint32_t FWUPDATE_SECURE_BOOT_ENABLE = 1;
constexpr uint32_t FWUPDATE_SECURE_BOOT_DISABLE = 2;
constexpr uint32_t FWUPDATE_SECURE_BOOT_INVALID = 4;

struct fwupdate_secure_boot_update_s {
    uint32_t word;  // the option in a request, the status in a reply
    uint8_t rsvd[900];
};
static_assert(sizeof(fwupdate_secure_boot_update_s) == 904);

// Secure image types.
constexpr uint32_t FWUPDATE_SECURE_IMAGE_INVALID = 0;
constexpr uint32_t FWUPDATE_SECURE_IMAGE_FUSES = 1;
constexpr uint32_t FWUPDATE_SECURE_IMAGE_BL1 = 2;
constexpr uint32_t FWUPDATE_SECURE_IMAGE_BL31 = 3;
constexpr uint32_t FWUPDATE_SECURE_IMAGE_SARNOC = 4;

struct fwupdate_secure_image_info_update_req_s {
    uint32_t type;
    uint32_t opcode;  // the card's
    uint8_t rsvd[128];
};
static_assert(sizeof(fwupdate_secure_image_info_update_req_s) == 136);

struct __attribute__((packed)) fwupdate_secure_image_info_get_rsp_s {
    uint8_t rsvd[4];
    uint64_t bl1_version;
    uint8_t bl1_ar_version;
    uint8_t lcs_boot_state;
    uint8_t lcs_next_state;
    uint64_t bl1_ar_nv_count;
    uint64_t sarnoc_version;
    uint8_t sarnoc_ar_version;
    uint64_t sarnoc_ar_nv_count;
    uint8_t secure_ipc_version;
    uint8_t next_boot_partition;
    uint8_t current_boot_partition;
    uint8_t rsvd2[72];
    char bl31_version[256];
    uint32_t fuse;
    uint8_t sarnoc_enable;
    uint8_t bl1_current_fuse;
    uint8_t rsvd3[251];
};
static_assert(sizeof(fwupdate_secure_image_info_get_rsp_s) == 628);
static_assert(offsetof(fwupdate_secure_image_info_get_rsp_s, sarnoc_ar_nv_count) == 32);
static_assert(offsetof(fwupdate_secure_image_info_get_rsp_s, bl31_version) == 115);
static_assert(offsetof(fwupdate_secure_image_info_get_rsp_s, fuse) == 371);

// CRYPTO_OP: verify a partition's signature with a public key; the key and 68
// zero bytes follow the head. A request fits one grell message.
constexpr uint32_t FWUPDATE_CRYPTO_OP_VERIFY = 3;
constexpr uint32_t FWUPDATE_CRYPTO_KEY_MAX = 944;

struct fwupdate_crypto_op_req_s {
    uint32_t op;
    uint32_t partition;
    uint32_t key_len;
};
static_assert(sizeof(fwupdate_crypto_op_req_s) == 12);

// The answer of a verification: not read.
struct fwupdate_crypto_op_rsp_s {
    uint8_t rsvd[72];
};
static_assert(sizeof(fwupdate_crypto_op_rsp_s) == 72);

// FWUPDATE_START_OPERATION, FWUPDATE_ABORT_OPERATION: one zero byte; the
// card answers one word, not read.
struct fwupdate_operation_req_s {
    uint8_t rsvd;
};
static_assert(sizeof(fwupdate_operation_req_s) == 1);

// FLASH_PARTITION's count as the engine takes it: a reply of up to a grell
// message's payload less the header, the count in its first byte.
struct fwupdate_partition_count_rsp_s {
    uint8_t count;
    uint8_t rsvd[1015];
};
static_assert(sizeof(fwupdate_partition_count_rsp_s) == 1016);

// --- the firmware engine's flash data path ---

// FLASH_ERASE answers: done, or still erasing (any other value failed).
constexpr uint8_t FWUPDATE_ERASE_DONE = 0;
constexpr uint8_t FWUPDATE_ERASE_RUNNING = 3;
// CHECKSUM_GET and IMAGE_VERIFY answer 0 when done, FWUPDATE_VERIFY_CHECKING
// while the card still hashes.

// Digest type of the hashed erase and the image verification.
constexpr uint32_t FWUPDATE_DIGEST_SHA512 = 2;
constexpr uint32_t FWUPDATE_DIGEST_LEN = 64;
// What a write request carries at its kind byte.
constexpr uint8_t FWUPDATE_WRITE_KIND = 2;
// Chunk lengths: what fits one grell request with the write's head; the
// SUC and FPGA partitions take smaller ones.
constexpr uint32_t FWUPDATE_WRITE_CHUNK = 960;
constexpr uint32_t FWUPDATE_WRITE_CHUNK_SMALL = 464;
constexpr uint32_t FWUPDATE_WRITE_TAIL = 6;  // zero bytes after the data
constexpr uint64_t FWUPDATE_FLASH_SECTOR = 4096;

// FLASH_ERASE (0x10002), CHECKSUM_GET: a partition and a byte count.
struct fwupdate_partition_size_s {
    uint32_t partition;
    uint32_t rsvd;
    uint64_t size;
};
static_assert(sizeof(fwupdate_partition_size_s) == 16);

// FLASH_ERASE with the digest and version of the image that follows (0x10016).
struct __attribute__((packed)) fwupdate_flash_erase_hash_req_s {
    uint32_t partition;
    uint32_t rsvd;
    uint64_t size;
    uint32_t digest_type;  // FWUPDATE_DIGEST_SHA512
    uint8_t version_len;   // 0 to 62
    uint8_t digest[FWUPDATE_DIGEST_LEN];
    char version[63];  // NUL-terminated
    uint8_t rsvd2[260];
};
static_assert(sizeof(fwupdate_flash_erase_hash_req_s) == 408);
static_assert(offsetof(fwupdate_flash_erase_hash_req_s, version) == 85);

struct fwupdate_flash_sector_erase_req_s {
    uint32_t partition;
    uint32_t rsvd;
    uint64_t offset;
    uint64_t len;  // FWUPDATE_FLASH_SECTOR
    uint8_t rsvd2[144];
};
static_assert(sizeof(fwupdate_flash_sector_erase_req_s) == 168);

// FLASH_WRITE: this head, the chunk, FWUPDATE_WRITE_TAIL zero bytes. The card
// answers the offset it expects next.
struct __attribute__((packed)) fwupdate_flash_write_head_s {
    uint32_t partition;
    uint32_t rsvd;
    uint64_t offset;
    uint64_t len;
    uint8_t last;  // 1: this chunk ends the image
    uint8_t kind;  // FWUPDATE_WRITE_KIND
};
static_assert(sizeof(fwupdate_flash_write_head_s) == 26);

struct fwupdate_flash_write_rsp_s {
    uint64_t next;
};
static_assert(sizeof(fwupdate_flash_write_rsp_s) == 8);

struct __attribute__((packed)) fwupdate_checksum_get_rsp_s {
    uint8_t state;
    uint8_t digest[FWUPDATE_DIGEST_LEN];  // of the partition's first size bytes
};
static_assert(sizeof(fwupdate_checksum_get_rsp_s) == 65);

struct __attribute__((packed)) fwupdate_image_verify_req_s {
    uint32_t partition;
    uint32_t rsvd;
    uint64_t size;
    uint32_t digest_type;  // FWUPDATE_DIGEST_SHA512
    uint16_t digest_len;   // FWUPDATE_DIGEST_LEN
    uint8_t digest[FWUPDATE_DIGEST_LEN];
    uint8_t rsvd2[2];
};
static_assert(sizeof(fwupdate_image_verify_req_s) == 88);

// XCVR_WRITE: this head, the chunk, FWUPDATE_WRITE_TAIL zero bytes.
struct __attribute__((packed)) fwupdate_xcvr_write_head_s {
    uint32_t partition;  // FLASH_PARTITION_XCVR_EEPROM
    uint8_t port;
    uint8_t rsvd[3];
    uint64_t size;    // of the whole image
    uint64_t offset;  // of this chunk
    uint64_t len;
    uint8_t last;
    uint8_t kind;  // FWUPDATE_WRITE_KIND
};
static_assert(sizeof(fwupdate_xcvr_write_head_s) == 34);

constexpr uint8_t FWUPDATE_XCVR_ACCEPTED = 0;
constexpr uint8_t FWUPDATE_XCVR_BUSY = 8;

struct fwupdate_xcvr_write_rsp_s {
    uint8_t state;  // FWUPDATE_XCVR_*, else the module's error code
    uint8_t rsvd[7];
    uint64_t held;  // image bytes the module holds: the next chunk's offset
};
static_assert(sizeof(fwupdate_xcvr_write_rsp_s) == 16);

// --- the firmware engine's messages ---
//
// Every message the firmware engine's client sends on the flash service, with
// the words of its failure texts:
//
//   "ERROR - Failed to <verb>, err : <card errno>"
//   "ERROR - Failed to send <name>, err : <system error text>"
//   "ERROR - <name> IPC response size <received> doesn't match expected size <rsp_min>"
//
// A verb ending in "for " takes the partition name after it. The client reads
// each reply's status itself: none is declared. The reply record is the most
// the client accepts (a longer reply fails), rsp_min the fewest bytes that
// pass; a write's and a verification's request record is the head of a
// request whose chunk or key follows it.
template <class Req, class Rsp>
constexpr card_msg_def_s<Req, Rsp> fwupdate_msg_declare(uint32_t opcode, const char* name, const char* verb,
                                                        uint32_t rsp_min = UINT32_MAX) {
    return card_msg_declare<Req, Rsp>(JVX_EP_FLASH, opcode, name, verb,
                                      {.status_offset = CARD_MSG_NO_STATUS, .rsp_min = rsp_min});
}

inline constexpr auto k_fwupdate_firmware_select_msg =
    fwupdate_msg_declare<fwupdate_word_s, fwupdate_word_s>(0x10001, "FIRMWARE_SELECT", "set firmware selection");
inline constexpr auto k_fwupdate_flash_erase_msg =
    fwupdate_msg_declare<fwupdate_partition_size_s, fwupdate_state_rsp_s>(0x10002, "FLASH_ERASE", "erase flash");
inline constexpr auto k_fwupdate_flash_write_msg =
    fwupdate_msg_declare<fwupdate_flash_write_head_s, fwupdate_flash_write_rsp_s>(0x10003, "FLASH_WRITE", "write flash");
// The card's reply is not checked for length (a reply of 0 bytes passes).
inline constexpr auto k_fwupdate_boot_ops_set_msg =
    fwupdate_msg_declare<fwupdate_word_s, fwupdate_state_rsp_s>(0x10004, "BOOT_OPS_SET", "set startup image", 0);
inline constexpr auto k_fwupdate_checksum_get_msg = fwupdate_msg_declare<fwupdate_partition_size_s, fwupdate_checksum_get_rsp_s>(
    0x10005, "CHECKSUM_GET", "get checksum", 1);
inline constexpr auto k_fwupdate_meta_data_get_msg =
    fwupdate_msg_declare<fwupdate_meta_data_get_req_s, fwupdate_meta_data_get_rsp_s>(0x10006, "META_DATA_GET",
                                                                                    "get partition metadata for ");
// The request is the partition number.
inline constexpr auto k_fwupdate_startup_image_verify_msg =
    fwupdate_msg_declare<fwupdate_word_s, fwupdate_startup_image_verify_rsp_s>(0x10007, "STARTUP_IMAGE_VERIFY",
                                                                              "verify startup image");
inline constexpr auto k_fwupdate_card_info_get_msg =
    fwupdate_msg_declare<fwupdate_card_info_get_req_s, fwupdate_card_info_get_rsp_s>(FWUPDATE_CARD_INFO_GET_OPCODE,
                                                                                    "CARD_INFO_GET", "get card info");
inline constexpr auto k_fwupdate_partition_count_msg = fwupdate_msg_declare<flash_partition_req_s, fwupdate_partition_count_rsp_s>(
    FLASH_PARTITION_OPCODE, "PARTITION_INFO_GET", "get partition count", 1);
inline constexpr auto k_fwupdate_partition_info_msg = fwupdate_msg_declare<flash_partition_req_s, flash_partition_info_rsp_s>(
    FLASH_PARTITION_OPCODE, "PARTITION_INFO_GET", "get partition info", 1);
inline constexpr auto k_fwupdate_flash_sector_erase_msg =
    fwupdate_msg_declare<fwupdate_flash_sector_erase_req_s, fwupdate_state_rsp_s>(0x1000a, "FLASH_SECTOR_ERASE",
                                                                                 "erase flash sector");
inline constexpr auto k_fwupdate_secure_boot_update_msg =
    fwupdate_msg_declare<fwupdate_secure_boot_update_s, fwupdate_secure_boot_update_s>(0x1000b, "SECURE_BOOT_UPDATE",
                                                                                      "set secure boot");
// The request is the secure image type.
inline constexpr auto k_fwupdate_secure_image_info_get_msg =
    fwupdate_msg_declare<fwupdate_word_s, fwupdate_secure_image_info_get_rsp_s>(0x1000c, "SECURE_IMAGE_INFO_GET",
                                                                               "get secure image info");
inline constexpr auto k_fwupdate_secure_image_info_update_msg =
    fwupdate_msg_declare<fwupdate_secure_image_info_update_req_s, fwupdate_word_s>(0x1000d, "SECURE_IMAGE_INFO_UPDATE",
                                                                                  "set secure image info");
// The same two as the commands send them themselves, each reply's status
// word at 0 (0 and 11 succeed); each command words them its own way.
inline constexpr auto k_secure_image_info_get_msg =
    card_msg_declare<fwupdate_word_s, fwupdate_secure_image_info_get_rsp_s>(JVX_EP_FLASH, 0x1000c,
                                                                            "SECURE_IMAGE_INFO_GET",
                                                                            "get secure image info");
inline constexpr auto k_secure_image_info_update_msg =
    card_msg_declare<fwupdate_secure_image_info_update_req_s, fwupdate_word_s>(JVX_EP_FLASH, 0x1000d,
                                                                               "SECURE_IMAGE_INFO_UPDATE",
                                                                               "set secure image info");
// secure_image_update_opcode_e: the image boots its alternate partition next.
constexpr uint32_t FWUPDATE_SECURE_IMAGE_BOOT_ALTERNATE = 1;
inline constexpr auto k_fwupdate_signed_meta_data_get_msg =
    fwupdate_msg_declare<fwupdate_signed_meta_data_get_req_s, fwupdate_signed_meta_data_get_rsp_s>(
        0x1000e, "SIGNED_META_DATA_GET", "get partition signed metadate for ");
// The same message as the image signature check words it.
inline constexpr auto k_fwupdate_signature_meta_data_get_msg =
    k_fwupdate_signed_meta_data_get_msg.worded("SIGNED_META_DATA_GET", "verify image signature for ");
inline constexpr auto k_fwupdate_image_verify_msg =
    fwupdate_msg_declare<fwupdate_image_verify_req_s, fwupdate_state_rsp_s>(0x1000f, "IMAGE_VERIFY", "verify checksum");
inline constexpr auto k_fwupdate_crypto_op_msg =
    fwupdate_msg_declare<fwupdate_crypto_op_req_s, fwupdate_crypto_op_rsp_s>(0x10010, "CRYPTO_OP", "get image signature for ");
inline constexpr auto k_fwupdate_version_info_get_msg =
    fwupdate_msg_declare<fwupdate_version_info_get_req_s, fwupdate_version_info_get_rsp_s>(0x10015, "VERSION_INFO_GET",
                                                                                          "get version info");
inline constexpr auto k_fwupdate_flash_erase_hash_msg =
    fwupdate_msg_declare<fwupdate_flash_erase_hash_req_s, fwupdate_state_rsp_s>(0x10016, "FLASH_ERASE", "erase flash");
inline constexpr auto k_fwupdate_image_checksum_verify_msg =
    fwupdate_msg_declare<fwupdate_image_checksum_verify_req_s, fwupdate_image_checksum_verify_rsp_s>(
        0x10017, "IMAGE_CHEKSUM_VERIFY", "verify checksum image");
inline constexpr auto k_fwupdate_abort_operation_msg = fwupdate_msg_declare<fwupdate_operation_req_s, fwupdate_word_s>(
    0x1001a, "FWUPDATE_ABORT_OPERATION", "abort fwupdate operation");
inline constexpr auto k_fwupdate_start_operation_msg = fwupdate_msg_declare<fwupdate_operation_req_s, fwupdate_word_s>(
    0x1001b, "FWUPDATE_START_OPERATION", "start fwupdate operation");
inline constexpr auto k_fwupdate_xcvr_write_msg =
    fwupdate_msg_declare<fwupdate_xcvr_write_head_s, fwupdate_xcvr_write_rsp_s>(0x1001c, "XCVR_WRITE", "write xcvr eeprom");
inline constexpr auto k_fwupdate_xcvr_version_get_msg =
    fwupdate_msg_declare<xcvr_version_get_req_s, xcvr_version_get_rsp_s>(XCVR_VERSION_GET_OPCODE, "XCVR_VERSION_GET",
                                                                         "get XCVR version");
