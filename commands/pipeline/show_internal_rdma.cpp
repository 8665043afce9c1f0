/*
 * Reads two per-card pipeline settings over card IPC and prints them per card: the RDMA data-copy
 * skip flags for send and receive, and the ACK time-out mode. Each Run hands card_view_run a
 * worker callback and a report lambda. The callback fills one context per card. The report gets
 * every context in card order after the workers finish, reports failed cards as errors and prints
 * the good ones. card_run_result then turns the report and failed_cards into the exit value.
 */
#include "commands/pipeline/show_internal_rdma.h"

#include <cstdio>

#include "app/runtime/card_flags.h"
#include "app/runtime/card_ipc.h"
#include "app/runtime/card_run.h"
#include "app/runtime/output.h"
#include "cardmsg/jvx_pipeline_msg.h"
#include "commands/pipeline/debug_update_internal_rdma.h"

using Cobalt::detail::Command;

void ShowPipelineInternalRDMACommand::RegisterFlags() {
    register_card_flags(this);
    Command::AddFlag(this, &skip_data_copy, "skip-data-copy",
                     {.shorthand = "s", .usage = "Show RDMA skip data copy field"});
    Command::AddFlag(this, &json, "json", {.shorthand = "j", .usage = "Show output in json format"});
}

// An empty error text means the request succeeded. Only then are tx and rx copied, so a failed
// card keeps their zero defaults.
void rdma_skip_data_copy_get_cb(rdma_skip_data_copy_get_ctxt_s& ctxt) {
    rdma_data_copy_skip_get_rsp_s rsp{};
    ctxt.error = card_ipc_request(ctxt.card, k_rdma_data_copy_skip_get_msg, pipeline_knob_get_req_s{}, &rsp);
    ctxt.status = ctxt.error.empty() ? 0 : -1;
    if (ctxt.status != 0) return;
    ctxt.tx = rsp.skip.tx;
    ctxt.rx = rsp.skip.rx;
}

namespace {

// Any non-zero byte counts as on, so 1 and 2 both give "enabled".
const char* enabled_text(uint8_t v) { return v ? "enabled" : "disabled"; }

}  // namespace

// Serves both text and JSON output: the same calls fill either form, and which one depends on how
// out was built in the report.
void rdma_skip_data_copy_row(out_fields_s& out, const rdma_skip_data_copy_get_ctxt_s& c) {
    out_textf(out, "\nNIC : %s (%s)\n", c.card.uuid.c_str(), c.card.bdf.c_str());
    out_field(out, nullptr, "id", c.card.uuid);
    out_section(out, {.key = "rdma"}, [&] {
        out_field(out, "Skip data copy tx", "skip_data_copy_tx", enabled_text(c.tx));
        out_field(out, "Skip data copy rx", "skip_data_copy_rx", enabled_text(c.rx));
    });
}

int ShowPipelineInternalRDMACommand::Run(const std::vector<std::string>& args) {
    // Without --skip-data-copy there is nothing to show, and the command fails with -1 before any
    // card is queried. stdout is flushed after "Help - " so that the prefix is already out before
    // Help runs.
    if (!skip_data_copy) {
        fputs("ERROR - No valid CLI options provided\n", stderr);
        fputs("Help - ", stdout);
        fflush(stdout);
        talkback->Help();
        return -1;
    }
    return card_view_run<rdma_skip_data_copy_get_ctxt_s>(
        this, {
                  .work = {.cb = rdma_skip_data_copy_get_cb, .timeout_s = 10},
                  .report = [this](const std::vector<std::shared_ptr<rdma_skip_data_copy_get_ctxt_s>>& ctxts) {
                      // The error pass runs first, so failed cards' texts come before any card's
                      // output. Its report also feeds the exit value.
                      const card_report_s rep = card_error_pass(ctxts, {});
                      json_writer_s doc(stdout);
                      doc.doc_begin();
                      card_output_pass(ctxts, [&](const rdma_skip_data_copy_get_ctxt_s& c) {
                          if (json) return doc.item([&](out_fields_s& out) { rdma_skip_data_copy_row(out, c); });
                          out_fields_s out{.fmt = "%s : %s\n"};
                          rdma_skip_data_copy_row(out, c);
                      });
                      doc.doc_end();
                      return card_run_result(rep, failed_cards, ctxts, true);
                  },
              });
}

void ShowPipelineInternalAckTimeoutModeCommand::RegisterFlags() {
    Command::AddFlag(this, &json, "json", {.shorthand = "j", .usage = "Output in JSON format"});
}

// --json is taken and changes nothing: the view has no JSON form.
int ShowPipelineInternalAckTimeoutModeCommand::Run(const std::vector<std::string>& args) {
    return card_view_run<ack_timeout_mode_ctxt_s>(
        this, {
                  .work = {.cb = ack_timeout_mode_get_cb, .timeout_s = 10},
                  .report = [this](const std::vector<std::shared_ptr<ack_timeout_mode_ctxt_s>>& ctxts) {
                      card_report_s rep;
                      // Errors and settings go out in a single pass in card order, rather than an
                      // error pass followed by an output pass as above.
                      for (const auto& c : ctxts) {
                          if (c->status != 0) {
                              card_report_error(&rep, c->error, {});
                              continue;
                          }
                          printf("\nNIC : %s (%s)\nACK timeout mode : %s\n", c->card.uuid.c_str(), c->card.bdf.c_str(),
                                 ack_timeout_mode_text(c->mode));
                      }
                      fputs("\n", stdout);
                      return card_run_result(rep, failed_cards, ctxts, true);
                  },
              });
}
