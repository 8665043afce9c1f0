// The hit and miss counters of the pipelines' per-stage caches (each stage's
// six MPU units, its instruction cache and its data cache), read from the
// chip's registers; one set of tables per pipeline.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "app/runtime/card.h"

constexpr uint8_t PIPELINE_ID_COUNT = 7;      // ids 0 to 6
constexpr uint8_t PIPELINE_ID_INVALID = 7;
constexpr uint32_t PIPELINE_STAGES_MAX = 8;
constexpr uint32_t PIPELINE_MPU_UNITS = 6;

// The counters of one stage: MPU unit k's hit and miss at 2k and 2k+1, then
// the instruction cache's hit and miss, then the data cache's.
struct pipeline_cache_stage_stats_s {
    std::array<uint64_t, 2 * PIPELINE_MPU_UNITS + 4> c{};
};
constexpr size_t PIPELINE_ICACHE_HIT = 2 * PIPELINE_MPU_UNITS;
constexpr size_t PIPELINE_DCACHE_HIT = 2 * PIPELINE_MPU_UNITS + 2;

struct pipeline_cache_stats_ctxt_s : card_thread_ctxt_s {
    std::string pipeline = "all";  // "all" or one name pipeline_name_to_id knows
    bool icache = false;
    bool dcache = false;
    bool mpu = false;
    std::array<std::array<pipeline_cache_stage_stats_s, PIPELINE_STAGES_MAX>, PIPELINE_ID_COUNT> stats{};
};

// "ingress" 0, "egress" 1, "sxdma" 4, "uxdma0" 5, "uxdma1" 6; PIPELINE_ID_INVALID
// for any other text.
uint8_t pipeline_name_to_id(const std::string& name);
// Whether the chip has cache counters for the pipeline.
bool pipeline_cache_supported(uint8_t id);
// 4 or 8.
uint32_t pipeline_stage_count(uint8_t id);

// Maps the card and reads the counters of the caches asked for.
void pipeline_cache_stats_get_cb(pipeline_cache_stats_ctxt_s& ctxt);
// The card's tables, pipeline after pipeline, with no card heading.
void print_pipeline_cache_stats(const pipeline_cache_stats_ctxt_s& ctxt);
