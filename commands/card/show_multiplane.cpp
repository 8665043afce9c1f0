/*
 * Asks each card once for its multiplane status word. multiplane_status_row splits that word into
 * eight plane bits and an epoch taken from the high byte, and writes them as table columns or JSON
 * keys.
 */
#include "commands/card/show_multiplane.h"

#include "app/card_flags.h"
#include "app/card_ipc.h"
#include "app/card_run.h"
#include "cardmsg/card_cmd_msg.h"

void ShowMultiplaneStatusCommand::RegisterFlags() {
    register_card_flags(this, {.arg_value_names = true, .json = "Display output in JSON format"});
}

void multiplane_status_get_cb(multiplane_status_ctxt_s& ctxt) {
    multiplane_bmp_get_rsp_s rsp{};
    ctxt.error = card_ipc_request(ctxt.card, k_multiplane_bmp_get_msg, multiplane_bmp_get_req_s{}, &rsp);
    ctxt.status = ctxt.error.empty() ? 0 : -1;
    // rsp starts zeroed, so a failed request leaves bmp at 0.
    ctxt.bmp = rsp.bmp;
}

std::string multiplane_plane_status_str(uint16_t bmp) {
    // Plane 0 is the rightmost character, so bmp 0x0305 gives "00000101" and epoch 3.
    std::string text(8, '0');
    for (int plane = 0; plane < 8; plane++) {
        if (bmp & (1u << plane)) text[7 - plane] = '1';
    }
    return text;
}

void multiplane_status_row(out_fields_s& out, const multiplane_status_ctxt_s& c) {
    out_field(out, "NIC", "uuid", c.card.uuid);
    out_field(out, "PCIe BDF", "bdf", c.card.bdf);
    out_field(out, "Plane Status", "plane-status", multiplane_plane_status_str(c.bmp));
    out_field(out, "Epoch", "epoch", std::to_string(c.bmp >> 8));
}

int ShowMultiplaneStatusCommand::Run(const std::vector<std::string>& args) {
    return card_view_run<multiplane_status_ctxt_s>(this, {
        .work = {.cb = multiplane_status_get_cb, .timeout_s = 10},
        .errors = {.blank_first = true, .blank_after_errors = true},
        .table = {.frame = 80, .cols = {{"NIC", -40}, {"PCIe BDF", -15}, {"Plane Status", -15}, {"Epoch", -10}}},
        .row = multiplane_status_row,
    });
}
