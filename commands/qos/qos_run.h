// What every QoS command and packet-buffer view shares: the selection of its
// cards and, per card, of the ports to work on (--card, --bdf, --port); the
// per-card context its worker fills; the per-port worker loop; and the run on
// the per-card runner (app/card_run.h) in the two orders of the QoS commands.
//
// A command class holds the selection's members besides its flags:
//
//   class ShowPFCCommand {
//   public:
//       Cobalt::Talkback talkback;
//       bool json;
//       std::vector<jvx_card_handle_s> handles;  // the selected cards
//       qos_port_map_t ports;                    // card UUID to the ports to work on
//       ...
//   };
//
// A view: "\n", the failed cards' texts, "\n" after them when any, then the
// report or the JSON of each card that succeeded, which the row writes:
//
//   return card_view_run<qos_pfc_ctxt_s>(this, {
//       .select = qos_selection(this),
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

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "api/jvx_card_handle.h"
#include "api/jvx_common.h"
#include "api/jvx_status.h"
#include "app/card_run.h"
#include "app/output.h"
#include "cli/cobalt.h"
#include "nic_ipc/nic_ipc_pci.h"

// Card UUID to the port UUIDs of that card to work on, in the card's order.
using qos_port_map_t = std::unordered_map<std::string, std::vector<std::string>>;

// Fills *handles (appended) and *ports from the three flag texts: the cards
// of --card or --bdf (or every card), each with all its ports; with a port
// UUID, only the first card that reports it, with that one port, and no card
// at all when none does. Messages on stderr; 0 or -1.
int32_t qos_card_port_select(const std::string& card, const std::string& bdf, const std::string& port,
                             std::vector<jvx_card_handle_s>* handles, qos_port_map_t* ports);

// qos_card_port_select on the command's "card", "bdf" and "port" flags.
int32_t qos_show_select(Cobalt::detail::CommandObject command, std::vector<jvx_card_handle_s>* handles,
                        qos_port_map_t* ports);
template <class X>
int32_t qos_show_select(X* command) {
    return qos_show_select(command, &command->handles, &command->ports);
}
// The same as a runner's .select.
template <class X>
std::function<int32_t()> qos_selection(X* command) {
    return [command] { return qos_show_select(command); };
}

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
    // Every API call opens the card's channel by its BDF, which means finding
    // the card's functions on the bus: the workers share one look at it
    // (nic_ipc_scan_scope) in place of one per call.
    std::shared_ptr<const nic_ipc_scan_fns_s> scan;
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
    nic_ipc_scan_scope found(ctxt.scan);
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
// seconds, and per card its ports, the request values and the look at the bus
// taken once when the first card is filled (the selection's, when the run
// holds a nic_ipc_scan_scope around selection and workers).
template <class Ctx, class X>
card_work_s<Ctx> qos_work(X* command, void (*cb)(Ctx&), const decltype(Ctx::req)& req = {}) {
    auto scan = std::make_shared<std::shared_ptr<const nic_ipc_scan_fns_s>>();
    return {.cb = cb, .fill = [command, req, scan](Ctx& c) {
                c.ports = qos_ports_of(command->ports, c.handle.uuid);
                c.req = req;
                if (!*scan) {
                    nic_ipc_scan_scope taken;
                    *scan = nic_ipc_scan_scope::shared();
                }
                c.scan = *scan;
            }};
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
// result table, the failed cards' texts. note: printed after the rows when a
// card succeeded.
template <class Ctx, class X>
int qos_update_run(X* command, void (*cb)(Ctx&), const decltype(Ctx::req)& req = {}, std::string note = {}) {
    nic_ipc_scan_scope scan;  // one look at the bus for the selection and every worker
    return card_action_run<Ctx>(command, {
        .select = qos_selection(command),
        .work = qos_work(command, cb, req),
        .layout = CARD_ACTION_LINES_FIRST,
        .line = [](const Ctx& c) { return qos_result_rows(c.handle, c.status, c.results); },
        .head = qos_result_table_header_print,
        .note = std::move(note),
    });
}

// "DSCP" (1), "PCP" (2) or "none".
const char* qos_classification_type_str(uint32_t type);
// The names of purpose bits 0 to 4 that are set, in bit order, joined by
// ", "; "none" when none is.
std::string qos_purpose_to_str(uint32_t purpose);
// The list's values in decimal, joined by ",".
std::string qos_join(const std::vector<uint32_t>& values);
