// Per-card commands declared, not written out: a view (show ...) or an action
// (update, clear, reset ...) names its worker and its options, and a view one
// row function; the runner does what every such command does, in one order:
// card selection, one worker per card against one deadline, the error pass
// of the failed cards' texts, then the output. It is the only way a command
// starts workers: no file under commands/ starts a thread or a worker of its
// own (scripts/cmd-check).
//
// The command class is a card_cmd_s (app/runtime/card_cmd.h), which holds the
// selection flags and what the selection finds.
//
// A view. The row function writes each field of one card once, with its table
// column or line label and its JSON key side by side, so that the text and
// the JSON cannot drift apart:
//
//   class ShowMultiplaneStatusCommand : public card_cmd_s {
//   public:
//       Cobalt::Talkback talkback;
//       ...
//   };
//
//   void multiplane_status_row(out_fields_s& out, const multiplane_status_ctxt_s& c) {
//       out_field(out, "NIC", "uuid", c.card.uuid);
//       out_field(out, "Epoch", "epoch", std::to_string(c.bmp >> 8));
//   }
//
//   int ShowMultiplaneStatusCommand::Run(const std::vector<std::string>& args) {
//       return card_view_run<multiplane_status_ctxt_s>(this, {
//           .work = {.cb = multiplane_status_get_cb, .timeout_s = 10},
//           .errors = {.blank_first = true, .blank_after_errors = true},
//           .table = {.frame = 80, .cols = {{"NIC", -40}, {"Epoch", -10}}},
//           .row = multiplane_status_row,
//       });
//   }
//
// With --json the row goes into the card's JSON object; with .detail (or no
// table columns) it is a block of "label : value" lines per card, between
// .card_head and .card_tail. A richer report writes its sections, lists (a
// block or a table row per port) and text-only lines with the emitter of
// app/runtime/output.h in the same row function. A view that has no JSON may print
// its text by .text. Only cards whose worker left status 0 are shown; the
// others' error texts went to stderr first, with the blank lines of .errors
// around them.
//
// An action prints "NIC <uuid> (<bdf>) : Successful" or "Unsuccessful" per
// card between blank lines, then the failed cards' texts on stderr (other
// orders: .layout; other result texts: .line, which may be several rows of a
// table whose header .head prints):
//
//   return card_action_run<card_config_preference_update_ctxt_s>(this, {
//       .work = {.cb = card_config_preference_update_cb, .fill = [&](auto& c) { c.preference = mode; }},
//   });
//
// What both share:
// - The selection: the form the worker's context asks for (card records,
//   API handles, or a port worker's cards and ports; card_cmd_select), or
//   the form and options .selection names (a LIF's card, say). Flag rules
//   that come before it are the node's (Command::AddFlagRules); checks that
//   come after it go in .checks (CheckFlags with a second table).
// - The workers (card_work_s, app/runtime/card_workers.h): the callback, the
//   time-out, the card lock held around each worker (.lock), a forked query
//   per card (.fork), the failure text. A context's member `cmd`, when it has
//   one, points at the command: the worker reads the command's flags there,
//   and a context of a port worker gets the ports --port named on its card.
//   .fill sets what differs per card.
// - .report: the command's own report of the workers' contexts, in place of
//   the view's output or the action's layout; it returns the result.
// An action may also show a live progress table while its workers run
// (.progress, with a soft and a hard time-out), and hold termination signals
// while its workers write cards' flash (.work.interrupt).
//
// Both return the command's result: 0, or -1 when a card failed or the
// selection could not read a detected card (failed_cards).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "app/runtime/card_cmd.h"
#include "app/runtime/card_select.h"
#include "app/runtime/card_workers.h"
#include "app/runtime/output.h"
#include "app/runtime/port_cmd.h"
#include "app/runtime/progress_table.h"
#include "base/card_prefix.h"
#include "base/root_dir.h"
#include "nic_ipc/nic_ipc_pci.h"

// --- the passes over the workers' results ---

// The blank lines around a command's error texts; the views differ in these.
struct card_error_pass_opts_s {
    bool blank_first = false;         // one "\n" on stdout before the pass, always
    bool blank_before_first = false;  // one "\n" on stdout before the first error text
    bool blank_after_errors = false;  // one "\n" on stdout after the pass, when an error was written
    bool blank_after = false;         // one "\n" on stdout after the pass, always
    const char* error_tail = "";      // written on stderr after each error text
    bool quiet = false;               // failures counted, no text written (the command said it already)
    bool on_stdout = false;           // the error texts go to stdout, a report among the output
    // A titled list (the RDMA views' "Card errors :", "Lif errors :"): the
    // header once before the first error text, on stdout unless
    // header_on_stderr; the text_prefix before each text, on its stream.
    const char* header = nullptr;
    bool header_on_stderr = false;
    const char* text_prefix = "";
};

struct card_report_s {
    size_t failed = 0;   // cards whose status is not 0
    size_t written = 0;  // error texts written (a failed card may have none)
};

// One failed card of the pass: counted, and its error text, when it has one
// and the pass is not quiet, written to stderr as it stands (it carries card
// data and is never a format).
void card_report_error(card_report_s* rep, const std::string& error, const card_error_pass_opts_s& opts);

// The error pass over the cards whose status is not 0, in card order.
template <class Ctx>
card_report_s card_error_pass(const std::vector<std::shared_ptr<Ctx>>& ctxts, const card_error_pass_opts_s& opts) {
    card_report_s rep;
    if (opts.blank_first) fputs("\n", stdout);
    for (const auto& ctxt : ctxts) {
        if (ctxt->status != 0) card_report_error(&rep, ctxt->error, opts);
    }
    if ((rep.written && opts.blank_after_errors) || opts.blank_after) fputs("\n", stdout);
    return rep;
}

// The LIF pass of the RDMA views: over the cards whose status is 0 and
// whose result(ctxt) is not 0, the error texts of their failed LIFs
// (lifs(ctxt): a range of records with status and error), as the error
// pass writes a card's. *result becomes each such card's result in turn.
template <class Ctx, class Result, class Lifs>
card_report_s card_lif_error_pass(const std::vector<std::shared_ptr<Ctx>>& ctxts, const card_error_pass_opts_s& opts,
                                  Result&& result_of, Lifs&& lifs_of, int* result) {
    card_report_s rep;
    if (opts.blank_first) fputs("\n", stdout);
    for (const auto& ctxt : ctxts) {
        if (ctxt->status != 0 || result_of(*ctxt) == 0) continue;
        *result = result_of(*ctxt);
        for (const auto& lif : lifs_of(*ctxt)) {
            if (lif.status != 0) card_report_error(&rep, lif.error, opts);
        }
    }
    if ((rep.written && opts.blank_after_errors) || opts.blank_after) fputs("\n", stdout);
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
inline int card_report_result(const card_report_s& rep, const std::vector<std::string>& failed_cards) {
    if (!failed_cards.empty()) return -1;
    return rep.failed ? -1 : 0;
}

// The status of the last card in card order whose status is not 0 (a lock's
// result, a tool's exit code), or 0 when every card succeeded: the result of
// the commands whose callers read a card's own failure from it.
template <class Ctx>
int32_t card_result_last_failed(const std::vector<std::shared_ptr<Ctx>>& ctxts) {
    int32_t result = 0;
    for (const auto& ctxt : ctxts) {
        if (ctxt->status != 0) result = ctxt->status;
    }
    return result;
}

// The command's result from its report: card_report_result, or with
// last_failed the last failed card's status (a card selection could not
// read still makes it -1).
template <class Ctx>
int card_run_result(const card_report_s& rep, const std::vector<std::string>& failed_cards,
                    const std::vector<std::shared_ptr<Ctx>>& ctxts, bool last_failed) {
    if (!last_failed || !failed_cards.empty()) return card_report_result(rep, failed_cards);
    return card_result_last_failed(ctxts);
}

// A per-card output file (a card's log, dump or table in a directory the
// user or the operational directory names): opened with root_file_open (no
// link followed, nothing but a regular file of one name, no wait on a FIFO),
// made 0644 when missing, truncated (O_TRUNC) or appended to (O_APPEND) as
// flags say, the parts written whole in order, closed. 0; -1 when it could
// not be opened; else the error number of the write that failed (the file
// keeps what was written before). *why (may be null) says why in words.
int card_file_write(const std::string& path, int flags, std::initializer_list<std::string_view> parts,
                    std::string* why);
// The same for the file name in a directory root holds under the
// operational one (root_dir_open, base/root_dir.h), made relative to it.
int card_file_write(const root_dir_s& dir, std::string_view name, int flags,
                    std::initializer_list<std::string_view> parts, std::string* why);

// The stream of a command's --log-file, which its workers share: opened as
// card_file_write opens a file, truncated; closed when its last holder lets
// it go (a worker abandoned at the deadline may still write to it). Null
// after "ERROR - Failed to open log file <path>, doesn't exist or not
// accessible" on stderr.
std::shared_ptr<FILE> card_log_stream_open(const std::string& path);

// What .checks returns when the command finds, after its selection, that
// there is nothing to do on the cards (it said so itself): the command ends
// there with 0 and no worker starts.
constexpr int32_t CARD_RUN_NOTHING_TO_DO = INT32_MIN;

// --- the run: selection and workers, whatever the command's output ---

// What the runner knows of one card's worker, for its row of a progress
// table.
struct card_progress_card_s {
    bool finished = false;  // the worker is done with the card (returned, given up at the deadline, or never started)
    bool ran = false;       // the worker started on the card (its lock taken)
    std::string elapsed;    // "mm:ss.mmm" of its run once it returned; empty otherwise
};

// A live progress table while the workers run (app/runtime/progress_table.h): one
// row per card, its cells from the card's context as the worker publishes
// it (read only what the worker writes safely: atomics, or under a lock),
// finished as the runner sees the worker. The table ends once every row is
// finished.
template <class Ctx>
struct card_progress_s {
    progress_layout_s layout = {};  // no row_fmt: no table
    bool quiet = false;             // nothing drawn; the ticks and the time-outs stay the same
    std::function<void(const Ctx& ctxt, const card_progress_card_s& card, const progress_tick_s& tick,
                       progress_cells_s* cells)>
        cells = nullptr;
    // The soft time-out: from the first tick at which the table has run this
    // many seconds, each card still running gets soft_stop (every tick, so
    // it must be idempotent), which asks its worker to stop where it safely
    // can; the table keeps waiting for it. Negative: none.
    int soft_timeout_s = -1;
    void (*soft_stop)(Ctx& ctxt) = nullptr;
    // The hard time-out: the workers' waits on their cards end this many
    // seconds after the command's deadline (a clean-up that still needs the
    // card), and a worker still running then is given up.
    int hard_grace_s = 0;
};

// --- views ---

template <class Ctx>
struct card_view_s {
    card_select_opts_s selection = {};          // the runner's selection: its form and options
    std::function<int32_t()> checks = nullptr;  // after the selection, before the workers; 0, the result,
                                                // or CARD_RUN_NOTHING_TO_DO
    card_work_s<Ctx> work;                      // the worker, its time-out
    card_error_pass_opts_s errors = {};
    // Printed after the error pass, before the cards' text, unless every card
    // wrote an error text: what the columns of the cards' tables mean.
    std::string legend = {};
    table_s table = {};                       // the text view as a table; no columns: a block per card
    bool detail = false;                      // the block per card in place of the table
    const char* detail_fmt = "%-30s : %s\n";  // a line of the block, from label and value
    bool card_head = false;                   // "NIC : <uuid> (<bdf>)\n\n" before each block
    std::string card_tail = {};               // after each block
    std::function<void(out_fields_s& out, const Ctx& ctxt)> row = nullptr;  // the fields of one card
    // The text of one card, printed by the view itself, in place of the row's
    // table row or lines: a text-only view (a brief table, a history); the
    // row then gives the card's JSON only, when the view has any.
    std::function<void(const Ctx& ctxt)> text = nullptr;
    // The text (by .text, or the row) also for cards whose status is not 0,
    // which show what they gathered before failing (a late card's context
    // holds nothing).
    bool text_failed = false;
    // The same for the JSON document: a failed card has its object too,
    // with what the row makes of its context (a late card's holds nothing).
    bool json_failed = false;
    // A card that has nothing to show (no LIFs, no queues): it prints no
    // text and adds no JSON object; no document is printed when no card is
    // left.
    std::function<bool(const Ctx& ctxt)> skip = nullptr;
    // The whole output in place of the above, from the contexts in card
    // order; returns the command's result (failed_cards included). It may
    // print the above itself and add to it (card_view_report).
    std::function<int(const std::vector<std::shared_ptr<Ctx>>& ctxts)> report = nullptr;
    // The result is the last failed card's status in place of -1
    // (card_result_last_failed).
    bool result_last_failed = false;
    // With --json, the document also when no card succeeded (its "nic" then
    // the empty text): the views whose readers always parse one.
    bool json_always = false;
    // The extra line feed after the document that most views print.
    bool json_line_after = true;
    // With --json, each card's object written as its row makes it
    // (json_writer_s) rather than kept as a tree until the last card and
    // printed then: the same document without a node per field, for a view
    // whose rows put their fields in document order (a list's items right
    // after the list, before the next field of the object that holds it).
    bool json_streamed = false;
};

// The output pass of a view, whatever its card context.
class card_view_pass_s {
public:
    card_view_pass_s(bool json, bool detail, const table_s& table, const char* detail_fmt, bool card_head,
                     const std::string& card_tail, const json_print_s& json_how, bool json_streamed = false);
    template <class Ctx>
    card_view_pass_s(bool json, const card_view_s<Ctx>& view)
        : card_view_pass_s(json, view.detail, view.table, view.detail_fmt, view.card_head, view.card_tail,
                           {.always = view.json_always, .line_after = view.json_line_after},
                           view.json_streamed) {}
    card_view_pass_s(const card_view_pass_s&) = delete;
    card_view_pass_s& operator=(const card_view_pass_s&) = delete;

    // Where the card's fields go, set up for it.
    out_fields_s& card_begin(const std::string& uuid, const std::string& bdf);
    void card_end();
    // After the last card: the JSON document.
    void end();

private:
    enum mode_e { MODE_TABLE, MODE_DETAIL, MODE_JSON };
    mode_e mode_;
    table_s table_;
    const char* detail_fmt_;
    bool card_head_;
    std::string card_tail_;
    json_print_s json_how_;
    json_doc_s doc_;
    std::optional<json_writer_s> writer_;  // the document written as it is made (json_streamed)
    out_fields_s out_;
};

namespace card_run_detail {

template <class Ctx>
constexpr bool k_handle_ctxt = std::is_same_v<card_ctxt_id_t<Ctx>, jvx_card_handle_s>;
template <class Ctx>
constexpr bool k_record_ctxt = std::is_same_v<card_ctxt_id_t<Ctx>, card_s>;

// The selection form a worker's context asks for.
template <class Ctx>
constexpr card_select_form_e form_of(card_select_form_e given) {
    if (given != CARD_SELECT_AUTO) return given;
    if constexpr (std::is_base_of_v<port_cmd_ctxt_s, Ctx>) {
        return CARD_SELECT_PORTS;
    } else if constexpr (k_handle_ctxt<Ctx>) {
        return CARD_SELECT_HANDLES;
    } else {
        return CARD_SELECT_RECORDS;
    }
}

// The command's selection, then the checks after it: 0, or the command's
// result (-1, or what a check returned).
template <class Ctx, class X>
int32_t select(X* cmd, const card_select_opts_s& opts, const std::function<int32_t()>& checks) {
    static_assert(std::is_base_of_v<card_cmd_s, X>, "a per-card command derives from card_cmd_s (app/runtime/card_cmd.h)");
    card_select_opts_s given = opts;
    given.form = form_of<Ctx>(opts.form);
    if (card_cmd_select(cmd, given) != 0) return -1;
    return checks ? checks() : 0;
}

// f on what the workers start from: the selected cards or handles, or the
// cards' BDFs for contexts named by a bare card id.
template <class Ctx, class X, class F>
auto with_selected(X* cmd, F&& f) {
    if constexpr (k_handle_ctxt<Ctx>) {
        return f(cmd->handles);
    } else if constexpr (k_record_ctxt<Ctx>) {
        return f(cmd->cards);
    } else {
        std::vector<card_ctxt_id_t<Ctx>> ids;
        for (const card_s& card : cmd->cards) ids.push_back(card.bdf);
        return f(ids);
    }
}

// The workers as the command gives them; each context gets the command
// (member cmd) and a port worker's the ports named on its card.
template <class Ctx, class X>
card_work_s<Ctx> work_of(X* cmd, const card_work_s<Ctx>& work) {
    constexpr bool ports = std::is_base_of_v<port_cmd_ctxt_s, Ctx>;
    constexpr bool command = requires(Ctx& c) { c.cmd = std::declval<const X*>(); };
    if constexpr (ports || command) {
        card_work_s<Ctx> named = work;
        named.fill = [cmd, fill = work.fill](Ctx& ctxt) {
            if constexpr (ports) ctxt.ifindexes = port_cmd_ports_of(cmd->card_ports, ctxt.card.uuid);
            if constexpr (command) ctxt.cmd = cmd;
            if (fill) fill(ctxt);
        };
        return named;
    } else {
        return work;
    }
}

// One look at the bus for the selection and every worker, when the work
// asks for it.
struct bus_scan_s {
    explicit bus_scan_s(bool wanted) {
        if (wanted) scan.emplace();
    }
    std::optional<nic_ipc_scan_scope> scan;
};

// The command's time-out: its one deadline, which selection's card reads and
// the workers share, is fixed from it before selection.
template <class Ctx>
std::chrono::milliseconds timeout_of(const card_work_s<Ctx>& work) {
    return card_work_timeout(work);
}

// The workers of a command on its selected cards, to their end; with a
// progress table, drawn while they run; with termination signals held
// (work.interrupt), taken while they run.
template <class Ctx, class X>
std::vector<std::shared_ptr<Ctx>> workers_run(X* cmd, const card_work_s<Ctx>& given,
                                              const card_progress_s<Ctx>* progress,
                                              card_signals_hold_s* held = nullptr) {
    card_work_s<Ctx> work = work_of(cmd, given);
    card_job_wrap_t wrap = nullptr;
    if (work.bus_scan_shared) {
        wrap = [scan = nic_ipc_scan_scope::shared()](const std::function<void()>& job) {
            nic_ipc_scan_scope found(scan);
            job();
        };
    }
    return with_selected<Ctx>(cmd, [&](const std::vector<card_ctxt_id_t<Ctx>>& ids) {
        if (work.timeout_for) {
            work.timeout_s = work.timeout_for(ids.size());
            work.timeout_ms = 0;
            work.fixed_timeout = true;
            if (card_cmd_scope* scope = card_cmd_scope::current()) {
                scope->deadline = std::chrono::steady_clock::now() + std::chrono::seconds(work.timeout_s);
            }
        }
        const bool table = progress && progress->layout.row_fmt;
        if (!table && !held) return card_workers_run<Ctx>(ids, work, wrap);
        card_workers_async<Ctx> workers(ids, work, std::chrono::seconds(table ? progress->hard_grace_s : 0), wrap);
        // The signal that asks the command to stop reaches every card still
        // running; a later one is the user's insistence (card_signals_hold_s).
        auto signals = [&](int wait_ms) {
            if (!held || held->take(wait_ms) == 0) return;
            for (size_t i = 0; i < ids.size(); i++) {
                if (!workers.ended(i)) work.interrupt(workers.live(i));
            }
        };
        if (!table) {
            for (size_t i = 0; i < ids.size();) {
                if (workers.ended(i)) {
                    i++;
                } else {
                    signals(100);
                }
            }
            return workers.join();
        }
        card_progress_card_s card;
        progress_table_run(progress->layout, ids.size(), progress->quiet,
                           [&](size_t i, const progress_tick_s& tick, progress_cells_s* cells) {
                               if (i == 0) signals(0);
                               card.finished = workers.ended(i);
                               if (!card.finished && progress->soft_timeout_s >= 0 &&
                                   tick.seconds >= static_cast<uint32_t>(progress->soft_timeout_s) &&
                                   progress->soft_stop) {
                                   progress->soft_stop(workers.live(i));
                               }
                               const card_worker_note_s& note = workers.note(i);
                               card.ran = note.ran.load(std::memory_order_acquire);
                               const int64_t ms = note.run_ms.load(std::memory_order_acquire);
                               card.elapsed = ms >= 0 ? progress_elapsed_text(ms) : std::string();
                               progress->cells(workers.live(i), card, tick, cells);
                               cells->finished = card.finished;
                           });
        return workers.join();
    });
}

// One card's row (or nothing, when the view skips the card) into the pass.
template <class Ctx>
void view_row(const card_view_s<Ctx>& view, card_view_pass_s& pass, const Ctx& ctxt) {
    if (view.skip && view.skip(ctxt)) return;
    const auto& id = card_ctxt_id(ctxt);
    view.row(pass.card_begin(id.uuid, id.bdf), ctxt);
    pass.card_end();
}

// The output of a view whose workers have run, into pass.
template <class Ctx, class X>
int view_output(X* cmd, const std::vector<std::shared_ptr<Ctx>>& ctxts, const card_view_s<Ctx>& view,
                card_view_pass_s& pass, card_report_s* report) {
    const bool json = cmd->json;
    card_report_s rep = card_error_pass(ctxts, view.errors);
    if (!json && !view.legend.empty() && rep.written < ctxts.size()) fputs(view.legend.c_str(), stdout);
    auto show = [&](const Ctx& ctxt) {
        if (!view.text || json) return view_row(view, pass, ctxt);
        if (!(view.skip && view.skip(ctxt))) view.text(ctxt);
    };
    if (json ? view.json_failed : view.text_failed) {
        for (const auto& ctxt : ctxts) show(*ctxt);
    } else {
        card_output_pass(ctxts, show);
    }
    pass.end();
    if (report) *report = rep;
    return card_run_result(rep, cmd->failed_cards, ctxts, view.result_last_failed);
}

}  // namespace card_run_detail

// The output of a view whose workers have run, as the runner prints it when
// the view has no .report of its own (which view's is not used): the error
// pass, the legend, the cards' text or JSON; the command's result, and the
// error pass's count in *report (may be null). A view's own .report calls it
// to print the usual output and adds to it:
//
//   view.report = [this, plain = view](const auto& ctxts) {
//       card_report_s rep;
//       const int rc = card_view_report(this, ctxts, plain, &rep);
//       if (rep.written == 0) ...;
//       return rc;
//   };
template <class Ctx, class X>
int card_view_report(X* cmd, const std::vector<std::shared_ptr<Ctx>>& ctxts, const card_view_s<Ctx>& view,
                     card_report_s* report = nullptr) {
    card_view_pass_s pass(cmd->json, view);
    return card_run_detail::view_output(cmd, ctxts, view, pass, report);
}

template <class Ctx, class X>
int card_view_run(X* cmd, const card_view_s<Ctx>& view) {
    card_cmd_scope scope(card_run_detail::timeout_of(view.work));
    card_run_detail::bus_scan_s scan(view.work.bus_scan_shared);
    if (const int32_t rc = card_run_detail::select<Ctx>(cmd, view.selection, view.checks)) {
        return rc == CARD_RUN_NOTHING_TO_DO ? 0 : rc;
    }
    card_view_pass_s pass(cmd->json, view);
    auto ctxts = card_run_detail::workers_run<Ctx>(cmd, view.work, nullptr);
    if (view.report) return view.report(ctxts);
    return card_run_detail::view_output(cmd, ctxts, view, pass, nullptr);
}

// --- actions ---

enum card_action_layout_e {
    // "\n", a result line per card, "\n" (.lines_blank); then the error pass
    // of .errors, by default the error texts and one "\n" on stdout after
    // them when any was written.
    CARD_ACTION_LINES_FIRST,
    // The error texts, each followed by "\n" on stderr, and one "\n" on stdout
    // after them when any was written; then the result line of each card that
    // succeeded.
    CARD_ACTION_ERRORS_FIRST,
    // Card by card: the result line of a card that succeeded, the error text
    // of one that failed.
    CARD_ACTION_IN_ORDER,
};

// CARD_ACTION_LINES_FIRST: the "\n" on stdout before the lines (and their
// head), and the one after them.
struct card_lines_blank_s {
    bool before = true;
    bool after = true;
};

template <class Ctx>
struct card_action_s {
    card_select_opts_s selection = {};          // the runner's selection: its form and options
    std::function<int32_t()> checks = nullptr;  // after the selection, before the workers; 0, the result,
                                                // or CARD_RUN_NOTHING_TO_DO
    card_work_s<Ctx> work;                      // the worker, its time-out, what it is given
    card_progress_s<Ctx> progress = {};         // a live progress table while the workers run
    card_action_layout_e layout = CARD_ACTION_LINES_FIRST;
    // A card's whole result line; default the card prefix and "Successful\n"
    // for status 0, else "Unsuccessful\n".
    std::function<std::string(const Ctx& ctxt)> line = nullptr;
    // CARD_ACTION_LINES_FIRST: printed after the first "\n", before the lines
    // (the header of a table whose rows the lines are).
    std::function<void()> head = nullptr;
    card_lines_blank_s lines_blank = {};
    // CARD_ACTION_LINES_FIRST: the error pass after the lines.
    card_error_pass_opts_s errors = {.blank_after_errors = true};
    // The whole report in place of the layout's, from the contexts in card
    // order; returns the command's result (failed_cards included).
    std::function<int(const std::vector<std::shared_ptr<Ctx>>& ctxts)> report = nullptr;
    // The result is the last failed card's status in place of -1
    // (card_result_last_failed).
    bool result_last_failed = false;
};

// "NIC <uuid> (<bdf>) : Successful\n" or "... : Unsuccessful\n".
template <class Id>
std::string card_action_line(const Id& id, int32_t status) {
    return nic_msg_format(id, status == 0 ? "Successful\n" : "Unsuccessful\n");
}

// "NIC <uuid> (<bdf>), Port <physical port> : Successful\n" or "... :
// Unsuccessful\n": an action on one front-panel port of each card.
template <class Id>
std::string card_port_action_line(const Id& id, uint32_t physical_port, int32_t status) {
    std::string line = "NIC ";
    line += id.uuid;
    line += " (";
    line += id.bdf;
    line += "), Port ";
    line += std::to_string(physical_port);
    line += status == 0 ? " : Successful\n" : " : Unsuccessful\n";
    return line;
}

// A result line on stdout, as it stands.
void card_action_line_print(const std::string& line);

// The report of an action whose workers have run: the result lines and the
// error texts in the action's layout (or its own .report), and the command's
// result.
template <class Ctx, class X>
int card_action_report(X* cmd, const std::vector<std::shared_ptr<Ctx>>& ctxts, const card_action_s<Ctx>& action) {
    if (action.report) return action.report(ctxts);
    auto print_line = [&](const Ctx& ctxt) {
        card_action_line_print(action.line ? action.line(ctxt) : card_action_line(card_ctxt_id(ctxt), ctxt.status));
    };
    card_report_s rep;
    switch (action.layout) {
        case CARD_ACTION_LINES_FIRST: {
            if (action.lines_blank.before) fputs("\n", stdout);
            if (action.head) action.head();
            for (const auto& ctxt : ctxts) print_line(*ctxt);
            if (action.lines_blank.after) fputs("\n", stdout);
            rep = card_error_pass(ctxts, action.errors);
            break;
        }
        case CARD_ACTION_ERRORS_FIRST:
            rep = card_error_pass(ctxts, {.blank_after_errors = true, .error_tail = "\n"});
            card_output_pass(ctxts, print_line);
            break;
        case CARD_ACTION_IN_ORDER:
            for (const auto& ctxt : ctxts) {
                if (ctxt->status == 0) {
                    print_line(*ctxt);
                } else {
                    card_report_error(&rep, ctxt->error, {});
                }
            }
            break;
    }
    return card_run_result(rep, cmd->failed_cards, ctxts, action.result_last_failed);
}

template <class Ctx, class X>
int card_action_run(X* cmd, const card_action_s<Ctx>& action) {
    // Held from before the selection, so that no thread the command starts
    // (a card read the selection gave up on, say) takes a signal itself.
    card_signals_hold_s held(action.work.interrupt != nullptr);
    card_cmd_scope scope(card_run_detail::timeout_of(action.work));
    card_run_detail::bus_scan_s scan(action.work.bus_scan_shared);
    if (const int32_t rc = card_run_detail::select<Ctx>(cmd, action.selection, action.checks)) {
        return rc == CARD_RUN_NOTHING_TO_DO ? 0 : rc;
    }
    auto ctxts = card_run_detail::workers_run<Ctx>(cmd, action.work, &action.progress, held.held() ? &held : nullptr);
    held.end_if_asked();
    const int rc = card_action_report(cmd, ctxts, action);
    // Interrupted, the command did not do all it was asked, whatever its
    // cards say.
    return held.first != 0 && rc == 0 ? -1 : rc;
}
