// Wire records of the card's device-identity messages, little-endian as the
// host lays them out. The card emulator answers from the same records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cardmsg/card_msg.h"

constexpr uint32_t JVX_EP_PCIE = 11;    // PCIe service
constexpr uint32_t JVX_EP_DEVICE = 19;  // device service

constexpr uint32_t DEVICE_INFO_GET_OPCODE = 0x10001;  // on JVX_EP_DEVICE
constexpr uint32_t DEVICE_ROLE_GET_OPCODE = 0x10006;  // on JVX_EP_PCIE

// Chip family codes of device_info_s::asic_type; anything else is unknown.
constexpr uint8_t DEVICE_ASIC_MALTOR = 1;
constexpr uint8_t DEVICE_ASIC_BRISEN = 2;
constexpr uint8_t DEVICE_ASIC_DUNVEL = 3;
constexpr uint8_t DEVICE_ASIC_QUENRA = 4;
constexpr uint8_t DEVICE_ASIC_OSTREL = 5;

// Firmware partition codes of cur_fw_partition/next_fw_partition.
constexpr uint8_t DEVICE_FW_PARTITION_A = 1;
constexpr uint8_t DEVICE_FW_PARTITION_B = 2;
constexpr uint8_t DEVICE_FW_PARTITION_GOLD = 3;

// Text fields are NUL-terminated within their width when the card has room;
// read them with jvx_text_field, never as C strings.
struct device_info_s {
    uint8_t card_id[16];  // shown as UUID text
    uint8_t fru_mac[6];   // transmission order
    char product_name[65];
    char sku[33];
    char serial_num[15];
    char hw_revision[33];
    char mfg_date[33];  // seconds since 1970-01-01 UTC, C notation (decimal, 0x, leading 0)
    char vendor_name[33];
    uint8_t asic_type;
    char fw_version[33];
    uint8_t generation_id[16];  // shown as UUID text
    char reset_reason[61];
    uint8_t cur_fw_partition;
    uint8_t next_fw_partition;
    char p4_pipeline[17];
    char p4_program[17];
    uint8_t fw_image_side;  // SUC and CPLD images the version view lists: 1 side A, 2 side B, 0 both
};
static_assert(sizeof(device_info_s) == 382);

// DEVICE_INFO_GET: request 0 bytes.
struct device_info_get_rsp_s {
    uint32_t status;  // sdk::sdk_ret_t
    device_info_s info;
    uint8_t rsvd[2];
};
static_assert(sizeof(device_info_get_rsp_s) == 388);
static_assert(offsetof(device_info_get_rsp_s, info) + offsetof(device_info_s, fru_mac) == 20);
static_assert(offsetof(device_info_get_rsp_s, info) + offsetof(device_info_s, product_name) == 26);
static_assert(offsetof(device_info_get_rsp_s, info) + offsetof(device_info_s, serial_num) == 124);
static_assert(offsetof(device_info_get_rsp_s, info) + offsetof(device_info_s, mfg_date) == 172);
static_assert(offsetof(device_info_get_rsp_s, info) + offsetof(device_info_s, asic_type) == 238);
static_assert(offsetof(device_info_get_rsp_s, info) + offsetof(device_info_s, generation_id) == 272);
static_assert(offsetof(device_info_get_rsp_s, info) + offsetof(device_info_s, cur_fw_partition) == 349);
static_assert(offsetof(device_info_get_rsp_s, info) + offsetof(device_info_s, p4_program) == 368);
static_assert(offsetof(device_info_get_rsp_s, info) + offsetof(device_info_s, fw_image_side) == 385);

struct device_role_get_req_s {
    uint8_t rsvd;  // 0
};
static_assert(sizeof(device_role_get_req_s) == 1);

struct device_role_get_rsp_s {
    uint32_t status;  // sdk::sdk_ret_t
    uint32_t role;    // device_role_e
};
static_assert(sizeof(device_role_get_rsp_s) == 8);

// Messages.
inline constexpr auto k_device_info_get_msg =
    card_msg_declare<void, device_info_get_rsp_s>(JVX_EP_DEVICE, DEVICE_INFO_GET_OPCODE, "DEVICE_INFO", "get NIC");
inline constexpr auto k_device_role_get_msg = card_msg_declare<device_role_get_req_s, device_role_get_rsp_s>(
    JVX_EP_PCIE, DEVICE_ROLE_GET_OPCODE, "DEVICE_ROLE_GET", "get device role");
