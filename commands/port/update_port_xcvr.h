// tarvok update port transceiver: the pluggable module in one front-panel
// cage (--physical-port, 1 or 2) of each selected card. The node itself sets
// the module's loopback mode; below it, reset resets the module and firmware
// writes a firmware image into it with a live progress table. The workers
// call the API (api/jvx_port.h), which talks to the card.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api/jvx_port.h"
#include "app/card.h"
#include "cli/cobalt.h"

class UpdatePortTransceiverCommand {
public:
    Cobalt::Talkback talkback;
    uint32_t physical_port;
    std::string card;
    std::string bdf;
    std::vector<card_s> cards;
    std::string loopback_mode;

    static constexpr Cobalt::CommandInfo info{.use = "transceiver",
                                              .description = "Update port transceiver commands"};

    void RegisterFlags();
    void CreateChildren(std::shared_ptr<Cobalt::detail::Command> node);
    int Run(const std::vector<std::string>& args);
};

class UpdatePortTransceiverResetCommand {
public:
    Cobalt::Talkback talkback;
    uint32_t physical_port;
    std::string card;
    std::string bdf;
    std::vector<jvx_card_handle_s> handles;

    static constexpr Cobalt::CommandInfo info{.use = "reset", .description = "Reset port transceiver module"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class UpdatePortTransceiverFirmwareCommand {
public:
    Cobalt::Talkback talkback;
    FILE* log_stream;
    uint32_t physical_port;
    std::string image;
    std::string card;
    std::string bdf;
    std::string log_file;
    std::vector<jvx_card_handle_s> handles;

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
    FILE* log_stream = nullptr;       // the command's, shared by every card
    jvx_port_xcvr_fw_upd_rsp_s rsp;   // stage and progress, published by the API for the display
    std::mutex lock;                  // elapsed and finished, between the worker and the display
    std::string elapsed;              // "mm:ss.mmm" of the update call; empty until it returned
    bool finished = false;            // the worker is done with the card
};

// "tarvok_xcvr_fw_update_<uuid>_port<n>.lock" in the operational directory:
// one firmware update per transceiver module, across processes.
std::string xcvr_fw_lock_file(const std::string& uuid, uint32_t physical_port);

void update_port_xcvr_firmware_cb(port_xcvr_fw_update_ctxt_s& ctxt);
