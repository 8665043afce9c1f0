// Ports of a card and their pluggable transceivers: the port inventory, and
// the reset and loopback mode of the transceiver of one physical port.
// Each is one exchange with the card's port service.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/jvx_card_handle.h"
#include "api/jvx_status.h"

struct jvx_port_inventory_get_req_s {
    jvx_card_handle_s handle;
};
struct jvx_port_inventory_get_rsp_s {
    std::string error;
    std::vector<std::string> port_uuids;  // in the card's order
};

struct jvx_port_xcvr_reset_req_s {
    jvx_card_handle_s handle;
    uint32_t physical_port = 0;  // 0 to 255
};
struct jvx_port_xcvr_reset_rsp_s {
    std::string error;
};

struct jvx_port_xcvr_loopback_mode_update_req_s {
    jvx_card_handle_s handle;
    uint32_t physical_port = 0;  // 0 to 255
    // "host-input", "host-output", "media-input", "media-output"; any other
    // text, "none" included, turns loopback off.
    std::string loopback_mode;
};
struct jvx_port_xcvr_loopback_mode_update_rsp_s {
    std::string error;
};

// The card's port UUIDs, replacing rsp->port_uuids on success (a failure
// leaves the list as passed in).
jvx_status_e jvx_port_inventory_get(jvx_port_inventory_get_req_s* req, jvx_port_inventory_get_rsp_s* rsp);
// A physical port above 255 is refused with 11 before the card is contacted.
jvx_status_e jvx_port_xcvr_reset(jvx_port_xcvr_reset_req_s* req, jvx_port_xcvr_reset_rsp_s* rsp);
jvx_status_e jvx_port_xcvr_loopback_mode_update(jvx_port_xcvr_loopback_mode_update_req_s* req,
                                                jvx_port_xcvr_loopback_mode_update_rsp_s* rsp);
