#include "commands/qos/show_qos_pb.h"

#include <bitset>
#include <cinttypes>
#include <cstdio>

#include "api/jvx_qos_pb.h"
#include "api/jvx_qos_queue_map.h"
#include "app/runtime/card_flags.h"
#include "app/runtime/runtime.h"
#include "base/card_prefix.h"
#include "commands/qos/show_qos.h"

using Cobalt::detail::Command;

namespace {

constexpr const char* k_pb_port_usage = "Specify packet-buffer port values as comma separated list and/or ranges";

// The register views work on whole cards.
constexpr Cobalt::FlagRule k_whole_card_rules[] = {
    Cobalt::Refused("port", "ERROR - Incorrect usage, \"--port\" is not applicable. Please use \"--card\" or "
                            "\"--bdf\" option to picka card\n"),
};

}  // namespace

void ShowPacketBufferQueuemapCommand::RegisterFlags() {
    register_card_flags(this,
                        {.kind = CARD_FLAGS_INHERITED, .json = "Show QoS packet buffer queue-map in json format"});
}

void ShowPacketBufferXoffCommand::RegisterFlags() {
    register_card_flags(this, {.kind = CARD_FLAGS_INHERITED, .json = "Show QoS packet buffer xoff in json format"});
    Command::AddFlagRules(this, k_whole_card_rules);
}

void ShowPacketBufferConfigCommand::RegisterFlags() {
    register_card_flags(this,
                        {.kind = CARD_FLAGS_INHERITED, .json = "Show QoS packet buffer buffer-config in json format"});
    Command::AddFlag(this, &pb_port, "pb-port", {.usage = k_pb_port_usage, .value_name = "pb-port1, pb-port2, ..."});
    Command::AddFlagRules(this, k_whole_card_rules);
}

void ShowPacketBufferAccountingGroupCommand::RegisterFlags() {
    Command::AddFlag(this, &group, "group",
                     {.shorthand = "g",
                      .usage = "Specify group id values as comma separated list and/or ranges",
                      .value_name = "group-id1, group-id2, ..."});
    register_card_flags(
        this, {.kind = CARD_FLAGS_INHERITED, .json = "Show QoS packet buffer accounting-group in json format"});
    Command::AddFlagRules(this, k_whole_card_rules);
}

void ShowPacketBufferSharedPoolCommand::RegisterFlags() {
    Command::AddFlag(this, &pool, "pool",
                     {.usage = "Specify pool id values as comma separated list and/or ranges",
                      .value_name = "pool-id1, pool-id2, ..."});
    register_card_flags(this,
                        {.kind = CARD_FLAGS_INHERITED, .json = "Show QoS packet buffer shared-pool in json format"});
    Command::AddFlagRules(this, k_whole_card_rules);
}

void ShowPacketBufferHeadroomMapCommand::RegisterFlags() {
    register_card_flags(this,
                        {.kind = CARD_FLAGS_INHERITED, .json = "Show QoS packet buffer headroom-map in json format"});
    Command::AddFlag(this, &pb_port, "pb-port", {.usage = k_pb_port_usage, .value_name = "pb-port1, pb-port2, ..."});
    Command::AddFlag(this, &pb_iq, "pb-iq",
                     {.usage = "Specify packet-buffer input queue values as comma separated list and/or ranges",
                      .value_name = "pb-queue1, pb-queue2, ..."});
    Command::AddFlagRules(this, k_whole_card_rules);
}

std::string qos_hex_str(uint64_t value) {
    char text[24];
    snprintf(text, sizeof(text), "0x%" PRIX64, value);
    return text;
}

namespace {

// --- what the views share ---

// How one id list reads and what it says when it does not.
struct id_list_s {
    const char* range_msg;  // a range whose end is below its start, with both
    const char* bad_msg;    // any other bad piece, with the whole text
    bool skip_reversed = false;  // a reversed range adds nothing, without a message
    int refused = -1;            // an id the view has no data for, refused as a bad piece
};

constexpr id_list_s k_pb_port_ids{"ERROR - Invalid packet-buffer port range %u-%u specified\n",
                                  "ERROR - Invalid packet-buffer port(s) %s specified\n"};
// PB port 1 has no block of its own: the address formula would read other
// ports' entries.
constexpr id_list_s k_pb_config_port_ids{k_pb_port_ids.range_msg, k_pb_port_ids.bad_msg, false, 1};
constexpr id_list_s k_pb_iq_ids{nullptr, "ERROR - Invalid packet-buffer input queue(s) %s specified\n", true};
constexpr id_list_s k_group_ids{"ERROR - Invalid group range %u-%u specified\n",
                                "ERROR - Invalid group(s) %s specified\n"};
constexpr id_list_s k_pool_ids{"ERROR - Invalid pool range %u-%u specified\n",
                               "ERROR - Invalid pool(s) %s specified\n"};

// Comma-separated pieces "first-last" or "n", each id kept once in the order
// it first appears. The lists hold 8-bit ids: an id above 255 is refused as a
// bad piece before any range is walked (it would wrap, and a huge range would
// take forever). Read with 64-bit conversions so that no value wraps on the
// way in. false after the message on stderr.
bool id_list_parse(const std::string& text, const id_list_s& rules, std::vector<uint8_t>* ids) {
    std::bitset<256> seen;
    for (const std::string& piece : Cobalt::detail::SplitList(text)) {
        unsigned long long first = 0, last = 0;
        if (sscanf(piece.c_str(), "%llu-%llu", &first, &last) != 2) {
            if (sscanf(piece.c_str(), "%llu", &first) != 1) first = UINT64_MAX;
            last = first;
        }
        if (first > 255 || last > 255 || (rules.refused >= 0 && first <= static_cast<unsigned>(rules.refused) &&
                                          static_cast<unsigned>(rules.refused) <= last)) {
            fprintf(stderr, rules.bad_msg, text.c_str());
            return false;
        }
        if (last < first) {
            if (rules.skip_reversed) continue;
            fprintf(stderr, rules.range_msg, static_cast<unsigned>(first), static_cast<unsigned>(last));
            return false;
        }
        for (unsigned id = static_cast<unsigned>(first); id <= last; id++) {
            if (seen.test(id)) continue;
            seen.set(id);
            ids->push_back(static_cast<uint8_t>(id));
        }
    }
    return true;
}

// The context of a register view: the card, the API's request (the ids
// asked for) and its response.
template <class Req, class Rsp>
struct pb_ctxt_s {
    jvx_card_handle_s handle;
    int32_t status = 0;
    std::string error;
    Req req{};
    Rsp rsp{};
};

// The one API call of a card; a failure without a text of its own gets
// fallback after the card prefix (none when fallback is null).
template <class Req, class Rsp>
void pb_call(pb_ctxt_s<Req, Rsp>& ctxt, jvx_status_e (*call)(Req, Rsp*), const char* fallback) {
    ctxt.status = 0;
    ctxt.req.handle = ctxt.handle;
    if (call(ctxt.req, &ctxt.rsp) == JVX_STATUS_OK) return;
    ctxt.status = -1;
    ctxt.error = ctxt.rsp.error;
    if (ctxt.error.empty() && fallback) ctxt.error = nic_msg_format(ctxt.handle, fallback);
}

// Each worker maps its card by the card's resource function, which means
// finding the card's functions on the bus: the selection and the workers
// share one look at it.
template <class Ctx>
card_work_s<Ctx> pb_work(void (*cb)(Ctx&), const decltype(Ctx::req)& req) {
    return {.cb = cb, .fill = [req](Ctx& c) { c.req = req; }, .bus_scan_shared = true};
}

// The run of a packet-buffer view: each failed card's text on stderr, then
// each other card's text, or the JSON document, which row writes. checks:
// after the selection.
template <class Ctx, class X>
int pb_view_run(X* command, std::function<int32_t()> checks, card_work_s<Ctx> work,
                void (*row)(out_fields_s&, const Ctx&), card_error_pass_opts_s errors = {}) {
    return card_view_run<Ctx>(command, {
        .selection = k_qos_selection,
        .checks = std::move(checks),
        .work = std::move(work),
        .errors = errors,
        .row = row,
    });
}

constexpr const char* k_nic_line = "\nNIC  : %s (%s)\n";

// A number as the views' JSON has it: quoted.
out_val_s u(uint64_t v) { return out_val_s::num(v).quoted(); }

// A card's register table: in text the card's line (nic_fmt), the table
// (frame, header, frame, a row per entry) and a closing frame; in JSON the
// card's "id", then under key one object per entry. fill(entry) writes an
// entry's fields.
template <class T, class F>
void pb_entries(out_fields_s& out, const jvx_card_handle_s& h, const char* nic_fmt, table_s table, const char* key,
                const std::vector<T>& entries, F fill) {
    out_field(out, nullptr, "id", h.uuid);
    if (out_is_text(out)) {
        printf(nic_fmt, h.uuid.c_str(), h.bdf.c_str());
        table_header(table);
    }
    const out_list_s list = out_list(out, {.key = key, .table = &table});
    for (const T& e : entries) out_item(out, list, [&] { fill(e); });
    if (out_is_text(out)) print_separator(table.frame, stdout);
}

// --- queue-map ---

using queue_map_ctxt_s = qos_card_ctxt_s<qos_port_rec_s<std::vector<jvx_qos_queue_info_per_priority_s>>>;

jvx_status_e queue_map_get(jvx_qos_pb_queue_map_get_req_s* req, jvx_qos_pb_queue_map_get_rsp_s* rsp) {
    return jvx_qos_pb_queue_map_get(*req, rsp);
}

void handle_qos_pb_queue_map_cb(queue_map_ctxt_s& ctxt) {
    qos_ports_call(
        ctxt, queue_map_get,
        [](const jvx_qos_pb_queue_map_get_rsp_s& r, std::vector<jvx_qos_queue_info_per_priority_s>& entries) {
            entries = r.priorities;
        },
        jvx_qos_pb_queue_map_get_req_s{});
    if (ctxt.status != 0 && ctxt.error.empty()) {
        ctxt.error = nic_msg_format(ctxt.handle, "ERROR - Failed to get packet-buffer queue-map\n");
    }
}

// The text numbers a priority as the card does, on its first queue's row;
// JSON by its place in the reply, on every queue.
void queue_map_row(out_fields_s& out, const queue_map_ctxt_s& ctxt) {
    out_textf(out, "\nNIC  : %s (%s)\n\n", ctxt.handle.uuid.c_str(), ctxt.handle.bdf.c_str());
    qos_ports_list(out, ctxt, nullptr, [&](const auto& r) {
        out_field(out, nullptr, "id", r.port);
        table_s table;
        if (out_is_text(out)) {
            table = {.frame = 100,
                     .cols = {{"Priority", -25}, {"Port", -25}, {"Input queue", -25}, {"Output queue", -25}}};
            printf("Port : %s\n\n", r.port.c_str());
            table_header(table);
        }
        const out_list_s list = out_list(out, {.key = "queues", .table = &table});
        for (size_t p = 0; p < r.data.size(); p++) {
            const auto& e = r.data[p];
            for (size_t i = 0; i < e.queues.size(); i++) {
                const auto& q = e.queues[i];
                out_item(out, list, [&] {
                    out_field(out, "Priority", "priority", i == 0 ? u(e.priority) : out_val_s(""), u(p));
                    out_field(out, "Port", "port", q.block);
                    out_field(out, "Input queue", "input-queue", u(q.input_queue));
                    out_field(out, "Output queue", "output-queue", u(q.output_queue));
                });
            }
        }
        if (out_is_text(out)) {
            print_separator(100, stdout);
            printf("\n");
        }
    });
}

// --- xoff ---

using xoff_ctxt_s = pb_ctxt_s<jvx_qos_pb_xoff_get_req_s, jvx_qos_pb_xoff_get_rsp_s>;

void handle_qos_pb_xoff_cb(xoff_ctxt_s& ctxt) {
    pb_call(ctxt, jvx_qos_pb_xoff_get, "ERROR - Failed to get packet-buffer xoff\n");
}

// The live XOFF bits of live-list position i; 0 past the list (the rows of
// P4 ports 6 and 7 name positions the chip does not report).
uint64_t live_xoff(const jvx_qos_pb_xoff_get_rsp_s& x, size_t i) {
    return i < x.live_xoff.size() ? x.live_xoff[i].xoff : 0;
}

struct xoff_field_s {
    const char* label;
    const char* key;
    uint64_t value;
};

std::vector<xoff_field_s> port_xoff_fields(const jvx_qos_pb_xoff_get_rsp_s& x) {
    return {
        {"RxDMA Accounting Queue", "rxdma_accouting_queue", x.rxdma_acc_queue_xoff},
        {"TxDMA 0", "txdma_0", x.txdma0_xoff},
        {"TxDMA 1", "txdma_1", x.txdma1_xoff},
        {"P4 Port 4", "p4_port_4", live_xoff(x, 4)},
        {"P4 Port 5", "p4_port_5", live_xoff(x, 5)},
        {"P4 Port 6", "p4_port_6", live_xoff(x, 6)},
        {"P4 Port 7", "p4_port_7", live_xoff(x, 7)},
        {"RXDMA to PB Port 2", "rxdma0_external", x.rxdma_to_pb_port2_xoff},
        {"RXDMA to PB Port 3", "rxdma1_external", x.rxdma_to_pb_port3_xoff},
        {"PB Port 0", "pb_port0", x.pb_port0_xoff},
        {"PB Port 1", "pb_port1", x.pb_port1_xoff},
        {"PF to PB port 0", "pf_to_pb_port0", x.pf_to_pb_port0_xoff},
        {"PF to PB port 1", "pf_to_pb_port1", x.pf_to_pb_port1_xoff},
    };
}

std::vector<xoff_field_s> headroom_xoff_fields(const jvx_qos_pb_xoff_get_rsp_s& x) {
    return {
        {"PB Port 0", "pb_port0", x.headroom_pb_port0_xoff},
        {"PB Port 1", "pb_port1", x.headroom_pb_port1_xoff},
        {"TxDMA 0 Queue", "txdma0", x.headroom_txdma0_queue_xoff},
        {"TxDMA 1 Queue", "txdma1", x.headroom_txdma1_queue_xoff},
    };
}

// The text writes XOFF bits in lower-case hexadecimal, JSON in upper case.
void xoff_field(out_fields_s& out, const char* label, const char* key, uint64_t xoff) {
    char text[24];
    snprintf(text, sizeof(text), "0x%" PRIx64, xoff);
    out_field(out, label, key, text, qos_hex_str(xoff));
}

constexpr const char* k_live_head =
    "    ----------------------------------------\n"
    "    Port           Port Name      Live Xoff      \n"
    "    ----------------------------------------\n";
constexpr const char* k_pf_head =
    "  ----------------------------------------\n"
    "  PF Instance    Ingress        Egress         \n"
    "  ----------------------------------------\n";

void xoff_row(out_fields_s& out, const xoff_ctxt_s& ctxt) {
    const jvx_qos_pb_xoff_get_rsp_s& x = ctxt.rsp;
    out_field(out, nullptr, "id", ctxt.handle.uuid);
    out_textf(out, "\nNIC  : %s (%s)\n\n", ctxt.handle.uuid.c_str(), ctxt.handle.bdf.c_str());
    out_section(out, {.heading = "Packet-buffer XOFF Status : \n\n", .key = "pb_xoff"}, [&] {
        out_textf(out, "  Live XOFF Status : \n");
        table_s live{.cols = {{"", -4}, {"Port", -15}, {"Port Name", -15}, {"Live Xoff", -15, -17}}, .head = k_live_head};
        if (out_is_text(out)) table_header(live);
        const out_list_s list = out_list(out, {.key = "pb_live_xoff", .table = &live});
        for (size_t i = 0; i < x.live_xoff.size(); i++) {
            out_item(out, list, [&] {
                out_field(out, "Port", "port", u(i));
                out_field(out, "Port Name", "port_name", x.live_xoff[i].port);
                xoff_field(out, "Live Xoff", "live_xoff", x.live_xoff[i].xoff);
            });
        }
        out_textf(out, "    %s\n", std::string(40, '-').c_str());
        out_section(out, {.heading = "\n  Port XOFF Status :\n", .key = "port_xoff", .fmt = "    %-30s : %s\n"}, [&] {
            for (const auto& f : port_xoff_fields(x)) xoff_field(out, f.label, f.key, f.value);
        });
        out_section(out, {.heading = "\n  Headroom XOFF Status :\n", .key = "headroom_xoff", .fmt = "    %-30s : %s\n"},
                    [&] {
                        for (const auto& f : headroom_xoff_fields(x)) xoff_field(out, f.label, f.key, f.value);
                    });
    });
    out_textf(out, "\nPF XOFF Status : \n");
    table_s pf{.cols = {{"", -2}, {"PF Instance", -15}, {"Ingress", -15, -17}, {"Egress", -15, -17}}, .head = k_pf_head};
    if (out_is_text(out)) table_header(pf);
    const out_list_s list = out_list(out, {.key = "pf_xoff", .table = &pf});
    for (unsigned i = 0; i < 2; i++) {
        out_item(out, list, [&] {
            out_field(out, "PF Instance", "instance", u(i));
            xoff_field(out, "Ingress", "ingress_xoff", x.pf_ingress_xoff[i]);
            xoff_field(out, "Egress", "egress_xoff", x.pf_egress_xoff[i]);
        });
    }
    out_textf(out, "  %s\n\n", std::string(40, '-').c_str());
}

// --- buffer-config ---

using config_ctxt_s = pb_ctxt_s<jvx_qos_pb_config_get_req_s, jvx_qos_pb_config_get_rsp_s>;

void handle_qos_pb_config_cb(config_ctxt_s& ctxt) {
    pb_call(ctxt, jvx_qos_pb_config_get, "ERROR - Failed to get packet-buffer config\n");
}

// The shared-pool threshold comes before the xoff threshold.
constexpr const char* k_config_head =
    "Port           Input queue    Accounting     Alpha          Admit          shared pool         Xoff                Maximum             \n"
    "                              group                        offset           threshold         threshold           threshold\n"
    "                                                                             (cells)           (cells)            (cells)\n";

void config_row(out_fields_s& out, const config_ctxt_s& ctxt) {
    table_s table{.frame = 130,
                  .cols = {{"Port", -15}, {"Input queue", -15}, {"Accounting group", -15}, {"Alpha", -15},
                           {"Admit offset", -20}, {"Shared pool threshold", -18}, {"Xoff threshold", -18},
                           {"Maximum threshold", -20}},
                  .head = k_config_head};
    pb_entries(out, ctxt.handle, k_nic_line, table, "buffer_config", ctxt.rsp.configs, [&](const auto& c) {
        out_field(out, "Port", "pb_port", u(c.port));
        out_field(out, "Input queue", "pb_input_queue", u(c.iq));
        out_field(out, "Accounting group", "accounting_group", u(c.acc_group));
        out_field(out, "Alpha", "alpha", u(c.alpha));
        out_field(out, "Admit offset", "admit_offset", u(c.admit_offset));
        out_field(out, "Shared pool threshold", "shared_pool_threshold", u(c.sp_threshold));
        out_field(out, "Xoff threshold", "xoff_threshold", u(c.xoff_threshold));
        out_field(out, "Maximum threshold", "max_threshold", u(c.max_threshold));
    });
    out_textf(out, "\n");
}

// --- accounting-group and shared-pool ---

using acc_group_ctxt_s = pb_ctxt_s<jvx_qos_pb_acc_group_get_req_s, jvx_qos_pb_acc_group_get_rsp_s>;
using shared_pool_ctxt_s = pb_ctxt_s<jvx_qos_pb_sp_get_req_s, jvx_qos_pb_sp_get_rsp_s>;

void handle_qos_pb_acc_group_cb(acc_group_ctxt_s& ctxt) {
    pb_call(ctxt, jvx_qos_pb_acc_group_get, "ERROR - Failed to get PB accounting group\n");
}

void handle_qos_pb_shared_pool_cb(shared_pool_ctxt_s& ctxt) {
    pb_call(ctxt, jvx_qos_pb_sp_get, "ERROR - Failed to get PB shared pool\n");
}

constexpr const char* k_acc_group_head =
    "Accounting          Shared              Alpha               Maximum             \n"
    "group                pool                                   threshold\n"
    "                                                             (cells)\n";

void acc_group_row(out_fields_s& out, const acc_group_ctxt_s& ctxt) {
    table_s table{.frame = 80,
                  .cols = {{"Accounting group", -20}, {"Shared pool", -20}, {"Alpha", -20}, {"Maximum threshold", -20}},
                  .head = k_acc_group_head};
    pb_entries(out, ctxt.handle, k_nic_line, table, "accounting_group", ctxt.rsp.groups, [&](const auto& g) {
        out_field(out, "Accounting group", "id", u(g.group));
        out_field(out, "Shared pool", "shared_pool", u(g.pool));
        out_field(out, "Alpha", "alpha", u(g.alpha));
        out_field(out, "Maximum threshold", "max_threshold", u(g.max_threshold));
    });
    out_textf(out, "\n");
}

constexpr const char* k_shared_pool_head =
    "Shared              Maximum             \n"
    "pool-id             threshold         \n"
    "                     (cells)\n";

void shared_pool_row(out_fields_s& out, const shared_pool_ctxt_s& ctxt) {
    table_s table{.frame = 35, .cols = {{"Shared pool", -20}, {"Maximum threshold", -20}}, .head = k_shared_pool_head};
    pb_entries(out, ctxt.handle, k_nic_line, table, "shared_pool", ctxt.rsp.pools, [&](const auto& p) {
        out_field(out, "Shared pool", "id", u(p.pool));
        out_field(out, "Maximum threshold", "max_threshold", u(p.max_threshold));
    });
    out_textf(out, "\n");
}

// The id list after the selection: these two views read their ids only once
// the cards are known.
std::function<int32_t()> parse_after_select(const std::string* text, const id_list_s& rules,
                                            std::vector<uint8_t>* ids) {
    return [text, &rules, ids]() -> int32_t { return id_list_parse(*text, rules, ids) ? 0 : -1; };
}

// --- headroom-map ---

using headroom_ctxt_s = pb_ctxt_s<jvx_qos_pb_headroom_map_get_req_s, jvx_qos_pb_headroom_get_rsp_s>;

void handle_qos_pb_headroom_map_get_cb(headroom_ctxt_s& ctxt) { pb_call(ctxt, jvx_qos_pb_headroom_map_get, nullptr); }

std::string headroom_group_str(const jvx_qos_pb_headroom_map_info_s& e) {
    return e.enabled == 1 ? std::to_string(e.group) : "-";
}

constexpr const char* k_headroom_head =
    "Port                Input               Headroom            \n"
    "                    queue               group\n";

// The next card's table follows right after the closing rule.
void headroom_row(out_fields_s& out, const headroom_ctxt_s& ctxt) {
    table_s table{.frame = 50, .cols = {{"Port", -20}, {"Input queue", -20}, {"Headroom group", -20}},
                  .head = k_headroom_head};
    pb_entries(out, ctxt.handle, "NIC  : %s (%s)\n\n", table, "headroom_map", ctxt.rsp.entries, [&](const auto& e) {
        out_field(out, "Port", "pb_port", u(e.port));
        out_field(out, "Input queue", "pb_iq", u(e.iq));
        out_field(out, "Headroom group", "headroom_group", headroom_group_str(e));
    });
}

}  // namespace

int ShowPacketBufferQueuemapCommand::Run(const std::vector<std::string>& args) {
    return pb_view_run<queue_map_ctxt_s>(this, nullptr, qos_work(this, handle_qos_pb_queue_map_cb), queue_map_row);
}

int ShowPacketBufferXoffCommand::Run(const std::vector<std::string>& args) {
    return pb_view_run<xoff_ctxt_s>(this, nullptr, pb_work(handle_qos_pb_xoff_cb, {}), xoff_row);
}

int ShowPacketBufferConfigCommand::Run(const std::vector<std::string>& args) {
    pb_ports.clear();
    if (!id_list_parse(pb_port, k_pb_config_port_ids, &pb_ports)) return -1;
    return pb_view_run<config_ctxt_s>(this, nullptr, pb_work(handle_qos_pb_config_cb, {{}, pb_ports}), config_row);
}

int ShowPacketBufferAccountingGroupCommand::Run(const std::vector<std::string>& args) {
    groups.clear();
    // The request is filled from the ids once the selection has parsed them.
    return pb_view_run<acc_group_ctxt_s>(
        this, parse_after_select(&group, k_group_ids, &groups),
        {.cb = handle_qos_pb_acc_group_cb, .fill = [this](acc_group_ctxt_s& c) { c.req.groups = groups; }},
        acc_group_row);
}

int ShowPacketBufferSharedPoolCommand::Run(const std::vector<std::string>& args) {
    pools.clear();
    return pb_view_run<shared_pool_ctxt_s>(
        this, parse_after_select(&pool, k_pool_ids, &pools),
        {.cb = handle_qos_pb_shared_pool_cb, .fill = [this](shared_pool_ctxt_s& c) { c.req.pools = pools; }},
        shared_pool_row);
}

int ShowPacketBufferHeadroomMapCommand::Run(const std::vector<std::string>& args) {
    pb_ports.clear();
    pb_iqs.clear();
    if (!id_list_parse(pb_port, k_pb_port_ids, &pb_ports) || !id_list_parse(pb_iq, k_pb_iq_ids, &pb_iqs)) return -1;
    // A newline before everything, errors first (a failed card without a text
    // counts but prints nothing), a newline after them, then the tables.
    return pb_view_run<headroom_ctxt_s>(this, nullptr,
                                        pb_work(handle_qos_pb_headroom_map_get_cb, {{}, pb_ports, pb_iqs}),
                                        headroom_row, k_qos_show_errors);
}
