// The shape of a per-card Run after its workers: an error pass that writes
// each failed card's text to stderr, then an output pass over the cards that
// succeeded, in card order; the result is 0 or -1.
//
//   auto ctxts = card_workers_run<card_time_get_ctxt_s>(cards, {.cb = card_time_get_cb, .timeout_s = 10});
//   card_report_s rep = card_error_pass(ctxts, {.error_tail = "\n"});
//   json_doc_s doc;
//   card_output_pass(ctxts, [&](const card_time_get_ctxt_s& c) { ... });
//   json_doc_print(doc);
//   return card_report_result(rep, failed_cards);
//
// The views differ only in the blank lines around the errors, so those are
// options, not code of each command.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

struct card_error_pass_opts_s {
    bool blank_first = false;           // one "\n" on stdout before the pass, always
    bool blank_before_first = false;    // one "\n" on stdout before the first error text
    bool blank_after_errors = false;    // one "\n" on stdout after the pass, when an error was written
    const char* error_tail = "";        // written on stderr after each error text
};

struct card_report_s {
    size_t failed = 0;   // cards whose status is not 0
    size_t written = 0;  // error texts written (a failed card may have none)
};

// Error texts are written as they stand: they carry card data and are never a format.
template <class Ctx>
card_report_s card_error_pass(const std::vector<std::shared_ptr<Ctx>>& ctxts, const card_error_pass_opts_s& opts) {
    card_report_s rep;
    if (opts.blank_first) fputs("\n", stdout);
    for (const auto& ctxt : ctxts) {
        if (ctxt->status == 0) continue;
        rep.failed++;
        if (ctxt->error.empty()) continue;
        if (rep.written++ == 0 && opts.blank_before_first) fputs("\n", stdout);
        // stdout is flushed first so that a terminal shows both streams in order.
        fflush(stdout);
        fwrite(ctxt->error.data(), 1, ctxt->error.size(), stderr);
        fputs(opts.error_tail, stderr);
    }
    if (rep.written && opts.blank_after_errors) fputs("\n", stdout);
    return rep;
}

// show(ctxt) for every card whose status is 0, in card order.
template <class Ctx, class F>
void card_output_pass(const std::vector<std::shared_ptr<Ctx>>& ctxts, F&& show) {
    for (const auto& ctxt : ctxts) {
        if (ctxt->status == 0) show(static_cast<const Ctx&>(*ctxt));
    }
}

// -1 when a card failed or card selection could not read a detected card.
inline int card_report_result(const card_report_s& rep, const std::vector<std::string>* failed_cards = nullptr) {
    if (failed_cards && !failed_cards->empty()) return -1;
    return rep.failed ? -1 : 0;
}
