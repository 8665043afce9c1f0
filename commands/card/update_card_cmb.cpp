#include "commands/card/update_card_cmb.h"

void handle_card_cmb_update_cb(card_cmb_update_ctxt_s& ctxt) {
    if (jvx_card_cmb_update(&ctxt.request, &ctxt.response) != JVX_STATUS_OK) {
        ctxt.status = -1;
        ctxt.error = ctxt.response.error;  // already carries the card prefix
        return;
    }
    ctxt.status = 0;
}

void handle_card_cmb_get_cb(card_cmb_get_ctxt_s& ctxt) {
    ctxt.status = 0;
    jvx_card_cmb_get_req_s req{ctxt.handle};
    jvx_card_cmb_get_rsp_s rsp;
    if (jvx_card_cmb_get(&req, &rsp) != JVX_STATUS_OK) {
        ctxt.status = -1;
        ctxt.error = std::move(rsp.error);
        return;
    }
    ctxt.enabled = rsp.enabled;
}
