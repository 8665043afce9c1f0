// Ports of a card and their pluggable transceivers: the port inventory, and
// the reset, loopback mode and firmware of the transceiver of one physical
// port. All but the firmware update are one exchange with the card's port
// service; the firmware goes through the firmware update engine.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "api/jvx_card_handle.h"
#include "api/jvx_common.h"
#include "api/jvx_status.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_progress.h"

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

struct jvx_port_xcvr_fw_upd_req_s {
    jvx_card_handle_s handle;
    std::string image;              // the transceiver firmware image file
    uint32_t physical_port = 0;     // 0 to 255
    FILE* log_stream = nullptr;     // also gets the engine's trace lines; the caller's
};
// The command's display reads stage, progress and done from another thread
// while the update writes them: stage is swapped in whole, done is set last,
// and error is complete once done is 1.
struct jvx_port_xcvr_fw_upd_rsp_s {
    std::string error;
    fw_stage_s stage;           // the engine's progress text, then "Done" or "Failed"
    fw_progress_t progress{0};  // percent of the stage, 100 after success
    std::atomic<uint8_t> done{0};
};

// The card's port UUIDs, replacing rsp->port_uuids on success (a failure
// leaves the list as passed in).
jvx_status_e jvx_port_inventory_get(jvx_port_inventory_get_req_s* req, jvx_port_inventory_get_rsp_s* rsp);
// The same read in two halves, for the inventories of several cards in flight
// at once. jvx_port_inventory_send opens a channel to the card (only one the
// card takes at once) and sends the request, under the calling thread's
// deadline; false, with nothing sent and ch closed, where the channel cannot
// hold a request in flight or the send failed: jvx_port_inventory_get is then
// the way. jvx_port_inventory_recv takes the reply, closes ch and answers as
// jvx_port_inventory_get does, texts included.
bool jvx_port_inventory_send(const jvx_port_inventory_get_req_s& req, jvx_card_channel_s* ch);
jvx_status_e jvx_port_inventory_recv(const jvx_port_inventory_get_req_s& req, jvx_card_channel_s* ch,
                                     jvx_port_inventory_get_rsp_s* rsp);
// A physical port above 255 is refused with 11 before the card is contacted.
jvx_status_e jvx_port_xcvr_reset(jvx_port_xcvr_reset_req_s* req, jvx_port_xcvr_reset_rsp_s* rsp);
jvx_status_e jvx_port_xcvr_loopback_mode_update(jvx_port_xcvr_loopback_mode_update_req_s* req,
                                                jvx_port_xcvr_loopback_mode_update_rsp_s* rsp);
// Writes the image into the transceiver and blocks until the engine is done.
// A port above 255, an invalid handle or an engine that cannot start leave
// done 0; else done is 1 at the end, and the engine's failure is mapped.
jvx_status_e jvx_port_xcvr_fw_update(jvx_port_xcvr_fw_upd_req_s* req, jvx_port_xcvr_fw_upd_rsp_s* rsp);
// The engine's progress callback; ctxt is the jvx_port_xcvr_fw_upd_rsp_s.
// -1 for a null ctxt, else 0.
int jvx_xcvr_fw_progress_cb(void* ctxt, const std::string& stage, uint8_t progress);
