// The usage of the pipeline's memory regions: bytes allocated and free per
// named region, read in pages of MEM_REGION_STATS_GET; one table per card.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/runtime/card.h"

struct pipeline_mem_region_s {
    std::string name;
    uint32_t allocated = 0;
    uint32_t free = 0;
};

struct pipeline_mem_region_stats_ctxt_s : card_thread_ctxt_s {
    std::vector<pipeline_mem_region_s> regions;  // in the order received, across pages
};

// The card's regions, page after page on one channel.
void pipeline_mem_region_stats_get_cb(pipeline_mem_region_stats_ctxt_s& ctxt);
// The card's table.
void pipeline_mem_region_stats_text(const pipeline_mem_region_stats_ctxt_s& ctxt);
// "(25.00%)": part of the whole, truncated to a whole percent; "(0.00%)" when
// the whole is 0.
std::string pipeline_mem_percent_text(uint64_t part, uint64_t whole);
