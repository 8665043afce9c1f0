// The live table and the report of the long firmware operations on a card
// (a firmware package, a CPLD image, a secure-boot commit): one row per card
// with its stage and percentage, redrawn while the workers run, then a result
// line per card, the failed cards' texts and the log file.
//
// The caller keeps its own worker context; the component sees the few fields
// it shows through a view of it:
//
//   const fw_update_view_s<card_fw_update_ctxt_s> view{
//       .entry = [](const card_fw_update_ctxt_s& c) { return fw_update_progress_entry_s{...}; },
//       .timed_out_mark = [](card_fw_update_ctxt_s& c) { c.req.timeout = true; },
//       .timed_out = [](const card_fw_update_ctxt_s& c) { return c.req.timeout.load(); },
//   };
//   return card_action_run<card_fw_update_ctxt_s>(this, {
//       .work = fw_update_work<card_fw_update_ctxt_s>(update_firmware_cb, fill, k_timed_out_text),
//       .progress = fw_update_progress_show(view, draw, FW_UPDATE_FINISHED_SHORT),
//       .report = [&](const auto& ctxts) { return fw_update_results_print(ctxts, view, {...}); },
//   });
//
// A card still running at the time-out (TARVOK_CMD_TIMEOUT, default 900
// seconds, counted by the table's windows of ten ticks) is marked timed out:
// its worker is asked to end where the engine safely can, the table keeps
// waiting for it with its spinner, and the card is reported failed with the
// caller's time-out text whatever its worker ends with. Every wait on the
// card ends a clean-up grace after the time-out at the latest.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/runtime/card_run.h"
#include "app/runtime/progress_table.h"
#include "app/runtime/runtime.h"
#include "base/card_prefix.h"

// The default time-out of the firmware operations that show this table.
constexpr int k_fw_update_timeout_s = 900;
// Past the time-out the engine ends its waits on its own (the request's
// mark); its clean-up and a card's reset cycle still need the card. Every
// wait on the card ends this long after the time-out at the latest.
constexpr int k_fw_update_cleanup_grace_s = 300;

// What the table shows of one card, as its worker and the engine publish it.
struct fw_update_progress_entry_s {
    std::string id;        // the card UUID: "Card Id"
    std::string stage;     // "Stage"; empty until the worker starts the engine
    uint8_t progress = 0;  // percent done
};

// How a finished row shows its percentage: "<pct>% [<elapsed>]", or in the
// short form "<pct>%" alone when the card's worker never started timing (its
// lock was held elsewhere).
enum fw_update_finished_e {
    FW_UPDATE_FINISHED_SHORT,
    FW_UPDATE_FINISHED_BRACKET,
};

// The caller's context as the component sees it; all three read or write
// only what the worker publishes safely (atomics, or under a lock).
template <class Ctx>
struct fw_update_view_s {
    fw_update_progress_entry_s (*entry)(const Ctx& ctxt) = nullptr;
    void (*timed_out_mark)(Ctx& ctxt) = nullptr;  // idempotent: called every tick past the time-out
    bool (*timed_out)(const Ctx& ctxt) = nullptr;
    // A termination signal stopped the card's update (none when null).
    bool (*interrupted)(const Ctx& ctxt) = nullptr;
};

// One row's cells.
void fw_update_progress_cells(const fw_update_progress_entry_s& entry, const card_progress_card_s& card,
                              const progress_tick_s& tick, fw_update_finished_e finished, progress_cells_s* cells);

extern const progress_layout_s k_fw_update_layout;

// The table the runner draws while the workers run (card_action_s::progress):
// nothing drawn unless draw, the ticks and the time-out alike.
template <class Ctx>
card_progress_s<Ctx> fw_update_progress_show(const fw_update_view_s<Ctx>& view, bool draw,
                                             fw_update_finished_e finished) {
    card_progress_s<Ctx> p;
    p.layout = k_fw_update_layout;
    p.quiet = !draw;
    p.cells = [entry = view.entry, finished](const Ctx& ctxt, const card_progress_card_s& card,
                                             const progress_tick_s& tick, progress_cells_s* cells) {
        fw_update_progress_cells(entry(ctxt), card, tick, finished, cells);
    };
    p.soft_timeout_s = cmd_timeout_get(k_fw_update_timeout_s);
    p.soft_stop = view.timed_out_mark;
    p.hard_grace_s = k_fw_update_cleanup_grace_s;
    return p;
}

// The card prefix and timed_out_text for a card the runner gave up on (it
// got no worker in time, or outlived the clean-up grace), else the card
// prefix and the system's text of err.
template <class Id>
std::string fw_update_fail_text(const Id& id, int err, const char* timed_out_text) {
    if (err == ETIMEDOUT) return nic_msg_format(id, timed_out_text);
    return nic_msg_format(id, "ERROR - " + std::string(strerror(err)) + "\n");
}

// The workers of a firmware operation: under the card's lock file, with the
// operation's time-out and its text for a card given up on; with interrupt,
// termination signals are held while they write the cards' flash, and each
// card still running is asked to stop where it safely can.
template <class Ctx>
card_work_s<Ctx> fw_update_work(void (*cb)(Ctx& ctxt), std::function<void(Ctx& ctxt)> fill,
                                const char* timed_out_text, void (*interrupt)(Ctx& ctxt) = nullptr) {
    card_work_s<Ctx> work;
    work.cb = cb;
    work.timeout_s = k_fw_update_timeout_s;
    work.fill = std::move(fill);
    work.lock = {.card = true};
    work.interrupt = interrupt;
    work.fail_text = [timed_out_text](const Ctx& ctxt, int err) {
        return fw_update_fail_text(card_ctxt_id(ctxt), err, timed_out_text);
    };
    return work;
}

struct fw_update_results_opts_s {
    FILE* log = nullptr;                  // --log-file: every card's collected output
    const char* timed_out_text = "";      // a timed-out card's error, after its card prefix
    const char* interrupted_text = "";    // an interrupted card's error, when its update failed
    bool result_override = false;         // a card's non-empty result text in place of "Successful"
    bool reset_note = false;              // the CPLD reminder when a card succeeded
};

// Writes one card's collected output to the log stream, under its heading.
void fw_update_log_write(FILE* log, const std::string& uuid, const std::string& output);

// The report once every worker has ended. The context has handle, status,
// error (card-prefixed), output and, for result_override, result.
// Interrupted cards whose update failed get status -1 and the interruption
// text, timed-out ones status -1 and the time-out text; then "\n", "NIC <uuid>
// (<bdf>) : Successful|Unsuccessful|<result>" per card (" (interrupted)"
// after it when a signal stopped the card), the reset note, "\n",
// the failed cards' error texts on stderr (and "\n" on stdout after them),
// and the log. The result: the status of the last failed card, or 0.
template <class Ctx>
int fw_update_results_print(const std::vector<std::shared_ptr<Ctx>>& ctxts, const fw_update_view_s<Ctx>& view,
                            const fw_update_results_opts_s& opts) {
    auto interrupted = [&view](const Ctx& c) { return view.interrupted && view.interrupted(c); };
    for (const auto& ctxt : ctxts) {
        if (interrupted(*ctxt)) {
            // Whatever the engine made of its stop mark, the user stopped it.
            if (ctxt->status != 0) {
                ctxt->status = -1;
                ctxt->error = nic_msg_format(ctxt->handle, opts.interrupted_text);
            }
        } else if (view.timed_out(*ctxt)) {
            ctxt->status = -1;
            ctxt->error = nic_msg_format(ctxt->handle, opts.timed_out_text);
        }
    }
    fputs("\n", stdout);
    bool ok = false;
    for (const auto& ctxt : ctxts) {
        const Ctx& c = *ctxt;
        const char* text = "Successful\n";
        std::string result;
        if (c.status != 0) {
            text = "Unsuccessful\n";
        } else if constexpr (requires { c.result; }) {
            if (opts.result_override && !c.result.empty()) {
                result = c.result + "\n";
                text = result.c_str();
            }
        }
        if (interrupted(c)) {
            result = std::string(text, strlen(text) - 1) + " (interrupted)\n";
            text = result.c_str();
        }
        card_action_line_print(nic_msg_format(c.handle, text));
        ok |= c.status == 0;
    }
    // The note ends with the line feed that closes the block.
    if (opts.reset_note && ok) {
        card_action_line_print("\nNOTE: Please run \"tarvok reset card\" for cpld upgrade to take affect");
    }
    fputs("\n", stdout);
    card_error_pass(ctxts, {.blank_after_errors = true});
    if (opts.log) {
        for (const auto& ctxt : ctxts) fw_update_log_write(opts.log, ctxt->handle.uuid, ctxt->output);
    }
    return card_result_last_failed(ctxts);
}
