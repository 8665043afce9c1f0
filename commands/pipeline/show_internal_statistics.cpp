/*
 * Defines three card views of pipeline statistics: memory regions, global counters and caches.
 * Each view registers its card flags and gives card_view_run a per-card context type, a worker
 * callback with a timeout, error spacing and a text printer. The memory and global views take no
 * input of their own. The cache view first checks its pipeline name. Its fill lambda then copies
 * the pipeline and cache choices into each card's context before the worker reads it.
 */
#include "commands/pipeline/show_internal_statistics.h"

#include <cstdio>

#include "app/runtime/card_flags.h"
#include "app/runtime/card_run.h"
#include "commands/pipeline/pipeline_cache_stats.h"
#include "commands/pipeline/pipeline_global_stats.h"
#include "commands/pipeline/pipeline_mem_stats.h"

using Cobalt::detail::Command;

// Registers with CARD_FLAGS_OWN, where the global view takes the default kind.
void ShowPipelineInternalStatsMemCommand::RegisterFlags() { register_card_flags(this, {.kind = CARD_FLAGS_OWN}); }

int ShowPipelineInternalStatsMemCommand::Run(const std::vector<std::string>& args) {
    return card_view_run<pipeline_mem_region_stats_ctxt_s>(this, {
        .work = {.cb = pipeline_mem_region_stats_get_cb, .timeout_s = 10},
        .errors = {.blank_first = true, .blank_after_errors = true},
        .text = pipeline_mem_region_stats_text,
    });
}

void ShowPipelineInternalStatisticsGlobal::RegisterFlags() { register_card_flags(this); }

int ShowPipelineInternalStatisticsGlobal::Run(const std::vector<std::string>& args) {
    return card_view_run<pipeline_global_stats_ctxt_s>(this, {
        .work = {.cb = pipeline_global_stats_get_cb, .timeout_s = 10},
        .errors = {.blank_first = true, .blank_after_errors = true},
        .text = pipeline_global_stats_text,
    });
}

void ShowPipelineInternalStatisticsCache::RegisterFlags() {
    register_card_flags(this, {.kind = CARD_FLAGS_OWN});
    Command::AddFlag(this, &p4_pipeline, "p4-pipeline",
                     {.shorthand = "p",
                      .usage = "Specify P4 pipeline (ingress, egress, sxdma, uxdma0, uxdma1, all), default: all",
                      .value_name = "p4-pipeline"});
    Command::AddFlag(this, &instruction_cache, "instruction-cache",
                     {.shorthand = "i", .usage = "Show instruction cache statistics"});
    Command::AddFlag(this, &data_cache, "data-cache", {.shorthand = "d", .usage = "Show data cache statistics"});
    Command::AddFlag(this, &mpu_cache, "mpu-cache", {.shorthand = "m", .usage = "Show MPU cache statistics"});
}

int ShowPipelineInternalStatisticsCache::Run(const std::vector<std::string>& args) {
    // An unset --p4-pipeline and an explicit "all" are treated the same from here on.
    std::string pipeline = p4_pipeline.empty() ? "all" : p4_pipeline;
    // "all" skips the lookup; any other name must map to a valid pipeline id. The error message
    // echoes the raw flag text.
    if (pipeline != "all" && pipeline_name_to_id(pipeline) == PIPELINE_ID_INVALID) {
        fprintf(stderr, "ERROR - Invalid pipeline '%s' specified\n", p4_pipeline.c_str());
        // Help is shown and -1 returned before any card is contacted.
        talkback->Help();
        return -1;
    }
    // Naming no cache flag selects all three. For example, only -d gives icache=false, dcache=true
    // and mpu=false, while no flags give all true.
    const bool all = !instruction_cache && !data_cache && !mpu_cache;
    // Takes a 60 s timeout against 10 s for the other two views.
    return card_view_run<pipeline_cache_stats_ctxt_s>(this, {
        .work = {.cb = pipeline_cache_stats_get_cb,
                 .timeout_s = 60,
                 .fill =
                     [&](pipeline_cache_stats_ctxt_s& c) {
                         // The lambda captures by reference, and the local pipeline string lives
                         // until card_view_run returns.
                         c.pipeline = pipeline;
                         c.icache = all || instruction_cache;
                         c.dcache = all || data_cache;
                         c.mpu = all || mpu_cache;
                     }},
        .errors = {.blank_first = true, .blank_after_errors = true},
        .text = print_pipeline_cache_stats,
    });
}
