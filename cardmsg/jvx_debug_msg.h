// Wire records of the card's debug messages: a command line run in the
// firmware's shell (on the core dump service's endpoint) and the trace level
// of a firmware module (on the port service's). Little-endian as the host
// lays them out; the card emulator answers from the same records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cardmsg/card_msg.h"
#include "cardmsg/jvx_card_svc_msg.h"
#include "cardmsg/jvx_port_msg.h"

// On JVX_EP_COREDUMP.
constexpr uint32_t CARD_SHELL_OPCODE = 0x10007;
// On JVX_EP_PORT.
constexpr uint32_t TRACE_LEVEL_UPDATE_OPCODE = 0x10007;

// CARD_SHELL: the host sends the command line with an end marker of its own
// choosing, then polls; the card answers each request with the next piece of
// the command's output and, once the command has finished, the marker among
// that output. A busy card takes no command: the host sends it again.
constexpr uint32_t CARD_SHELL_MODE_RUN = 0;   // run the command of this request
constexpr uint32_t CARD_SHELL_MODE_POLL = 1;  // the next output of the command running
constexpr size_t CARD_SHELL_CMD_MAX = 250;    // command bytes the card takes
constexpr size_t CARD_SHELL_MARKER_MAX = 249;  // end marker bytes the card takes
constexpr size_t CARD_SHELL_OUT_MAX = 488;    // output bytes one reply holds

struct card_shell_req_s {
    char cmd[256];     // NUL-padded; all zero in a poll
    char marker[256];  // NUL-padded; all zero in a poll
    uint32_t mode;     // CARD_SHELL_MODE_*
};
static_assert(sizeof(card_shell_req_s) == 516);
static_assert(offsetof(card_shell_req_s, mode) == 512);

struct card_shell_rsp_s {
    uint32_t status;  // 0 accepted; anything else fails
    uint32_t busy;    // non-zero: the shell took no command now
    uint32_t length;  // output bytes in out
    uint8_t out[CARD_SHELL_OUT_MAX];  // not terminated
};
static_assert(sizeof(card_shell_rsp_s) == 500);
static_assert(offsetof(card_shell_rsp_s, out) == 12);
constexpr uint32_t CARD_SHELL_RSP_HDR = offsetof(card_shell_rsp_s, out);

// TRACE_LEVEL_UPDATE: the trace level of one firmware module.
constexpr uint32_t TRACE_MODULE_LINKMGR = 1;
constexpr uint32_t TRACE_MODULE_NICMGR = 2;
constexpr uint32_t TRACE_MODULE_QOSMGR = 3;
constexpr uint32_t TRACE_LEVEL_NONE = 0;
constexpr uint32_t TRACE_LEVEL_VERBOSE = 5;  // none, error, warn, info, debug, verbose: 0 to 5

struct trace_level_update_req_s {
    uint32_t module;  // TRACE_MODULE_*
    uint32_t level;   // TRACE_LEVEL_NONE to TRACE_LEVEL_VERBOSE
};
static_assert(sizeof(trace_level_update_req_s) == 8);

struct trace_level_update_rsp_s {
    uint32_t status;  // sdk::sdk_ret_t
};
static_assert(sizeof(trace_level_update_rsp_s) == 4);

// A reply that ends inside its header fails; only 0 is a good status.
inline constexpr auto k_card_shell_msg = card_msg_declare<card_shell_req_s, card_shell_rsp_s>(
    JVX_EP_COREDUMP, CARD_SHELL_OPCODE, "CARD_SHELL", "execute shell command",
    {.flags = CARD_MSG_STATUS_ZERO_ONLY, .rsp_min = CARD_SHELL_RSP_HDR});
inline constexpr auto k_trace_level_update_msg = card_msg_declare<trace_level_update_req_s, trace_level_update_rsp_s>(
    JVX_EP_PORT, TRACE_LEVEL_UPDATE_OPCODE, "TRACE_LEVEL_UPDATE", "update trace level");
