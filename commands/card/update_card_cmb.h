// tarvok update card cmb: switches each card's Controller Memory Buffer on or
// off; its workers, and the one that reads the CMB state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/jvx_card_svc.h"
#include "app/card_cmd.h"
#include "cli/cobalt.h"

class UpdateCardCMBCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    bool enable;
    bool disable;

    static constexpr Cobalt::CommandInfo info{.use = "cmb",
                                              .description = "Enable/disable Controller Memory Buffer on the NIC"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

struct card_cmb_update_ctxt_s {
    jvx_card_handle_s handle;
    jvx_card_cmb_upd_req_s request;  // the handle again and the enable byte (1 on, 0 off)
    jvx_card_cmb_upd_rsp_s response;
    int32_t status = 0;
    std::string error;  // card-prefixed, ends in a line feed
};

struct card_cmb_get_ctxt_s {
    jvx_card_handle_s handle;
    int32_t status = 0;
    std::string error;
    uint8_t enabled = 0;  // the CMB state the card reported
};

void handle_card_cmb_update_cb(card_cmb_update_ctxt_s& ctxt);
void handle_card_cmb_get_cb(card_cmb_get_ctxt_s& ctxt);
