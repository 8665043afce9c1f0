// Wire records of the card's reset requests on the device service: the card
// resets itself, or reloads its CPLD, after the delay the host gives, which
// leaves the host time to take the card off the bus. Little-endian as the
// host lays them out; the card emulator answers from the same records.
#pragma once

#include <cstdint>

#include "cardmsg/card_msg.h"
#include "cardmsg/jvx_device_msg.h"

// On JVX_EP_DEVICE.
constexpr uint32_t CARD_RESET_OPCODE = 0x10008;
constexpr uint32_t CPLD_RELOAD_OPCODE = 0x1000e;

// CARD_RESET and CPLD_RELOAD: the request.
struct card_reset_req_s {
    uint32_t delay_s;  // seconds before the card resets
};
static_assert(sizeof(card_reset_req_s) == 4);

struct card_reset_rsp_s {
    uint32_t again;  // nonzero: the card wants a second reset cycle
};
static_assert(sizeof(card_reset_rsp_s) == 4);

struct cpld_reload_rsp_s {
    uint32_t status;  // sdk::sdk_ret_t
};
static_assert(sizeof(cpld_reload_rsp_s) == 4);

// Messages. CARD_RESET is taken as it comes (the card resets instead of
// answering in full, an empty reply included): only its errno and a failed
// exchange count.
inline constexpr auto k_card_reset_msg = card_msg_declare<card_reset_req_s, card_reset_rsp_s>(
    JVX_EP_DEVICE, CARD_RESET_OPCODE, "CARD_RESET", "reset card", {.status_offset = CARD_MSG_NO_STATUS, .rsp_min = 0});
inline constexpr auto k_cpld_reload_msg = card_msg_declare<card_reset_req_s, cpld_reload_rsp_s>(
    JVX_EP_DEVICE, CPLD_RELOAD_OPCODE, "CPLD_RELOAD", "reload CPLD");
