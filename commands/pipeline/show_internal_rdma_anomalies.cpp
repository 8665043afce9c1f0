/*
 * Runs two RDMA anomaly views through card_view_run. The first analyses the RDMA queue state of
 * the cards' LIFs, or of the LIF picked by --lif and --lif-hw-id, using rdma_state_analyze_cb. The
 * hidden tezra view first reads a telemetry file into per-device queue-pair lists and shares them
 * read-only with every card's worker. Each worker walks its card's LIF chain and analyses the
 * listed queue pairs of each LIF whose name matches a device. Its report prints card errors, then
 * LIF errors, then every analysis.
 */
#include "commands/pipeline/show_internal_rdma_anomalies.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "app/runtime/card_flags.h"
#include "app/runtime/card_run.h"
#include "app/runtime/card_ipc.h"
#include "app/runtime/card_sdk.h"
#include "base/text_field.h"
#include "cardmsg/jvx_lif_msg.h"
#include "commands/pipeline/show_internal_anomalies.h"

using Cobalt::detail::Command;

void ShowPipelineInternalRDMAAnomalies::RegisterFlags() {
    register_lif_flags(this);
    Command::AddFlagRules(this, k_lif_rules);
}

int ShowPipelineInternalRDMAAnomalies::Run(const std::vector<std::string>& args) {
    return card_view_run<pipeline_anomalies_ctxt_s>(
        this, {
                  .selection = {.form = CARD_SELECT_LIF},
                  .work = {.cb = rdma_state_analyze_cb,
                           .timeout_s = 60,
                           .fill =
                               [this](pipeline_anomalies_ctxt_s& c) {
                                   c.lif_uuid = lif;
                                   // --lif-hw-id is held in 32 bits; only its low 16 bits reach
                                   // the context.
                                   c.lif_id = static_cast<uint16_t>(lif_hw_id);
                               },
                           .bus_scan_shared = true},
                  // A card with nothing in error state still has its (empty) line.
                  .report = [this](const std::vector<std::shared_ptr<pipeline_anomalies_ctxt_s>>& ctxts) {
                      // Errors go first, with a blank line before and after them. Each good card
                      // then prints its analysis fields followed by one blank line.
                      const card_report_s rep = card_error_pass(ctxts, {.blank_first = true, .blank_after_errors = true});
                      card_output_pass(ctxts, [](const pipeline_anomalies_ctxt_s& c) {
                          out_fields_s out;
                          rdma_state_analysis_fields(out, out_list(out, {}), c.card, c.rsp);
                          fputs("\n", stdout);
                      });
                      return card_run_result(rep, failed_cards, ctxts, true);
                  },
              });
}

void ShowPipelineInternalRDMAAnomaliesTEZRA::RegisterFlags() {
    Command::AddFlag(this, &input_json, "input-json",
                     {.shorthand = "i",
                      .usage = "Specify full path to the tezra telemetry json",
                      .value_name = "tezra-telemetry-path"});
    // The telemetry names the cards: a card named is refused, on stdout.
    static constexpr Cobalt::FlagRule k_rules[] = {
        Cobalt::Refused(k_card_flags, "WARN - Card UUID/BDF will be ignored\n").Stdout(),
    };
    Command::AddFlagRules(this, k_rules);
}

// Yields one entry per device, even one with no queue pairs; the worker skips those. For example,
// a device whose two channels hold queue pairs 5, 6 and 9 gets qp_ids 5, 6, 9.
std::vector<rdma_tezra_device_qps_s> rdma_tezra_device_qps_of(const rdma_tezra_telemetry_s& telemetry) {
    std::vector<rdma_tezra_device_qps_s> out;
    for (const rdma_tezra_device_s& dev : telemetry.device) {
        rdma_tezra_device_qps_s& d = out.emplace_back();
        d.eth_device = dev.eth_device;
        d.roce_device = dev.roce_device;
        for (const rdma_tezra_channel_s& ch : dev.channel) {
            for (const rdma_tezra_qp_s& qp : ch.queue_pair) d.qp_ids.push_back(qp.id);
        }
    }
    return out;
}

namespace {

// The LIF UUID as the card's 16 bytes give it: lower-case hexadecimal,
// grouped 8-4-4-4-12.
std::string lif_uuid_text(const uint8_t (&b)[16]) {
    // The text is 36 characters (32 hex digits and 4 dashes) plus the terminator, so the 40-byte
    // buffer is never cut short.
    char s[40];
    snprintf(s, sizeof(s), "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1], b[2],
             b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return s;
}

}  // namespace

void rdma_tezra_qp_analyze_cb(rdma_tezra_anomalies_ctxt_s& ctxt) {
    card_ipc_channel_s ch;
    // Without a channel there is no walk: the worker returns at once.
    if (!card_ipc_open_for(&ch, ctxt)) return;
    // Card memory is mapped at most once per card, and only when some LIF matches a device that
    // has queue pairs. A card whose LIFs match nothing never calls card_sdk_init.
    bool mapped = false;
    const jvx_card_handle_s handle{ctxt.card.uuid, ctxt.card.bdf};
    const jvx_status_e rc = lif_chain_walk(
        handle, "get lif information", &ctxt.error, [&](uint16_t want, uint16_t* id, uint16_t* next) {
            lif_get_rsp_s rsp{};
            // Each exchange rewrites ctxt.error. A non-empty text returns GENERIC_ERR to the walk
            // with that text kept.
            ctxt.error = card_ipc_exchange(&ch, ctxt.card, k_lif_get_all_msg, lif_id_req_s{want}, &rsp);
            if (!ctxt.error.empty()) return JVX_STATUS_GENERIC_ERR;
            *id = rsp.desc.hw_id;
            *next = rsp.next_id;
            const std::string name = jvx_text_field(rsp.desc.name);
            // The first device whose Ethernet or RoCE name equals the LIF name is taken. A LIF
            // matching no device is passed over by returning OK.
            const auto dev = std::find_if(ctxt.devices->begin(), ctxt.devices->end(), [&](const auto& d) {
                return d.eth_device == name || d.roce_device == name;
            });
            if (dev == ctxt.devices->end() || dev->qp_ids.empty()) return JVX_STATUS_OK;
            // A mapping failure returns GENERIC_ERR with whatever text card_sdk_init left in
            // ctxt.error, and mapped stays false.
            if (!mapped && card_sdk_init(ctxt.card, ctxt.error) < 0) return JVX_STATUS_GENERIC_ERR;
            mapped = true;
            rdma_tezra_analyze_req_s req;
            req.lif.lif_uuid = lif_uuid_text(rsp.desc.uuid);
            req.lif.lif_id = rsp.desc.hw_id;
            req.qp_ids = dev->qp_ids;
            // The response is added before the analysis runs, so a LIF whose analysis fails still
            // has its entry for the report. result keeps the last non-zero code.
            rdma_tezra_analyze_rsp_s& out = ctxt.rsps.emplace_back();
            if (const int32_t r = card_rdma_qp_analyze(ctxt.card, req, &out); r != 0) ctxt.result = r;
            return JVX_STATUS_OK;
        });
    if (rc != JVX_STATUS_OK) ctxt.status = -1;
}

int ShowPipelineInternalRDMAAnomaliesTEZRA::Run(const std::vector<std::string>& args) {
    // checks stores this pointer and fill copies it, both through reference captures, so checks
    // must have run before any fill. Every card's context then shares the same list.
    rdma_tezra_device_qps_ref devices;
    return card_view_run<rdma_tezra_anomalies_ctxt_s>(
        this, {
                  .checks = [&]() -> int32_t {
                      // Either failed check returns -1, and the telemetry file is never parsed.
                      if (input_json.empty()) {
                          fputs("ERROR - \"--telemetry\" flag is required\n", stderr);
                          talkback->Help();
                          return -1;
                      }
                      if (access(input_json.c_str(), R_OK) != 0) {
                          fprintf(stderr, "ERROR - telemetry json %s doesnt exist or not accessible\n",
                                  input_json.c_str());
                          return -1;
                      }
                      // A file the reader cannot take ends the process (exit 1).
                      rdma_tezra_telemetry_s telemetry;
                      parse_tezra_telemetry_json(input_json.c_str(), &telemetry);
                      devices = std::make_shared<const std::vector<rdma_tezra_device_qps_s>>(
                          rdma_tezra_device_qps_of(telemetry));
                      return 0;
                  },
                  .work = {.cb = rdma_tezra_qp_analyze_cb,
                           .timeout_s = 60,
                           .fill = [&](rdma_tezra_anomalies_ctxt_s& c) { c.devices = devices; }},
                  // Failed cards, then the LIFs whose analysis did not pass on
                  // the cards that ran (their results leave the command's
                  // alone), then every good card's analyses.
                  .report = [this](const std::vector<std::shared_ptr<rdma_tezra_anomalies_ctxt_s>>& ctxts) {
                      fputs("\n", stdout);
                      const card_report_s cards = card_error_pass(
                          ctxts, {.blank_after_errors = true, .header = "Card errors :\n", .text_prefix = "  "});
                      // The exit code from card errors: the last failed card's result, or 0 when
                      // no card failed.
                      const int result = cards.failed ? card_result_last_failed(ctxts) : 0;
                      const card_error_pass_opts_s lif_opts{.header = "Lif errors :\n", .text_prefix = "  "};
                      card_report_s lifs;
                      for (const auto& c : ctxts) {
                          // LIF errors are gathered only from cards that ran and had at least one
                          // analysis fail; a failed card's LIF texts are not listed.
                          if (c->status != 0 || c->result == 0) continue;
                          for (const auto& rsp : c->rsps) {
                              if (!rsp.error.empty()) card_report_error(&lifs, rsp.error, lif_opts);
                          }
                      }
                      // A blank line closes the LIF error list only when that list printed
                      // something.
                      if (lifs.written) fputs("\n", stdout);
                      card_output_pass(ctxts, [](const rdma_tezra_anomalies_ctxt_s& c) {
                          for (const auto& rsp : c.rsps) {
                              rdma_qp_analysis_print(c.card, rsp);
                              fputs("\n", stdout);
                          }
                      });
                      // Any entry in failed_cards makes the command return -1, whatever the
                      // per-card result.
                      return failed_cards.empty() ? result : -1;
                  },
              });
}
