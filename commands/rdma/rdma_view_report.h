// The report the RDMA queue views share after their cards' workers: failed
// cards under "Card errors :", the failed LIFs of the cards that ran under
// "Lif errors :" (both titles on stdout, unless the layout puts the second
// on stderr; the texts on stderr), then the good LIFs' texts or the cards'
// objects under "nic". The queue-pair view opens each list and each LIF's
// text with a blank line; the other views print one blank line first,
// always, and none between. A table's legend is printed once, with the
// first LIF's text printed: in card order whatever order the workers ended
// in, and also when a card before it failed or showed nothing.
#pragma once

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/runtime/card_run.h"
#include "app/runtime/output.h"

struct rdma_view_layout_s {
    bool per_item = false;              // a blank line before each list and each LIF's text
    bool lif_header_on_stderr = false;  // "Lif errors :" on stderr
    const char* legend = nullptr;       // text only: before the first LIF's text, after its blank line
};

// A card's object: its "id" when the request named LIFs, then its "lif"
// list, each LIF's object written by lif_row(out, LIF record), when no LIF
// failed.
template <class Lif, class Row>
void rdma_card_fields(out_fields_s& out, const card_s& card, bool has_lifs, const std::vector<Lif>& lifs,
                      Row&& lif_row) {
    if (has_lifs) out_field(out, nullptr, "id", card.uuid);
    if (std::any_of(lifs.begin(), lifs.end(), [](const Lif& lif) { return lif.status != 0; })) return;
    const out_list_s list = out_list(out, {.key = "lif"});
    for (const Lif& lif : lifs) out_item(out, list, [&] { lif_row(out, lif); });
}

// The command's result: the last failed card's status, else the last
// result of a card whose LIFs failed; -1 when the selection could not read
// a card. lif_row(out, card context, LIF record) writes a LIF's text (of the
// LIFs that report something) or the fields of its object; a card without a
// good LIF has no object.
template <class Ctx, class Row>
int rdma_view_report(const std::vector<std::shared_ptr<Ctx>>& ctxts, bool json, rdma_view_layout_s layout,
                     const std::vector<std::string>& failed_cards, Row&& lif_row) {
    const bool per_item = layout.per_item;
    int result = 0;
    const card_report_s cards = card_error_pass(ctxts, {.blank_first = !per_item,
                                                        .blank_before_first = per_item,
                                                        .blank_after_errors = true,
                                                        .header = "Card errors :\n",
                                                        .text_prefix = "  "});
    if (cards.failed) result = card_result_last_failed(ctxts);
    card_lif_error_pass(
        ctxts,
        {.blank_before_first = per_item,
         .blank_after_errors = true,
         .header = "Lif errors :\n",
         .header_on_stderr = layout.lif_header_on_stderr,
         .text_prefix = "  "},
        [](const Ctx& c) { return c.result; }, [](const Ctx& c) -> const auto& { return c.rsp.lif_rsps; }, &result);

    if (!json) {
        out_fields_s out;
        const char* legend = layout.legend;
        card_output_pass(ctxts, [&](const Ctx& c) {
            for (const auto& lif : c.rsp.lif_rsps) {
                if (lif.count == 0) continue;
                if (per_item) fputs("\n", stdout);
                if (legend) fputs(std::exchange(legend, nullptr), stdout);
                lif_row(out, c, lif);
                fputs("\n", stdout);
            }
        });
        return failed_cards.empty() ? result : -1;
    }
    json_writer_s doc(stdout);
    doc.doc_begin();
    card_output_pass(ctxts, [&](const Ctx& c) {
        const auto& lifs = c.rsp.lif_rsps;
        if (std::none_of(lifs.begin(), lifs.end(), [](const auto& lif) { return lif.status == 0; })) return;
        doc.item([&](out_fields_s& out) {
            rdma_card_fields(out, c.card, !c.req.lifs.empty(), lifs,
                             [&](out_fields_s& o, const auto& lif) { lif_row(o, c, lif); });
        });
    });
    doc.doc_end();
    return failed_cards.empty() ? result : -1;
}

// The --list report: one blank line, the failed cards under "Card errors :",
// then each good card's lists or its object, which row(out, card context)
// writes.
template <class Ctx, class Row>
int rdma_list_report(const std::vector<std::shared_ptr<Ctx>>& ctxts, bool json,
                     const std::vector<std::string>& failed_cards, Row&& row) {
    const card_report_s cards = card_error_pass(
        ctxts, {.blank_first = true, .blank_after_errors = true, .header = "Card errors :\n", .text_prefix = "  "});
    const int result = cards.failed ? card_result_last_failed(ctxts) : 0;
    json_writer_s doc(stdout);
    doc.doc_begin();
    card_output_pass(ctxts, [&](const Ctx& c) {
        if (json) return doc.item([&](out_fields_s& out) { row(out, c); });
        out_fields_s out;
        row(out, c);
    });
    doc.doc_end();
    return failed_cards.empty() ? result : -1;
}
