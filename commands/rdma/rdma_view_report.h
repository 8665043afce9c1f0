// The report the RDMA queue views share after their cards' workers: failed
// cards under "Card errors :", the failed LIFs of the cards that ran under
// "Lif errors :" (both titles on stdout, the texts on stderr), then the good
// LIFs' texts or the cards' objects under "nic". The queue-pair view opens
// each list and each LIF's text with a blank line; the queue views print one
// blank line first, always, and none between.
#pragma once

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/runtime/card_run.h"
#include "app/runtime/output.h"

enum class rdma_view_blanks_e { per_item, once_first };

// The command's result: the last failed card's status, else the last
// result of a card whose LIFs failed; -1 when the selection could not read
// a card.
template <class Ctx>
int rdma_view_report(const std::vector<std::shared_ptr<Ctx>>& ctxts, bool json, rdma_view_blanks_e blanks,
                     const std::vector<std::string>& failed_cards) {
    const bool per_item = blanks == rdma_view_blanks_e::per_item;
    int result = 0;
    const card_report_s cards = card_error_pass(ctxts, {.blank_first = !per_item,
                                                        .blank_before_first = per_item,
                                                        .blank_after_errors = true,
                                                        .header = "Card errors :\n",
                                                        .text_prefix = "  "});
    if (cards.failed) result = card_result_last_failed(ctxts);
    card_lif_error_pass(
        ctxts,
        {.blank_before_first = per_item, .blank_after_errors = true, .header = "Lif errors :\n", .text_prefix = "  "},
        [](const Ctx& c) { return c.result; }, [](const Ctx& c) -> const auto& { return c.rsp.lif_rsps; }, &result);

    json_doc_s doc;
    for (const auto& c : ctxts) {
        if (c->status != 0) continue;
        if (!json) {
            for (const auto& lif : c->rsp.lif_rsps) {
                if (lif.count != 0) printf(per_item ? "\n%s\n" : "%s\n", lif.output.c_str());
            }
            continue;
        }
        const bool any_good = std::any_of(c->rsp.lif_rsps.begin(), c->rsp.lif_rsps.end(),
                                          [](const auto& lif) { return lif.status == 0; });
        if (any_good && c->rsp.json.card()) {
            json_graft(doc.nic, "", c->rsp.json.card());
            doc.count++;  // a card object, as json_nic_add counts it
        }
    }
    json_doc_print(doc);
    return failed_cards.empty() ? result : -1;
}

// The --list report: one blank line, the failed cards under "Card errors :",
// then each good card's lists (print) or its object (add to the document).
template <class Ctx, class Print, class Add>
int rdma_list_report(const std::vector<std::shared_ptr<Ctx>>& ctxts, bool json, Print&& print, Add&& add,
                     const std::vector<std::string>& failed_cards) {
    const card_report_s cards = card_error_pass(
        ctxts, {.blank_first = true, .blank_after_errors = true, .header = "Card errors :\n", .text_prefix = "  "});
    const int result = cards.failed ? card_result_last_failed(ctxts) : 0;
    json_doc_s doc;
    for (const auto& c : ctxts) {
        if (c->status != 0) continue;
        if (json) {
            add(*c, &doc);
        } else {
            print(*c);
        }
    }
    json_doc_print(doc);
    return failed_cards.empty() ? result : -1;
}
