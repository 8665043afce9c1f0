// Wire records of the card's port service (endpoint 17) that the API sends,
// little-endian as the host lays them out. The card emulator answers from the
// same records.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t JVX_EP_PORT = 17;  // port service

constexpr uint32_t PORT_UUID_GET_OPCODE = 0x10012;
constexpr uint32_t PORT_XCVR_RESET_OPCODE = 0x1002b;
constexpr uint32_t PORT_XCVR_LOOPBACK_MODE_UPDATE_OPCODE = 0x1002c;

// The port UUID reply has room for this many ports; a card may claim more.
constexpr size_t PORT_UUID_GET_MAX_PORTS = 11;

// Transceiver loopback codes of PORT_XCVR_LOOPBACK_MODE_UPDATE.
constexpr uint8_t PORT_XCVR_LOOPBACK_NONE = 0;
constexpr uint8_t PORT_XCVR_LOOPBACK_HOST_INPUT = 4;
constexpr uint8_t PORT_XCVR_LOOPBACK_HOST_OUTPUT = 5;
constexpr uint8_t PORT_XCVR_LOOPBACK_MEDIA_INPUT = 6;
constexpr uint8_t PORT_XCVR_LOOPBACK_MEDIA_OUTPUT = 7;

// Replies that carry the status word alone.
struct port_status_rsp_s {
    uint32_t status;  // sdk::sdk_ret_t
};
static_assert(sizeof(port_status_rsp_s) == 4);

struct port_uuid_get_req_s {
    uint8_t rsvd;  // 0
};
static_assert(sizeof(port_uuid_get_req_s) == 1);

struct port_uuid_get_rsp_s {
    uint32_t status;  // sdk::sdk_ret_t
    uint32_t count;   // ports of the card, possibly more than the reply holds
    uint8_t uuids[PORT_UUID_GET_MAX_PORTS][16];
};
static_assert(sizeof(port_uuid_get_rsp_s) == 184);

struct port_xcvr_reset_req_s {
    uint8_t physical_port;
};
static_assert(sizeof(port_xcvr_reset_req_s) == 1);

struct port_xcvr_loopback_mode_update_req_s {
    uint8_t physical_port;
    uint8_t mode;  // PORT_XCVR_LOOPBACK_*
};
static_assert(sizeof(port_xcvr_loopback_mode_update_req_s) == 2);
