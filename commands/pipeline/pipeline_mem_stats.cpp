/*
 * Fetches the card's memory region statistics page by page and prints them as a table. The get
 * callback opens one IPC channel and lets card_chunks_get drive the paging. Each page is requested
 * from the next start index, and its entries are appended to ctxt.regions. The text function sizes
 * the number columns from the largest values before printing.
 */
#include "commands/pipeline/pipeline_mem_stats.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/runtime/card_ipc.h"
#include "base/card_chunks.h"
#include "base/card_prefix.h"
#include "base/text_field.h"
#include "cardmsg/jvx_lif_msg.h"

namespace {

// Decimal digit count, at least 1: 0 gives 1 and 12345 gives 5.
size_t digits(uint32_t v) {
    size_t n = 1;
    while (v >= 10) {
        v /= 10;
        n++;
    }
    return n;
}

void separator(int n) { printf("%s\n", std::string(static_cast<size_t>(n), '-').c_str()); }

}  // namespace

std::string pipeline_mem_percent_text(uint64_t part, uint64_t whole) {
    char text[32];
    // Whole percent with a fixed ".00": 1 of 3 gives "(33.00%)", and an empty total gives
    // "(0.00%)".
    snprintf(text, sizeof(text), "(%llu.00%%)", static_cast<unsigned long long>(whole ? part * 100 / whole : 0));
    return text;
}

void pipeline_mem_region_stats_get_cb(pipeline_mem_region_stats_ctxt_s& ctxt) {
    card_ipc_channel_s ch;
    if (!card_ipc_open_for(&ch, ctxt)) return;

    mem_region_stats_rsp_s rsp{};
    // The request's start index is 16 bits wide: a card that announces more
    // regions than it can address is cut off there rather than asked again
    // from the beginning.
    const card_chunks_rules_s rules{.chunk_max = MEM_REGION_STATS_PAGE, .total_max = 0xFFFF, .cut_long = true};
    const card_chunks_result_s r = card_chunks_get(
        rules,
        [&](uint64_t start, card_chunk_s* c) {
            // rsp is cleared for each page, and the consumer below reads entries from rsp rather
            // than its data argument. So each page must be consumed before the next one is
            // fetched.
            rsp = {};
            ctxt.error = card_ipc_exchange(&ch, ctxt.card, k_mem_region_stats_get_msg,
                                           mem_region_stats_req_s{static_cast<uint16_t>(start)}, &rsp);
            if (!ctxt.error.empty()) return false;
            c->data = reinterpret_cast<const uint8_t*>(rsp.regions);
            c->len = rsp.count;
            c->room = MEM_REGION_STATS_PAGE;
            c->more = rsp.more != 0;
            return true;
        },
        [&](const uint8_t*, uint64_t len, uint64_t) {
            for (uint64_t k = 0; k < len; k++) {
                const mem_region_entry_s& e = rsp.regions[k];
                ctxt.regions.push_back({text_safe(jvx_text_field(e.name)), e.allocated, e.free});
            }
        });
    // Faults other than these two keep the error text left by the failed exchange.
    if (r.ok()) return;
    if (r.fault == CARD_CHUNKS_EMPTY) {
        ctxt.error = nic_msg_format(ctxt.card, "ERROR - MEM_REGION_STATS_GET paging did not advance\n");
    } else if (r.fault == CARD_CHUNKS_TOO_LARGE) {
        ctxt.error =
            nic_msg_format(ctxt.card, "ERROR - MEM_REGION_STATS_GET has more regions than a request can reach\n");
    }
    ctxt.status = -1;
}

void pipeline_mem_region_stats_text(const pipeline_mem_region_stats_ctxt_s& ctxt) {
    size_t da = 1;
    size_t df = 1;
    for (const pipeline_mem_region_s& r : ctxt.regions) {
        da = std::max(da, digits(r.allocated));
        df = std::max(df, digits(r.free));
    }
    // Each number takes its widest width plus one, and its percent takes the rest of the 25
    // columns, so together they fill the header's 25-column field. With at most 10 digits, 25 - wa
    // stays positive. Example: a largest allocated value of 1048576 gives wa 8 and a 17-column
    // percent.
    const int wa = static_cast<int>(da) + 1;
    const int wf = static_cast<int>(df) + 1;
    printf("NIC : %s (%s)\n", ctxt.card.uuid.c_str(), ctxt.card.bdf.c_str());
    separator(70);
    printf("%-20s%-25s%-25s\n", "Region", "Bytes Allocated", "Bytes Free");
    separator(70);
    for (const pipeline_mem_region_s& r : ctxt.regions) {
        // Summed in 64 bits because two 32-bit counts together can exceed 32 bits.
        const uint64_t whole = uint64_t{r.allocated} + r.free;
        printf("%-20s%-*u%-*s%-*u%-*s\n", r.name.c_str(), wa, r.allocated, 25 - wa,
               pipeline_mem_percent_text(r.allocated, whole).c_str(), wf, r.free, 25 - wf,
               pipeline_mem_percent_text(r.free, whole).c_str());
    }
    printf("\n");
}
