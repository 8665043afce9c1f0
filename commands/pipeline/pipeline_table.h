// The pipeline's internal tables, read from the card firmware in pages: one
// walk over a description of each table (its message, whose records give the
// request, the entry and the page's capacity, and how its paging ends), and
// the two ways the table views wait for their cards and print.
//
//   void show_checksum_info_cb(checksum_ctxt_s& ctxt) { pipeline_table_walk(ctxt, k_checksum_table); }
//   int ShowPipelineInternalTableChecksum::Run(...) {
//       return pipeline_table_fixed_run<checksum_ctxt_s, show_checksum_info_cb>(this, k_legend, checksum_table_print);
//   }
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/runtime/card.h"
#include "app/runtime/card_ipc.h"
#include "app/runtime/card_run.h"
#include "app/runtime/card_workers.h"
#include "base/card_prefix.h"
#include "cardmsg/jvx_pipeline_msg.h"

// How a table's paging ends.
enum pipeline_paging_e {
    PIPELINE_PAGING_END_MARKER,   // a next index of 0xFFFFFFFF
    PIPELINE_PAGING_ABOVE_BOUND,  // a next index above the bound
    PIPELINE_PAGING_TWO_PASS,     // read twice from 0, pass byte 0 then 1; a next index above the bound ends a pass
    PIPELINE_PAGING_END_AT,       // a next index equal to the bound; above it the walk is stalled
};

// Where the walk is: the page asked for next.
struct pipeline_page_pos_s {
    uint32_t start = 0;
    uint8_t pass = 0;
    uint32_t pages = 0;  // pages read
};

enum pipeline_page_step_e {
    PIPELINE_PAGE_NEXT,     // pos names the next page
    PIPELINE_PAGE_END,      // the table is read
    PIPELINE_PAGE_STALLED,  // the card's next index does not move the walk on
};

// An end-marked table may never end, one page after another: it is given up
// after this many.
constexpr uint32_t PIPELINE_TABLE_MAX_PAGES = 65536;

// After the page at pos, whose reply named next: the walk's next step. Within
// a pass the next index must lie above the page's start, or the card would
// have the walk ask for the same pages for ever.
pipeline_page_step_e pipeline_page_step(pipeline_paging_e paging, uint32_t bound, uint32_t next,
                                        pipeline_page_pos_s* pos);

// "ERROR - <message name> paging did not advance\n" under the card's prefix.
std::string pipeline_paging_text(const card_s& card, const char* msg_name);

// One table: its message and how its paging ends.
template <class Req, class Rsp>
struct pipeline_table_desc_s {
    const card_msg_def_s<Req, Rsp>& msg;
    pipeline_paging_e paging = PIPELINE_PAGING_END_MARKER;
    uint32_t bound = 0;  // PIPELINE_PAGING_ABOVE_BOUND, PIPELINE_PAGING_TWO_PASS
};

// A card's table: its entries as the replies carried them, over every page
// and pass, in the order received.
template <class Entry>
struct pipeline_table_ctxt_s : card_thread_ctxt_s {
    std::vector<Entry> entries;
};

// Reads the card's whole table into ctxt.entries, one exchange a page on one
// channel; status 0, or -1 with the first failure's text (the entries of the
// pages before it stay).
template <class Req, class Rsp>
void pipeline_table_walk(pipeline_table_ctxt_s<typename Rsp::entry_type>& ctxt,
                         const pipeline_table_desc_s<Req, Rsp>& desc) {
    card_ipc_channel_s ch;
    if (!card_ipc_open_for(&ch, ctxt)) return;
    pipeline_page_pos_s pos;
    for (;;) {
        // Given up on: nobody reads the table any more.
        if (card_worker_abandoned()) {
            ctxt.status = -1;
            return;
        }
        Req req{};
        req.start = pos.start;
        if constexpr (requires { req.pass; }) req.pass = pos.pass;
        Rsp rsp{};
        ctxt.error = card_ipc_exchange(&ch, ctxt.card, desc.msg, req, &rsp);
        if (!ctxt.error.empty()) {
            ctxt.status = -1;
            return;
        }
        // A count above the page's capacity: the page holds no more.
        const size_t n = std::min<size_t>(rsp.head.count, Rsp::capacity);
        ctxt.entries.insert(ctxt.entries.end(), rsp.entries, rsp.entries + n);
        const pipeline_page_step_e step = pipeline_page_step(desc.paging, desc.bound, rsp.head.next, &pos);
        if (step == PIPELINE_PAGE_END) return;
        if (step == PIPELINE_PAGE_STALLED) {
            ctxt.status = -1;
            ctxt.error = pipeline_paging_text(ctxt.card, desc.msg.name);
            return;
        }
    }
}

// The report line of a card the fixed-wait form gave up on, or whose worker
// could not start.
std::string pipeline_fixed_fail_text(const card_s& card, int err);
// "ERROR: card <uuid> (<bdf>): <error text>\n": a failed card's line of the
// fixed-wait form's report.
std::string pipeline_fixed_error_line(const card_s& card, const std::string& error);
// "NIC  : <uuid> (<bdf>)\n\n" before a card's table.
void pipeline_table_heading(const card_s& card);

namespace pipeline_table_detail {

template <class Ctx, void (*Cb)(Ctx&)>
void fixed_cb(Ctx& ctxt) {
    Cb(ctxt);
    if (ctxt.status != 0) ctxt.error = pipeline_fixed_error_line(ctxt.card, ctxt.error);
}

}  // namespace pipeline_table_detail

// The fixed-wait form: each card waited for 10 seconds from when its turn
// comes, whatever TARVOK_CMD_TIMEOUT says; the failed cards' lines, then the
// legend (unless every card failed), on stdout; then the table of each card
// that has entries.
template <class Ctx, void (*Cb)(Ctx&), class X>
int pipeline_table_fixed_run(X* cmd, const char* legend, void (*table)(const Ctx& ctxt)) {
    return card_view_run<Ctx>(cmd, {
        .work = {.cb = pipeline_table_detail::fixed_cb<Ctx, Cb>,
                 .timeout_s = 10,
                 .fixed_timeout = true,
                 .per_join = true,
                 .fail_text = [](const Ctx& c, int err) { return pipeline_fixed_fail_text(c.card, err); }},
        .errors = {.on_stdout = true},
        .legend = legend,
        .text =
            [table](const Ctx& c) {
                if (c.entries.empty()) return;
                pipeline_table_heading(c.card);
                table(c);
            },
    });
}

// The deadline form: every card by one deadline, cmd_timeout_get(10)
// seconds; "\n", the failed cards' texts on stderr and "\n" after them; the
// legend unless every card wrote one; then every good card's table, its
// frame and header also when it is empty.
template <class Ctx, void (*Cb)(Ctx&), class X>
int pipeline_table_deadline_run(X* cmd, const char* legend, void (*table)(const Ctx& ctxt)) {
    return card_view_run<Ctx>(cmd, {
        .work = {.cb = Cb, .timeout_s = 10},
        .errors = {.blank_first = true, .blank_after_errors = true},
        .legend = legend,
        .text =
            [table](const Ctx& c) {
                pipeline_table_heading(c.card);
                table(c);
            },
    });
}
