// The pipeline's 20 global packet counters: read and shown by
// show pipeline internal statistics global, reset by its clear.
#pragma once

#include <array>
#include <cstdint>

#include "app/runtime/card.h"
#include "cardmsg/jvx_pipeline_msg.h"

struct pipeline_global_stats_s {
    std::array<uint64_t, PIPELINE_GLOBAL_STATS_COUNT> words{};  // in the reply's order
};

struct pipeline_global_stats_ctxt_s : card_thread_ctxt_s {
    pipeline_global_stats_s stats;
};

struct pipeline_global_stats_clear_ctxt_s : card_thread_ctxt_s {
    uint32_t card_status = 0;  // the reply's status word: 0, or 11 (the card did not clear)
};

// One HOST_NIC_STATS_GLOBAL_GET.
void pipeline_global_stats_get_cb(pipeline_global_stats_ctxt_s& ctxt);
// One HOST_NIC_STATS_GLOBAL_CLEAR.
void pipeline_global_stats_clear_cb(pipeline_global_stats_clear_ctxt_s& ctxt);

// The card's counters as labelled lines under its heading.
void pipeline_global_stats_text(const pipeline_global_stats_ctxt_s& ctxt);
// The card's result line of a clear.
void pipeline_global_stats_clear_text(const pipeline_global_stats_clear_ctxt_s& ctxt);
