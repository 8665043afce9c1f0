// Wire records of the card's environment messages on the device service:
// power, temperature, voltage and frequency readings, the power and
// temperature thresholds, and the health monitor that watches them.
// Little-endian as the host lays them out; the card emulator answers from the
// same records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cardmsg/card_msg.h"
#include "cardmsg/jvx_device_msg.h"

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
