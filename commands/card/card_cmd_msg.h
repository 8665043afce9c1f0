// Wire records of the card messages that the card commands send themselves
// (not through the API): health monitor, multiplane status and configuration
// preference. Little-endian as the host lays them out; the card emulator
// answers from the same records. DEVICE_INFO is api/jvx_device_msg.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "api/jvx_device_msg.h"

constexpr uint32_t JVX_EP_CARD_CONFIG = 18;  // configuration preference (the LIF service)
constexpr uint32_t JVX_EP_PIPELINE = 24;     // pipeline service

// On JVX_EP_DEVICE.
constexpr uint32_t HEALTH_MONITOR_OPCODE = 0x10033;
// On JVX_EP_PIPELINE.
constexpr uint32_t MULTIPLANE_BMP_UPDATE_OPCODE = 0x10012;
constexpr uint32_t MULTIPLANE_BMP_GET_OPCODE = 0x10013;
// On JVX_EP_CARD_CONFIG.
constexpr uint32_t CARD_CONFIG_PREFERENCE_GET_OPCODE = 0x10006;
constexpr uint32_t CARD_CONFIG_PREFERENCE_UPDATE_OPCODE = 0x10007;

// HEALTH_MONITOR: one request byte says what to do.
constexpr uint8_t HEALTH_MONITOR_DISABLE = 0;
constexpr uint8_t HEALTH_MONITOR_ENABLE = 1;
constexpr uint8_t HEALTH_MONITOR_READ = 2;

struct health_monitor_req_s {
    uint8_t op;  // HEALTH_MONITOR_*
};
static_assert(sizeof(health_monitor_req_s) == 1);

struct health_monitor_rsp_s {
    uint32_t status;  // sdk::sdk_ret_t; only 0 counts for a read
    uint8_t enabled;  // non-zero: the card's health monitor is on
    uint8_t rsvd[3];
};
static_assert(sizeof(health_monitor_rsp_s) == 8);

// The multiplane status word: plane status bitmap in bits 0-7 (bit n for
// plane n), epoch in bits 8-15.
struct multiplane_bmp_get_req_s {
    uint8_t rsvd;  // 0
};
static_assert(sizeof(multiplane_bmp_get_req_s) == 1);

struct multiplane_bmp_get_rsp_s {
    uint32_t status;  // sdk::sdk_ret_t
    uint16_t bmp;
    uint16_t rsvd;
};
static_assert(sizeof(multiplane_bmp_get_rsp_s) == 8);
static_assert(offsetof(multiplane_bmp_get_rsp_s, bmp) == 4);

struct multiplane_bmp_update_req_s {
    uint16_t bmp;
};
static_assert(sizeof(multiplane_bmp_update_req_s) == 2);

// Configuration preference modes; any other code is shown as "none".
constexpr uint8_t CARD_CONFIG_PREFERENCE_WORKLOAD = 1;  // workload, host and driver driven
constexpr uint8_t CARD_CONFIG_PREFERENCE_PROVIDER = 2;  // provider driven

struct card_config_preference_get_req_s {
    uint8_t rsvd;  // 0
};
static_assert(sizeof(card_config_preference_get_req_s) == 1);

#pragma pack(push, 1)
struct card_config_preference_get_rsp_s {
    uint32_t status;  // sdk::sdk_ret_t
    uint8_t preference;
};
#pragma pack(pop)
static_assert(sizeof(card_config_preference_get_rsp_s) == 5);

struct card_config_preference_update_req_s {
    uint8_t preference;  // 1 or 2
};
static_assert(sizeof(card_config_preference_update_req_s) == 1);

// CARD_CONFIG_PREFERENCE_UPDATE replies with its status word alone (4 bytes).
struct card_config_preference_update_rsp_s {
    uint32_t status;
};
static_assert(sizeof(card_config_preference_update_rsp_s) == 4);
