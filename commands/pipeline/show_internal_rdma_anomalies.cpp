#include "commands/pipeline/show_internal_rdma_anomalies.h"

#include <cstdio>

#include "app/runtime/card_flags.h"
#include "app/runtime/card_run.h"
#include "commands/cmd_not_available.h"
#include "commands/pipeline/show_internal_anomalies.h"
#include "commands/pipeline/show_internal_table_key.h"

using Cobalt::detail::Command;

void ShowPipelineInternalRDMAAnomalies::RegisterFlags() { register_lif_flags(this); }

int ShowPipelineInternalRDMAAnomalies::Run(const std::vector<std::string>& args) {
    return card_view_run<pipeline_anomalies_ctxt_s>(
        this, {
                  .select =
                      [this] {
                          return key_table_select(this, Cobalt::detail::CommandObject(this), lif, lif_hw_id,
                                                  "ERROR - Specify only either lif or card uuid/BDF, not both\n");
                      },
                  .work = {.cb = rdma_state_analyze_cb,
                           .timeout_s = 60,
                           .fill =
                               [this](pipeline_anomalies_ctxt_s& c) {
                                   c.lif_uuid = lif;
                                   c.lif_id = static_cast<uint16_t>(lif_hw_id);
                               }},
                  // A card with nothing in error state still has its (empty) line.
                  .report = [this](const std::vector<std::shared_ptr<pipeline_anomalies_ctxt_s>>& ctxts) {
                      const card_report_s rep = card_error_pass(ctxts, {.blank_first = true, .blank_after_errors = true});
                      card_output_pass(ctxts, [](const pipeline_anomalies_ctxt_s& c) {
                          fputs(c.rsp.output.c_str(), stdout);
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
}

int ShowPipelineInternalRDMAAnomaliesTEZRA::Run(const std::vector<std::string>& args) {
    return cmd_not_available(talkback);
}
