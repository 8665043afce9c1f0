// tarvok update port transceiver: the pluggable module in one front-panel
// cage (--physical-port, 1 or 2) of each selected card. The node itself sets
// the module's loopback mode; below it, reset resets the module and firmware
// writes a firmware image into it with a live progress table. The workers
// call the API (api/jvx_port.h), which talks to the card.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "api/jvx_port.h"
#include "app/runtime/card.h"
#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

class UpdatePortTransceiverCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    uint32_t physical_port;
    std::string loopback_mode;

    static constexpr Cobalt::CommandInfo info{.use = "transceiver",
                                              .description = "Update port transceiver commands"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class UpdatePortTransceiverResetCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    uint32_t physical_port;

    static constexpr Cobalt::CommandInfo info{.use = "reset", .description = "Reset port transceiver module"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class UpdatePortTransceiverFirmwareCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    uint32_t physical_port;
    std::string image;
    std::string log_file;

    static constexpr Cobalt::CommandInfo info{.use = "firmware",
                                              .description = "Update port transceiver firmware commands"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

struct port_xcvr_loopback_ctxt_s {
    card_s card;
    int32_t status = 0;
    std::string error;
    jvx_port_xcvr_loopback_mode_update_req_s req;
    jvx_port_xcvr_loopback_mode_update_rsp_s rsp;
};

struct port_xcvr_reset_ctxt_s {
    jvx_card_handle_s card;
    int32_t status = 0;
    std::string error;
    jvx_port_xcvr_reset_req_s req;
    jvx_port_xcvr_reset_rsp_s rsp;
};

void update_port_xcvr_loopback_mode_cb(port_xcvr_loopback_ctxt_s& ctxt);
void update_port_xcvr_reset_cb(port_xcvr_reset_ctxt_s& ctxt);

struct port_xcvr_fw_update_ctxt_s {
    jvx_card_handle_s card;
    int32_t status = 0;
    std::string error;
    jvx_port_xcvr_fw_upd_req_s req;
    std::shared_ptr<FILE> log_stream;  // the command's --log-file, shared by every card; may be null
    jvx_port_xcvr_fw_upd_rsp_s rsp;    // stage and progress, published by the API for the display
    // Set by the runner on a termination signal: a write not yet begun is not
    // begun, one under way goes on to the image's end (the module has no way
    // to drop half an image).
    std::atomic<bool> interrupted{false};
};

// "tarvok_xcvr_fw_update_<uuid>_port<n>.lock" in the operational directory:
// one firmware update per transceiver module, across processes.
std::string xcvr_fw_lock_file(const std::string& uuid, uint32_t physical_port);

void update_port_xcvr_firmware_cb(port_xcvr_fw_update_ctxt_s& ctxt);
