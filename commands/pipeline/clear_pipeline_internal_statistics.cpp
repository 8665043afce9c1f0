#include "commands/pipeline/clear_pipeline_internal_statistics.h"

#include "app/runtime/card_flags.h"
#include "app/runtime/card_run.h"
#include "commands/pipeline/pipeline_global_stats.h"

void ClearPipelineInternalStatisticsGlobal::RegisterFlags() { register_card_flags(this); }

int ClearPipelineInternalStatisticsGlobal::Run(const std::vector<std::string>& args) {
    // The clear has no result layout of its own: each good card's line is
    // its reply's word, and a card that answered 11 did not fail the command.
    return card_view_run<pipeline_global_stats_clear_ctxt_s>(this, {
        .work = {.cb = pipeline_global_stats_clear_cb, .timeout_s = 10},
        .errors = {.blank_first = true, .blank_after_errors = true},
        .text = pipeline_global_stats_clear_text,
    });
}
