// What every QoS command and packet-buffer view shares: the selection of its
// cards and, per card, of the ports to work on (--card, --bdf, --port: the QoS
// form of the runner's selection); the per-card context its worker fills; the
// per-port worker loop; and the run on the per-card runner (app/runtime/card_run.h)
// in the two orders of the QoS commands.
//
// A command class is a card_cmd_s (app/runtime/card_cmd.h): the runner fills its
// handles and, per card, its ports.
//
// A view: "\n", the failed cards' texts, "\n" after them when any, then the
// report or the JSON of each card that succeeded, which the row writes:
//
//   return card_view_run<qos_pfc_ctxt_s>(this, {
//       .selection = k_qos_selection,
//       .work = qos_work(this, handle_qos_pfc_get_cb),
//       .errors = k_qos_show_errors,
//       .row = [&](out_fields_s& out, const qos_pfc_ctxt_s& c) { qos_pfc_row(out, &table, c); },
//   });
//
// An update (and reset qos): "\n", the result table with a row per port a
// worker handled, "\n", then the failed cards' texts:
//
//   return qos_update_run(this, handle_qos_headroom_update_cb, req);
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/jvx_card_handle.h"
#include "api/jvx_common.h"
#include "api/jvx_status.h"
#include "app/runtime/card_run.h"
#include "app/runtime/output.h"
#include "cli/cobalt.h"

// The QoS form of the runner's selection: the cards of --card or --bdf (or
// every card), each with all its ports; with a port UUID, only the first card
// that reports it, with that one port, and no card at all when none does.
inline constexpr card_select_opts_s k_qos_selection{.form = CARD_SELECT_QOS_PORTS};

// The ports a card works on (none when the map has no entry for it).
const std::vector<std::string>& qos_ports_of(const qos_port_map_t& ports, const std::string& uuid);

struct qos_no_fields_s {};

// The context of one card: its handle and ports, the command's request values
// (req, without handle and port), and what the worker found.
template <class Rec, class Fields = qos_no_fields_s>
struct qos_card_ctxt_s {
    jvx_card_handle_s handle;
    std::vector<std::string> ports;  // in the card's order
    Fields req{};
    int32_t status = 0;  // 0, or -1 once a call failed
    std::string error;   // the card's last error text: card prefix, message, "\n"
    std::vector<Rec> results;  // one per port handled, in port order
};

// What a worker found on one port.
template <class Data = qos_no_fields_s>
struct qos_port_rec_s {
    int32_t status = 0;  // the card's status right after this port
    std::string port;
    Data data{};
};

// The context of an update: the request values, a {status, port} per port.
template <class Req>
using qos_update_ctxt_s = qos_card_ctxt_s<qos_port_rec_s<>, Req>;

// One call per port of ctxt.ports, in order, with req (ctxt.req by default)
// completed by the card's handle and the port; take(rsp, data) keeps what a
// good call answered. A failed call fails the card with the call's text; its
// port's record is kept, empty, and the ports after it are not asked.
template <class Ctx, class Req, class Rsp, class Take>
void qos_ports_call(Ctx& ctxt, jvx_status_e (*call)(Req*, Rsp*), Take take, Req req) {
    jvx_card_channel_keep kept;  // one channel for every call to the card
    ctxt.status = 0;
    req.handle = ctxt.handle;
    for (const std::string& port : ctxt.ports) {
        if (card_worker_abandoned()) return;
        req.port_uuid = port;
        Rsp rsp;
        auto& rec = ctxt.results.emplace_back();
        rec.port = port;
        if (call(&req, &rsp) == JVX_STATUS_OK) {
            take(rsp, rec.data);
        } else {
            ctxt.status = -1;
            ctxt.error = rsp.error;
        }
        rec.status = ctxt.status;
        if (ctxt.status != 0) return;
    }
}

// The worker of an update: call with ctxt.req on every port.
template <class Ctx, class Req, class Rsp>
void qos_ports_update(Ctx& ctxt, jvx_status_e (*call)(Req*, Rsp*)) {
    qos_ports_call(ctxt, call, [](const Rsp&, qos_no_fields_s&) {}, ctxt.req);
}

// The runner's work of a QoS command: the worker, the default time-out of 10
// seconds, and per card its ports and the request values. Every API call
// opens the card's channel by its BDF, which means finding the card's
// functions on the bus: the selection and the workers share one look at it.
template <class Ctx, class X>
card_work_s<Ctx> qos_work(X* command, void (*cb)(Ctx&), const decltype(Ctx::req)& req = {}) {
    return {.cb = cb,
            .fill =
                [command, req](Ctx& c) {
                    c.ports = qos_ports_of(command->ports, c.handle.uuid);
                    c.req = req;
                },
            .bus_scan_shared = true};
}

// The blank lines of every QoS view's error pass.
inline constexpr card_error_pass_opts_s k_qos_show_errors{.blank_first = true, .blank_after_errors = true};

// The result table's header: 140 dashes, "NIC", "PCIe BDF", "Port", "Status",
// 140 dashes.
void qos_result_table_header_print();
// The table rows of one card: "Unsuccessful" where the card and the port
// both failed, else "Successful".
std::string qos_result_rows(const jvx_card_handle_s& handle, int32_t status,
                            const std::vector<qos_port_rec_s<>>& results);

// The run of an update command: selection, the worker on every card, the
// result table, the failed cards' texts. note: after the rows, on a line of
// its own, when a card succeeded.
template <class Ctx, class X>
int qos_update_run(X* command, void (*cb)(Ctx&), const decltype(Ctx::req)& req = {}, std::string note = {}) {
    card_action_s<Ctx> action{
        .selection = k_qos_selection,
        .work = qos_work(command, cb, req),
        .layout = CARD_ACTION_LINES_FIRST,
        .line = [](const Ctx& c) { return qos_result_rows(c.handle, c.status, c.results); },
        .head = qos_result_table_header_print,
    };
    if (!note.empty()) {
        // The last card's rows carry it: the blank line after the rows ends its line.
        action.report = [command, plain = action, note](const std::vector<std::shared_ptr<Ctx>>& ctxts) {
            const bool ok = std::any_of(ctxts.begin(), ctxts.end(), [](const auto& c) { return c->status == 0; });
            card_action_s<Ctx> noted = plain;
            noted.line = [&](const Ctx& c) {
                std::string rows = qos_result_rows(c.handle, c.status, c.results);
                if (ok && &c == ctxts.back().get()) rows += "\n" + note;
                return rows;
            };
            return card_action_report(command, ctxts, noted);
        };
    }
    return card_action_run<Ctx>(command, action);
}

// "DSCP" (1), "PCP" (2) or "none".
const char* qos_classification_type_str(uint32_t type);
// The names of purpose bits 0 to 4 that are set, in bit order, joined by
// ", "; "none" when none is.
std::string qos_purpose_to_str(uint32_t purpose);
// The list's values in decimal, joined by ",".
std::string qos_join(const std::vector<uint32_t>& values);
