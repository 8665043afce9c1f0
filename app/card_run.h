// Per-card commands declared, not written out: a view (show ...) or an action
// (update, clear, reset ...) names its worker and its options, and a view one
// row function; the runner does what every such command does, in one order:
// card selection, one worker per card against one deadline (card_workers_run),
// the error pass of the failed cards' texts, then the output.
//
// A view. The row function writes each field of one card once, with its table
// column or line label and its JSON key side by side, so that the text and
// the JSON cannot drift apart:
//
//   class ShowMultiplaneStatusCommand {
//   public:
//       Cobalt::Talkback talkback;
//       bool json;
//       std::string card, bdf;                  // register_card_flags (app/card_flags.h)
//       std::vector<card_s> cards;              // the selection
//       std::vector<std::string> failed_cards;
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
// app/output.h in the same row function. A view that has no JSON may print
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
// Flag checks that come before the selection stay in Run, before the runner;
// a selection of another kind (or checks after it) goes in .select.
//
// A port command (its class holds the port selection members of
// app/port_cmd.h: port, card_ports) selects with port_cmd_select, and each
// card's context (a port_cmd_ctxt_s) gets the ports --port named on it.
//
// Both return the command's result: 0, or -1 when a card failed or the
// selection could not read a detected card (failed_cards). The command class
// holds the selection members: cards (handles, for contexts that hold a
// jvx_card_handle_s), failed_cards when its selection reports them, and for
// a view json.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "app/card_select.h"
#include "app/card_workers.h"
#include "app/output.h"
#include "app/port_cmd.h"
#include "base/card_prefix.h"

// --- the passes over the workers' results ---

// The blank lines around a command's error texts; the views differ in these.
struct card_error_pass_opts_s {
    bool blank_first = false;         // one "\n" on stdout before the pass, always
    bool blank_before_first = false;  // one "\n" on stdout before the first error text
    bool blank_after_errors = false;  // one "\n" on stdout after the pass, when an error was written
    bool blank_after = false;         // one "\n" on stdout after the pass, always
    const char* error_tail = "";      // written on stderr after each error text
};

struct card_report_s {
    size_t failed = 0;   // cards whose status is not 0
    size_t written = 0;  // error texts written (a failed card may have none)
};

// One failed card of the pass: counted, and its error text, when it has one,
// written to stderr as it stands (it carries card data and is never a format).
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

// show(ctxt) for every card whose status is 0, in card order.
template <class Ctx, class F>
void card_output_pass(const std::vector<std::shared_ptr<Ctx>>& ctxts, F&& show) {
    for (const auto& ctxt : ctxts) {
        if (ctxt->status == 0) show(static_cast<const Ctx&>(*ctxt));
    }
}

// -1 when a card failed or card selection could not read a detected card.
inline int card_report_result(const card_report_s& rep, const std::vector<std::string>* failed_cards) {
    if (failed_cards && !failed_cards->empty()) return -1;
    return rep.failed ? -1 : 0;
}

// --- views ---

template <class Ctx>
struct card_view_s {
    std::function<int32_t()> select = nullptr;  // in place of the selection from --card and --bdf; 0 or -1
    card_work_s<Ctx> work;                      // the worker, its time-out
    card_error_pass_opts_s errors = {};
    table_s table = {};                       // the text view as a table; no columns: a block per card
    bool detail = false;                      // the block per card in place of the table
    const char* detail_fmt = "%-30s : %s\n";  // a line of the block, from label and value
    bool card_head = false;                   // "NIC : <uuid> (<bdf>)\n\n" before each block
    std::string card_tail = {};               // after each block
    bool table_blank_unless_errors = false;   // one "\n" after the table when no error text was written
    std::function<void(out_fields_s& out, const Ctx& ctxt)> row = nullptr;  // the fields of one card
    // The text of one card, printed by the view itself, in place of the row's
    // table row or lines: a text-only view (a brief table, a history); the
    // row then gives the card's JSON only, when the view has any.
    std::function<void(const Ctx& ctxt)> text = nullptr;
    // The text also for cards whose status is not 0, which show what they
    // gathered before failing (a late card's context holds nothing).
    bool text_failed = false;
};

// The output pass of a view, whatever its card context.
class card_view_pass_s {
public:
    card_view_pass_s(bool json, bool detail, const table_s& table, const char* detail_fmt, bool card_head,
                     const std::string& card_tail, bool table_blank_unless_errors);
    card_view_pass_s(const card_view_pass_s&) = delete;
    card_view_pass_s& operator=(const card_view_pass_s&) = delete;

    // Where the card's fields go, set up for it.
    out_fields_s& card_begin(const std::string& uuid, const std::string& bdf);
    void card_end();
    // After the last card: the JSON document, or the table's closing line.
    void end(const card_report_s& rep);

private:
    enum mode_e { MODE_TABLE, MODE_DETAIL, MODE_JSON };
    mode_e mode_;
    table_s table_;
    const char* detail_fmt_;
    bool card_head_;
    std::string card_tail_;
    bool table_blank_unless_errors_;
    json_doc_s doc_;
    out_fields_s out_;
};

namespace card_run_detail {

template <class Ctx>
constexpr bool k_handle_ctxt = std::is_same_v<card_ctxt_id_t<Ctx>, jvx_card_handle_s>;

template <class X>
constexpr bool k_port_cmd = requires(X* cmd) {
    cmd->port;
    cmd->card_ports;
};

// The command's selection: its own, a port command's, or from its --card and
// --bdf flags.
template <class Ctx, class X>
int32_t select(X* cmd, const std::function<int32_t()>& own) {
    if (own) return own() == 0 ? 0 : -1;
    if constexpr (k_port_cmd<X>) {
        return port_cmd_select(cmd);
    } else if constexpr (k_handle_ctxt<Ctx>) {
        return card_select_jvx_from_flags(cmd, &cmd->handles);
    } else if constexpr (requires { cmd->failed_cards; }) {
        return card_select_from_flags(cmd);
    } else {
        // A command without failed_cards keeps no list of unreadable cards.
        return card_select_from_flags(cmd, &cmd->cards, nullptr);
    }
}

// What the workers start from: the selected cards, or handles.
template <class Ctx, class X>
const std::vector<card_ctxt_id_t<Ctx>>& selected(X* cmd) {
    if constexpr (k_handle_ctxt<Ctx>) {
        return cmd->handles;
    } else {
        return cmd->cards;
    }
}

// The workers as the command gives them; a port command's contexts also get
// the ports named on their card.
template <class Ctx, class X>
card_work_s<Ctx> work_of(X* cmd, const card_work_s<Ctx>& work) {
    if constexpr (k_port_cmd<X> && std::is_base_of_v<port_cmd_ctxt_s, Ctx>) {
        card_work_s<Ctx> named = work;
        named.fill = [cmd, fill = work.fill](Ctx& ctxt) {
            ctxt.ifindexes = port_cmd_ports_of(cmd->card_ports, ctxt.card.uuid);
            if (fill) fill(ctxt);
        };
        return named;
    } else {
        return work;
    }
}

template <class X>
const std::vector<std::string>* failed_cards(X* cmd) {
    if constexpr (requires { cmd->failed_cards; }) {
        return &cmd->failed_cards;
    } else {
        return nullptr;
    }
}

}  // namespace card_run_detail

namespace card_run_detail {

// The command's time-out: its one deadline, which selection's card reads and
// the workers share, is fixed from it before selection.
template <class Ctx>
int timeout_of(const card_work_s<Ctx>& work) {
    return work.fixed_timeout ? work.timeout_s : cmd_timeout_get(work.timeout_s);
}

}  // namespace card_run_detail

template <class Ctx, class X>
int card_view_run(X* cmd, const card_view_s<Ctx>& view) {
    card_cmd_scope scope(card_run_detail::timeout_of(view.work));
    if (card_run_detail::select<Ctx>(cmd, view.select) != 0) return -1;
    auto ctxts = card_workers_run<Ctx>(card_run_detail::selected<Ctx>(cmd), card_run_detail::work_of(cmd, view.work));

    card_report_s rep = card_error_pass(ctxts, view.errors);
    bool json = false;
    if constexpr (requires { cmd->json; }) json = cmd->json;
    card_view_pass_s pass(json, view.detail, view.table, view.detail_fmt, view.card_head, view.card_tail,
                          view.table_blank_unless_errors);
    if (view.text && view.text_failed && !json) {
        for (const auto& ctxt : ctxts) view.text(*ctxt);
    } else {
        card_output_pass(ctxts, [&](const Ctx& ctxt) {
            if (view.text && !json) return view.text(ctxt);
            const auto& id = card_ctxt_id(ctxt);
            view.row(pass.card_begin(id.uuid, id.bdf), ctxt);
            pass.card_end();
        });
    }
    pass.end(rep);
    return card_report_result(rep, card_run_detail::failed_cards(cmd));
}

// --- actions ---

enum card_action_layout_e {
    // "\n", a result line per card, "\n"; then the error texts, and one "\n"
    // on stdout after them when any was written.
    CARD_ACTION_LINES_FIRST,
    // The error texts, each followed by "\n" on stderr, and one "\n" on stdout
    // after them when any was written; then the result line of each card that
    // succeeded.
    CARD_ACTION_ERRORS_FIRST,
    // Card by card: the result line of a card that succeeded, the error text
    // of one that failed.
    CARD_ACTION_IN_ORDER,
};

template <class Ctx>
struct card_action_s {
    std::function<int32_t()> select = nullptr;  // in place of the selection from --card and --bdf; 0 or -1
    card_work_s<Ctx> work;                      // the worker, its time-out, what it is given
    card_action_layout_e layout = CARD_ACTION_LINES_FIRST;
    // A card's whole result line; default the card prefix and "Successful\n"
    // for status 0, else "Unsuccessful\n".
    std::function<std::string(const Ctx& ctxt)> line = nullptr;
    // CARD_ACTION_LINES_FIRST: printed after the first "\n", before the lines
    // (the header of a table whose rows the lines are).
    std::function<void()> head = nullptr;
    // CARD_ACTION_LINES_FIRST: when a card succeeded, "\n" and this text right
    // after the lines, ended by the "\n" that follows them.
    std::string note = {};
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
// error texts in the action's layout, and the command's result. (For a
// command that runs its workers itself, card_workers_async.)
template <class Ctx, class X>
int card_action_report(X* cmd, const std::vector<std::shared_ptr<Ctx>>& ctxts, const card_action_s<Ctx>& action) {
    auto print_line = [&](const Ctx& ctxt) {
        card_action_line_print(action.line ? action.line(ctxt) : card_action_line(card_ctxt_id(ctxt), ctxt.status));
    };
    card_report_s rep;
    switch (action.layout) {
        case CARD_ACTION_LINES_FIRST: {
            fputs("\n", stdout);
            if (action.head) action.head();
            bool ok = false;
            for (const auto& ctxt : ctxts) {
                print_line(*ctxt);
                ok |= ctxt->status == 0;
            }
            if (ok && !action.note.empty()) card_action_line_print("\n" + action.note);
            fputs("\n", stdout);
            rep = card_error_pass(ctxts, {.blank_after_errors = true});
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
    return card_report_result(rep, card_run_detail::failed_cards(cmd));
}

template <class Ctx, class X>
int card_action_run(X* cmd, const card_action_s<Ctx>& action) {
    card_cmd_scope scope(card_run_detail::timeout_of(action.work));
    if (card_run_detail::select<Ctx>(cmd, action.select) != 0) return -1;
    auto ctxts =
        card_workers_run<Ctx>(card_run_detail::selected<Ctx>(cmd), card_run_detail::work_of(cmd, action.work));
    return card_action_report(cmd, ctxts, action);
}
