#include "commands/card/show_multiplane.h"

#include "app/card_ipc.h"
#include "app/card_report.h"
#include "app/card_select.h"
#include "app/card_workers.h"
#include "app/output.h"
#include "commands/card/card_cmd_msg.h"

using Cobalt::detail::Command;

namespace {

constexpr card_ipc_msg_s k_multiplane_bmp_get_msg{JVX_EP_PIPELINE, MULTIPLANE_BMP_GET_OPCODE, "MULTIPLANE_BMP_GET",
                                                  "show Multiplane Bmp"};

}  // namespace

void ShowMultiplaneStatusCommand::RegisterFlags() {
    Command::AddPersistentFlag(this, &card, "card",
                               {.shorthand = "c", .usage = "Specify NIC UUIDs as comma separated list"});
    Command::AddPersistentFlag(this, &bdf, "bdf",
                               {.shorthand = "b", .usage = "Specify NIC PCIe BDFs as comma separated list"});
    Command::AddFlag(this, &json, "json", {.shorthand = "j", .usage = "Display output in JSON format"});
}

std::string multiplane_plane_status_str(uint16_t bmp) {
    std::string text(8, '0');
    for (int plane = 0; plane < 8; plane++) {
        if (bmp & (1u << plane)) text[7 - plane] = '1';
    }
    return text;
}

void multiplane_status_get_cb(multiplane_status_ctxt_s& ctxt) {
    multiplane_bmp_get_rsp_s rsp{};  // the request's one byte, 0, is its head
    ctxt.error = card_ipc_request(ctxt.card, k_multiplane_bmp_get_msg, &rsp, sizeof(multiplane_bmp_get_req_s));
    ctxt.status = ctxt.error.empty() ? 0 : -1;
    ctxt.bmp = rsp.bmp;
}

int ShowMultiplaneStatusCommand::Run(const std::vector<std::string>& args) {
    // A detected card that cannot be read fails the command here too: a
    // listing without it must not read as every card's status.
    if (card_select_from_flags(this) != 0) return -1;
    auto ctxts = card_workers_run<multiplane_status_ctxt_s>(cards, {.cb = multiplane_status_get_cb, .timeout_s = 10});

    card_report_s rep = card_error_pass(ctxts, {.blank_first = true, .blank_after_errors = true});
    json_doc_s doc;
    table_s table{.frame = 80, .cols = {{"NIC", -40}, {"PCIe BDF", -15}, {"Plane Status", -15}, {"Epoch", -10}}};
    card_output_pass(ctxts, [&](const multiplane_status_ctxt_s& c) {
        const std::string planes = multiplane_plane_status_str(c.bmp);
        const std::string epoch = std::to_string(c.bmp >> 8);
        if (json) {
            json_obj_s* obj = json_nic_add(&doc);
            json_put(obj, "uuid", c.card.uuid);
            json_put(obj, "bdf", c.card.bdf);
            json_put(obj, "plane-status", planes);
            json_put(obj, "epoch", epoch);
        } else {
            table_row(table, {c.card.uuid, c.card.bdf, planes, epoch});
        }
    });
    json_doc_print(doc);
    return card_report_result(rep, &failed_cards);
}
