/*
 * Reads each card's RSQ ring size, which the card sends as a power-of-two exponent, and prints one
 * table row per card. Run hands card_view_run the worker, the error layout, the table columns,
 * rsq_ring_row as the row printer, and result_last_failed for the exit value.
 */
#include "commands/pipeline/show_internal_rsq_ring.h"

#include "app/runtime/card_flags.h"
#include "app/runtime/card_ipc.h"
#include "app/runtime/card_run.h"
#include "cardmsg/jvx_pipeline_msg.h"

void ShowPipelineInternalRSQRingCommand::RegisterFlags() { register_card_flags(this, {.arg_value_names = true}); }

void rsq_ring_get_cb(rsq_ring_get_ctxt_s& ctxt) {
    rsq_ring_get_rsp_s rsp{};
    ctxt.error = card_ipc_request(ctxt.card, k_rsq_ring_get_msg, pipeline_knob_get_req_s{}, &rsp);
    ctxt.status = ctxt.error.empty() ? 0 : -1;
    ctxt.log2_size = rsp.log2_size;
}

namespace {

// Worked values: a log2_size of 12 shows 4096, and 35 shows 1 << 3 = 8.
void rsq_ring_row(out_fields_s& out, const rsq_ring_get_ctxt_s& c) {
    out_field(out, "NIC", "uuid", c.card.uuid);
    out_field(out, "PCIe BDF", "bdf", c.card.bdf);
    // The shift is taken modulo the word's width: a card's out-of-range value
    // never shifts past it.
    out_field(out, "RSQ-Ring-Size", "rsq-ring-size", std::to_string(uint32_t{1} << (c.log2_size % 32)));
}

}  // namespace

int ShowPipelineInternalRSQRingCommand::Run(const std::vector<std::string>& args) {
    return card_view_run<rsq_ring_get_ctxt_s>(
        this, {
                  .work = {.cb = rsq_ring_get_cb, .timeout_s = 10},
                  .errors = {.blank_first = true, .blank_after_errors = true},
                  .table = {.frame = 75, .cols = {{"NIC", -40}, {"PCIe BDF", -15}, {"RSQ-Ring-Size", -20}}},
                  .row = rsq_ring_row,
                  .result_last_failed = true,
              });
}
