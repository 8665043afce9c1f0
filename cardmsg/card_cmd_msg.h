// Wire records of the card messages that the card commands send themselves
// (not through the API): health monitor, environment readings and thresholds,
// multiplane status, configuration preference and the card logs. Little-endian as the host lays them out; the card emulator
// answers from the same records. DEVICE_INFO is cardmsg/jvx_device_msg.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cardmsg/jvx_card_svc_msg.h"
#include "cardmsg/card_msg.h"
#include "cardmsg/jvx_device_msg.h"

constexpr uint32_t JVX_EP_CARD_CONFIG = 18;  // configuration preference (the LIF service)
constexpr uint32_t JVX_EP_PIPELINE = 24;     // pipeline service

// On JVX_EP_DEVICE.
constexpr uint32_t POWER_METRICS_OPCODE = 0x10002;
constexpr uint32_t TEMPERATURE_METRICS_OPCODE = 0x10003;
constexpr uint32_t VOLTAGE_METRICS_OPCODE = 0x10006;
constexpr uint32_t FREQUENCY_GET_OPCODE = 0x10007;
constexpr uint32_t TEMPERATURE_THRESHOLD_GET_OPCODE = 0x10011;
constexpr uint32_t POWER_THRESHOLD_GET_OPCODE = 0x10012;
constexpr uint32_t POWER_THRESHOLD_UPDATE_OPCODE = 0x10013;
constexpr uint32_t TEMPERATURE_THRESHOLD_UPDATE_OPCODE = 0x10014;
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

// The environment gets: a request of one zero byte, a reply that begins with
// the status word. Power in milliwatts, temperatures in thousandths of a
// degree C (the memory temperature as the sensor gives it), thresholds in
// degrees C, voltages in millivolts, frequencies in MHz.
struct env_get_req_s {
    uint8_t rsvd;  // 0
};
static_assert(sizeof(env_get_req_s) == 1);

struct power_metrics_rsp_s {
    uint32_t status;  // sdk::sdk_ret_t
    uint32_t rsvd;
    uint64_t pin;    // total power drawn
    uint64_t pout1;  // core
    uint64_t pout2;  // ARM
};
static_assert(sizeof(power_metrics_rsp_s) == 32);
static_assert(offsetof(power_metrics_rsp_s, pin) == 8);

struct power_threshold_get_rsp_s {
    uint32_t status;
    uint32_t rsvd;
    uint64_t input_power;  // 0: none set
    uint64_t rsvd2;
    uint8_t out_of_range;  // non-zero: the input power is out of range
    uint8_t rsvd3[7];
};
static_assert(sizeof(power_threshold_get_rsp_s) == 32);
static_assert(offsetof(power_threshold_get_rsp_s, out_of_range) == 24);

struct temperature_metrics_rsp_s {
    uint32_t status;
    uint32_t rsvd;
    uint64_t local_board;
    uint64_t die;
    uint64_t memory;  // not scaled
    uint64_t vrm;
    uint8_t rsvd2[80];
};
static_assert(sizeof(temperature_metrics_rsp_s) == 120);
static_assert(offsetof(temperature_metrics_rsp_s, vrm) == 32);

// Bits of temperature_threshold_get_rsp_s::crossed.
constexpr uint8_t TEMPERATURE_CROSSED_DIE = 0x01;
constexpr uint8_t TEMPERATURE_CROSSED_VRM = 0x02;

struct temperature_threshold_get_rsp_s {
    uint32_t status;
    uint32_t local_board_critical;
    uint32_t die_critical;
    uint8_t local_board_crossed;  // non-zero: crossed
    uint8_t crossed;              // TEMPERATURE_CROSSED_*
    uint8_t rsvd[2];
    uint32_t vrm_critical;
    uint8_t rsvd2[40];
};
static_assert(sizeof(temperature_threshold_get_rsp_s) == 60);
static_assert(offsetof(temperature_threshold_get_rsp_s, local_board_crossed) == 12);
static_assert(offsetof(temperature_threshold_get_rsp_s, vrm_critical) == 16);

struct voltage_metrics_rsp_s {
    uint32_t status;
    int32_t input;
    int32_t core;
    int32_t arm;
    int32_t ddr;
};
static_assert(sizeof(voltage_metrics_rsp_s) == 20);

struct frequency_get_rsp_s {
    uint32_t status;
    uint32_t core;
    uint32_t cpu;
    uint32_t p4_stage;
};
static_assert(sizeof(frequency_get_rsp_s) == 16);

// POWER_THRESHOLD update: the value the get returns; replies with its status
// word alone (4 bytes).
struct power_threshold_update_req_s {
    uint64_t input_power;  // milliwatts
};
static_assert(sizeof(power_threshold_update_req_s) == 8);

// TEMPERATURE_THRESHOLD_UPDATE: 0 leaves a threshold as it is; replies with
// its status word alone (4 bytes).
struct temperature_threshold_update_req_s {
    uint32_t local_board_critical;
    uint32_t die_critical;
    uint32_t vrm_critical;
};
static_assert(sizeof(temperature_threshold_update_req_s) == 12);

// The status word alone.
struct env_status_rsp_s {
    uint32_t status;
};
static_assert(sizeof(env_status_rsp_s) == 4);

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

// The card logs, on JVX_EP_COREDUMP (endpoint 4 also serves the logs). Every
// reply has room for 1016 bytes; a reply's byte count is the card's word and
// is held to what arrived.
constexpr uint32_t CONSOLE_LOG_GET_OPCODE = 0x20002;
constexpr uint32_t FAULT_LOG_GET_OPCODE = 0x10008;
constexpr uint32_t SUC_LOG_GET_OPCODE = 0x1000a;
constexpr size_t CARD_LOG_RSP_SIZE = 1016;
constexpr size_t CARD_LOG_DATA_MAX = 1000;
constexpr size_t FAULT_LOG_DATA_MAX = 1004;

// Console log types (bits 1-2 of the request's flags) and fault log types.
constexpr uint8_t CONSOLE_LOG_PERSISTENT = 1;
constexpr uint8_t CONSOLE_LOG_NON_PERSISTENT = 2;
constexpr uint8_t FAULT_LOG_SECURE_MONITOR = 1;
constexpr uint8_t FAULT_LOG_BOOT_FAULT = 2;

constexpr uint8_t CONSOLE_LOG_FLAG_FIRST = 0x01;  // the first request of a collection
constexpr uint8_t CARD_LOG_FLAG_MORE = 0x01;      // reply: more log data follows

struct console_log_req_s {
    uint8_t flags;      // CONSOLE_LOG_FLAG_FIRST | type << 1
    uint8_t cont_byte;  // 0 first, then the previous reply's
    uint16_t rsvd;
    uint32_t cont_word;  // 0 first, then the previous reply's
};
static_assert(sizeof(console_log_req_s) == 8);

// The console and SUC log replies (the SUC reply's bytes 9 to 15 mean nothing).
struct console_log_rsp_s {
    uint32_t status;  // 0 = success
    uint32_t len;     // log bytes in data
    uint8_t flags;    // CARD_LOG_FLAG_MORE
    uint8_t cont_byte;
    uint16_t rsvd;
    uint32_t cont_word;
    uint8_t data[CARD_LOG_DATA_MAX];
};
static_assert(sizeof(console_log_rsp_s) == CARD_LOG_RSP_SIZE);
static_assert(offsetof(console_log_rsp_s, flags) == 8);
static_assert(offsetof(console_log_rsp_s, cont_word) == 12);
static_assert(offsetof(console_log_rsp_s, data) == 16);

// The SUC log request: eight zero bytes, every time.
struct suc_log_req_s {
    uint8_t rsvd[8];
};
static_assert(sizeof(suc_log_req_s) == 8);

struct fault_log_req_s {
    uint8_t type;  // FAULT_LOG_*
    uint8_t rsvd[3];
    uint32_t cont_word;  // 0 first, then the previous reply's
};
static_assert(sizeof(fault_log_req_s) == 8);

// Status 0: a chunk with more to follow (it may be empty); 11: the last one.
struct fault_log_rsp_s {
    uint32_t status;
    uint32_t cont_word;
    uint32_t len;
    uint8_t data[FAULT_LOG_DATA_MAX];
};
static_assert(sizeof(fault_log_rsp_s) == CARD_LOG_RSP_SIZE);
static_assert(offsetof(fault_log_rsp_s, data) == 12);

// CPLD_REGISTER_GET, on JVX_EP_COREDUMP: the CPLD's register bytes from an
// offset on, a chunk at a time. A reply is 8 to 1016 bytes long.
constexpr uint32_t CPLD_REGISTER_GET_OPCODE = 0x1000b;
constexpr size_t CPLD_REGISTER_DATA_MAX = 1009;
constexpr size_t CPLD_REGISTER_RSP_MIN = 8;
constexpr uint8_t CPLD_REGISTER_FLAG_MORE = 0x01;

struct cpld_register_get_req_s {
    uint16_t offset;  // first register of the chunk
};
static_assert(sizeof(cpld_register_get_req_s) == 2);

#pragma pack(push, 1)
struct cpld_register_get_rsp_s {
    uint32_t status;  // sdk::sdk_ret_t; 0 and 11 are success
    uint16_t count;   // register bytes in data
    uint8_t flags;    // CPLD_REGISTER_FLAG_MORE
    uint8_t data[CPLD_REGISTER_DATA_MAX];
};
#pragma pack(pop)
static_assert(sizeof(cpld_register_get_rsp_s) == 1016);
static_assert(offsetof(cpld_register_get_rsp_s, data) == 7);

// Messages.
inline constexpr auto k_health_monitor_msg = card_msg_declare<health_monitor_req_s, health_monitor_rsp_s>(
    JVX_EP_DEVICE, HEALTH_MONITOR_OPCODE, "HEALTH_MONITOR", "update health monitor");
// The environment gets print their status word signed, all but FREQUENCY_GET.
inline constexpr auto k_power_metrics_msg = card_msg_declare<env_get_req_s, power_metrics_rsp_s>(
    JVX_EP_DEVICE, POWER_METRICS_OPCODE, "POWER_METRICS", "get power metrics", {.flags = CARD_MSG_STATUS_SIGNED});
inline constexpr auto k_power_threshold_get_msg = card_msg_declare<env_get_req_s, power_threshold_get_rsp_s>(
    JVX_EP_DEVICE, POWER_THRESHOLD_GET_OPCODE, "POWER_THRESHOLD", "get power threshold",
    {.flags = CARD_MSG_STATUS_SIGNED});
inline constexpr auto k_temperature_metrics_msg = card_msg_declare<env_get_req_s, temperature_metrics_rsp_s>(
    JVX_EP_DEVICE, TEMPERATURE_METRICS_OPCODE, "TEMPERATURE_METRICS", "get temperature metrics",
    {.flags = CARD_MSG_STATUS_SIGNED});
inline constexpr auto k_temperature_threshold_get_msg =
    card_msg_declare<env_get_req_s, temperature_threshold_get_rsp_s>(
        JVX_EP_DEVICE, TEMPERATURE_THRESHOLD_GET_OPCODE, "TEMPERATURE_THRESHOLD", "get temperature threshold",
        {.flags = CARD_MSG_STATUS_SIGNED});
inline constexpr auto k_voltage_metrics_msg = card_msg_declare<env_get_req_s, voltage_metrics_rsp_s>(
    JVX_EP_DEVICE, VOLTAGE_METRICS_OPCODE, "VOLTAGE_METRICS", "get voltage metrics", {.flags = CARD_MSG_STATUS_SIGNED});
inline constexpr auto k_frequency_get_msg = card_msg_declare<env_get_req_s, frequency_get_rsp_s>(
    JVX_EP_DEVICE, FREQUENCY_GET_OPCODE, "FREQUENCY_GET", "get frequency");
inline constexpr auto k_power_threshold_update_msg = card_msg_declare<power_threshold_update_req_s, env_status_rsp_s>(
    JVX_EP_DEVICE, POWER_THRESHOLD_UPDATE_OPCODE, "POWER_THRESHOLD", "update power threshold");
inline constexpr auto k_temperature_threshold_update_msg =
    card_msg_declare<temperature_threshold_update_req_s, env_status_rsp_s>(
        JVX_EP_DEVICE, TEMPERATURE_THRESHOLD_UPDATE_OPCODE, "TEMPERATURE_THRESHOLD_UPDATE",
        "update temperature threshold");
inline constexpr auto k_multiplane_bmp_get_msg = card_msg_declare<multiplane_bmp_get_req_s, multiplane_bmp_get_rsp_s>(
    JVX_EP_PIPELINE, MULTIPLANE_BMP_GET_OPCODE, "MULTIPLANE_BMP_GET", "show Multiplane Bmp");
inline constexpr auto k_multiplane_bmp_update_msg = card_msg_declare<multiplane_bmp_update_req_s, env_status_rsp_s>(
    JVX_EP_PIPELINE, MULTIPLANE_BMP_UPDATE_OPCODE, "MULTIPLANE_BMP_UPDATE", "update Multiplane bmp");
inline constexpr auto k_card_config_preference_get_msg =
    card_msg_declare<card_config_preference_get_req_s, card_config_preference_get_rsp_s>(
        JVX_EP_CARD_CONFIG, CARD_CONFIG_PREFERENCE_GET_OPCODE, "CARD_CONFIG_PREFERNCE_GET",
        "get card config preference");
inline constexpr auto k_card_config_preference_update_msg =
    card_msg_declare<card_config_preference_update_req_s, card_config_preference_update_rsp_s>(
        JVX_EP_CARD_CONFIG, CARD_CONFIG_PREFERENCE_UPDATE_OPCODE, "CARD_CONFIG_PREFERNCE_UPDATE",
        "update card config preference");
// The log collections word their failures themselves and read the status
// word of each reply (the fault log's 11 ends the collection). A reply is as
// long as its data: any reply that brings a byte will do.
inline constexpr auto k_console_log_get_msg = card_msg_declare<console_log_req_s, console_log_rsp_s>(
    JVX_EP_COREDUMP, CONSOLE_LOG_GET_OPCODE, "CONSOLE_LOG_GET", "get console logs", {.rsp_min = 1});
inline constexpr auto k_suc_log_get_msg = card_msg_declare<suc_log_req_s, console_log_rsp_s>(
    JVX_EP_COREDUMP, SUC_LOG_GET_OPCODE, "SUC_LOG_GET", "get SUC logs", {.rsp_min = 1});
inline constexpr auto k_fault_log_get_msg = card_msg_declare<fault_log_req_s, fault_log_rsp_s>(
    JVX_EP_COREDUMP, FAULT_LOG_GET_OPCODE, "FAULT_LOG_GET", "get fault logs", {.rsp_min = 1});
// A reply is as long as its data, CPLD_REGISTER_RSP_MIN bytes at least.
inline constexpr auto k_cpld_register_get_msg = card_msg_declare<cpld_register_get_req_s, cpld_register_get_rsp_s>(
    JVX_EP_COREDUMP, CPLD_REGISTER_GET_OPCODE, "CPLD_REGISTER_GET", "get NIC", {.rsp_min = CPLD_REGISTER_RSP_MIN});
