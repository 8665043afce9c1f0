/*
 * Shows each card's auto-clear setting as a table. A worker sends each card one request and keeps
 * the reply's valid and enabled flags. The row prints them as Enable, Disable or "-".
 */
#include "commands/pipeline/show_internal_auto_clear.h"

#include "app/runtime/card_flags.h"
#include "app/runtime/card_ipc.h"
#include "app/runtime/card_run.h"
#include "cardmsg/jvx_pipeline_msg.h"

void ShowPipelineInternalAutoClearCommand::RegisterFlags() { register_card_flags(this); }

void auto_clear_get_cb(auto_clear_get_ctxt_s& ctxt) {
    auto_clear_get_rsp_s rsp{};
    // The request carries no fields, since the getter takes an empty pipeline knob request.
    ctxt.error = card_ipc_request(ctxt.card, k_auto_clear_get_msg, pipeline_knob_get_req_s{}, &rsp);
    ctxt.status = ctxt.error.empty() ? 0 : -1;
    // rsp starts zeroed, so if the request leaves it untouched both flags read false and the row
    // shows "-".
    ctxt.valid = rsp.flags & AUTO_CLEAR_VALID;
    ctxt.enabled = rsp.flags & AUTO_CLEAR_ENABLED;
}

namespace {

void auto_clear_row(out_fields_s& out, const auto_clear_get_ctxt_s& c) {
    out_field(out, "NIC", "uuid", c.card.uuid);
    out_field(out, "PCIe BDF", "bdf", c.card.bdf);
    // A card that does not say its setting is valid has none to show.
    out_field(out, "Auto-Clear", "auto-clear", !c.valid ? "-" : c.enabled ? "Enable" : "Disable");
}

}  // namespace

int ShowPipelineInternalAutoClearCommand::Run(const std::vector<std::string>& args) {
    return card_view_run<auto_clear_get_ctxt_s>(
        this, {
                  .work = {.cb = auto_clear_get_cb, .timeout_s = 10},
                  .errors = {.blank_first = true, .blank_after_errors = true},
                  .table = {.frame = 75, .cols = {{"NIC", -40}, {"PCIe BDF", -15}, {"Auto-Clear", -20}}},
                  .row = auto_clear_row,
                  .result_last_failed = true,
              });
}
