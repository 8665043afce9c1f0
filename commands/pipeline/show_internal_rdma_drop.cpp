/*
 * Fetches each card's RDMA drop-test parameters and counters with one IPC request per card, then
 * prints one block per card. The worker stores the card's state in its context. The report walks
 * the contexts in card order and prints each card's heading. It then prints either the formatted
 * state or a failed status line, and hands the error text to the report.
 */
#include "commands/pipeline/show_internal_rdma_drop.h"

#include <cinttypes>
#include <cstdio>

#include "app/runtime/card_flags.h"
#include "app/runtime/card_ipc.h"
#include "app/runtime/card_run.h"

void ShowInternalRdmaDropCommand::RegisterFlags() { register_card_flags(this); }

void rdma_drop_get_cb(rdma_drop_get_ctxt_s& ctxt) {
    rdma_drop_get_rsp_s rsp{};
    ctxt.error = card_ipc_request(ctxt.card, k_rdma_drop_get_msg, pipeline_knob_get_req_s{}, &rsp);
    ctxt.status = ctxt.error.empty() ? 0 : -1;
    // The state is copied only on success. A failed card keeps its zero-initialised state, which
    // the report never prints.
    if (ctxt.status == 0) ctxt.state = rsp.state;
}

std::string rdma_drop_state_text(const rdma_drop_state_s& s) {
    const rdma_drop_params_s& p = s.params;
    // Any drop_type other than the random or continuous constants is shown as "none".
    const char* type = p.drop_type == RDMA_DROP_TYPE_RAND   ? "rand"
                       : p.drop_type == RDMA_DROP_TYPE_CONT ? "cont"
                                                            : "none";
    char b[1024];
    // Each field is cast to the type its conversion expects: unsigned for %u and uint64_t for
    // PRIu64, whatever the widths in the message. snprintf would cut any text past 1023
    // characters.
    snprintf(b, sizeof(b),
             "  Enabled:               %s\n"
             "  Drop type:             %s\n"
             "  Drop frequency:        %u\n"
             "  Packet types:          0x%04x\n"
             "  Continuous drop count: %u\n"
             "  Drop after:            %u\n"
             "  Ignore retx:            %s\n"
             "  --- Counters ---\n"
             "  Total pkts processed:  %" PRIu64
             "\n"
             "  Total pkts dropped:    %" PRIu64
             "\n"
             "  Total Retx pkts dropped:    %u\n"
             "  Cont dropped pkts:     %u\n"
             "  Cont drop active:      %s\n",
             p.enable ? "yes" : "no", type, static_cast<unsigned>(p.frequency), static_cast<unsigned>(p.pkt_type_mask),
             static_cast<unsigned>(p.cont_drop_count), static_cast<unsigned>(p.drop_after),
             p.ignore_retx ? "Enabled" : "Disabled", static_cast<uint64_t>(s.pkts_processed),
             static_cast<uint64_t>(s.pkts_dropped), static_cast<unsigned>(s.retx_dropped),
             static_cast<unsigned>(s.cont_dropped), s.cont_active ? "yes" : "no");
    return b;
}

int ShowInternalRdmaDropCommand::Run(const std::vector<std::string>& args) {
    return card_view_run<rdma_drop_get_ctxt_s>(
        this, {
                  .work = {.cb = rdma_drop_get_cb, .timeout_s = 10},
                  .report = [this](const std::vector<std::shared_ptr<rdma_drop_get_ctxt_s>>& ctxts) -> int {
                      // Every card has its block, a failed one its status line among the
                      // others' and its text on stderr.
                      fputs("\n", stdout);
                      card_report_s rep;
                      for (const auto& c : ctxts) {
                          printf("NIC %s (%s):\n", c->card.uuid.c_str(), c->card.bdf.c_str());
                          if (c->status != 0) {
                              fputs("  Status: Failed\n", stdout);
                              // A non-empty error is indented by two spaces to sit under the
                              // card's heading; an empty one stays empty rather than becoming two
                              // spaces.
                              card_report_error(&rep, c->error.empty() ? "" : "  " + c->error, {});
                              continue;
                          }
                          fputs(rdma_drop_state_text(c->state).c_str(), stdout);
                      }
                      fputs("\n", stdout);
                      return card_run_result(rep, failed_cards, ctxts, true);
                  },
              });
}
