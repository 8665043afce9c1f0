// The port information record: what the card's port service says of each
// port (configuration, state, MAC, transceiver) in one PORT_INFO_GET reply,
// with the transceiver firmware versions, fetched per card by
// port_info_get_cb; and the texts of the record's value codes. show port,
// show port transceiver and update port read it; show port fsm names its
// states with port_link_fsm_state_to_str.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/runtime/port_cmd.h"
#include "cardmsg/jvx_port_msg.h"

// One answered port.
struct port_info_s {
    uint32_t status = 0;   // the reply's: 0, or 11 (no data for the port)
    uint32_t ifindex = 0;  // the one asked for
    port_info_get_rsp_s body{};  // the reply, with status 0; zero otherwise
    std::string fw_active;       // transceiver firmware versions, when versions_valid
    std::string fw_inactive;
    bool versions_valid = false;
};

struct port_info_get_ctxt_s : port_cmd_ctxt_s {
    uint8_t xcvr_detail = 0;              // bit 0: ask for the transceiver details
    std::vector<port_info_s> port_infos;  // per port answered with 0 or 11, in ifindexes order
};

// PORT_INFO_GET per port, then XCVR_VERSION_GET per port that answered with
// status 0; a version that cannot be read fails neither the port nor the card.
void port_info_get_cb(port_info_get_ctxt_s& ctxt);

// Texts of the record's codes.
const char* port_speed_to_str(uint32_t code);
const char* port_fec_to_str(uint32_t code);
const char* port_pause_to_str(uint32_t code);
const char* port_state_to_str(uint32_t code);  // admin and operational
const char* port_type_to_str(uint32_t code);
const char* port_cable_to_str(uint32_t code);
const char* port_loopback_to_str(uint32_t code);
const char* port_down_reason_to_str(uint32_t code);
const char* xcvr_kind_to_str(uint32_t code);
const char* xcvr_state_to_str(uint32_t code);
const char* port_enabled_to_str(uint32_t flag);  // "enabled" or "disabled"
// Transceiver product code; "UNKNOWN" for a code without a name.
const char* xcvr_type_to_str(uint8_t code);
// Link state-machine state; "UNKNOWN" for a code without a name.
const char* port_link_fsm_state_to_str(uint8_t code);

// The port's loopback: the record's loopback byte, or its short form in the
// configuration word when that byte is 0.
uint32_t port_info_loopback(const port_info_get_rsp_s& rec);
// The link-down reason: the low 8 bits of the record's field.
uint32_t port_info_down_reason(const port_info_get_rsp_s& rec);
// "aa:bb:cc:dd:ee:ff".
std::string port_mac_str(const uint8_t mac[6]);
