#include "commands/qos/show_qos_pb.h"

#include <bitset>
#include <cinttypes>
#include <cstdio>

#include "api/jvx_qos_pb.h"
#include "api/jvx_qos_queue_map.h"
#include "app/card_flags.h"
#include "app/runtime.h"
#include "base/card_prefix.h"
#include "commands/qos/show_qos.h"

using Cobalt::detail::Command;
using Cobalt::detail::Convert;

void ShowPacketBufferCommand::CreateChildren(std::shared_ptr<Command> node) {
    node->AddCommand(Convert<ShowPacketBufferQueuemapCommand>{}());
    node->AddCommand(Convert<ShowPacketBufferXoffCommand>{}());
    node->AddCommand(Convert<ShowPacketBufferConfigCommand>{}());
    node->AddCommand(Convert<ShowPacketBufferAccountingGroupCommand>{}());
    node->AddCommand(Convert<ShowPacketBufferSharedPoolCommand>{}());
    node->AddCommand(Convert<ShowPacketBufferHeadroomMapCommand>{}());
}

namespace {

constexpr const char* k_pb_port_usage = "Specify packet-buffer port values as comma separated list and/or ranges";

}  // namespace

void ShowPacketBufferQueuemapCommand::RegisterFlags() {
    register_card_flags(this,
                        {.kind = CARD_FLAGS_INHERITED, .json = "Show QoS packet buffer queue-map in json format"});
}

void ShowPacketBufferXoffCommand::RegisterFlags() {
    register_card_flags(this, {.kind = CARD_FLAGS_INHERITED, .json = "Show QoS packet buffer xoff in json format"});
}

void ShowPacketBufferConfigCommand::RegisterFlags() {
    register_card_flags(this,
                        {.kind = CARD_FLAGS_INHERITED, .json = "Show QoS packet buffer buffer-config in json format"});
    Command::AddFlag(this, &pb_port, "pb-port", {.usage = k_pb_port_usage, .value_name = "pb-port1, pb-port2, ..."});
}

void ShowPacketBufferAccountingGroupCommand::RegisterFlags() {
    Command::AddFlag(this, &group, "group",
                     {.shorthand = "g",
                      .usage = "Specify group id values as comma separated list and/or ranges",
                      .value_name = "group-id1, group-id2, ..."});
    register_card_flags(
        this, {.kind = CARD_FLAGS_INHERITED, .json = "Show QoS packet buffer accounting-group in json format"});
}

void ShowPacketBufferSharedPoolCommand::RegisterFlags() {
    Command::AddFlag(this, &pool, "pool",
                     {.usage = "Specify pool id values as comma separated list and/or ranges",
                      .value_name = "pool-id1, pool-id2, ..."});
    register_card_flags(this,
                        {.kind = CARD_FLAGS_INHERITED, .json = "Show QoS packet buffer shared-pool in json format"});
}

void ShowPacketBufferHeadroomMapCommand::RegisterFlags() {
    register_card_flags(this,
                        {.kind = CARD_FLAGS_INHERITED, .json = "Show QoS packet buffer headroom-map in json format"});
    Command::AddFlag(this, &pb_port, "pb-port", {.usage = k_pb_port_usage, .value_name = "pb-port1, pb-port2, ..."});
    Command::AddFlag(this, &pb_iq, "pb-iq",
                     {.usage = "Specify packet-buffer input queue values as comma separated list and/or ranges",
                      .value_name = "pb-queue1, pb-queue2, ..."});
}

std::string qos_hex_str(uint64_t value) {
    char text[24];
    snprintf(text, sizeof(text), "0x%" PRIX64, value);
    return text;
}

namespace {

// --- what the views share ---

// The register views work on whole cards.
bool port_flag_refused(Cobalt::detail::CommandObject command) {
    if (Cobalt::detail::FlagValue(command, "port").empty()) return false;
    fputs("ERROR - Incorrect usage, \"--port\" is not applicable. Please use \"--card\" or \"--bdf\" option to picka "
          "card\n",
          stderr);
    return true;
}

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
    for (const std::string& piece : qos_list_split(text)) {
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

template <class Ctx>
card_work_s<Ctx> pb_work(void (*cb)(Ctx&), const decltype(Ctx::req)& req) {
    return {.cb = cb, .fill = [req](Ctx& c) { c.req = req; }};
}

// The run of a packet-buffer view: each failed card's text on stderr, then
// each other card's text, or the JSON document. checks: after the selection.
template <class Ctx, class X>
int pb_view_run(X* command, std::function<int32_t()> checks, card_work_s<Ctx> work,
                void (*text)(const Ctx&), void (*json)(json_obj_s*, const Ctx&),
                card_error_pass_opts_s errors = {}) {
    return card_view_run<Ctx>(command, {
        .selection = k_qos_selection,
        .checks = std::move(checks),
        .work = std::move(work),
        .errors = errors,
        .row = qos_json_row(json),
        .text = text,
    });
}

// "\nNIC  : <uuid> (<bdf>)\n" (nic_fmt), a rule, the header, a rule, the
// rows, a rule.
template <class F>
void pb_table_print(const char* nic_fmt, const jvx_card_handle_s& h, int rule, void (*header)(), F rows) {
    printf(nic_fmt, h.uuid.c_str(), h.bdf.c_str());
    print_separator(rule, stdout);
    header();
    print_separator(rule, stdout);
    rows();
    print_separator(rule, stdout);
}

constexpr const char* k_nic_line = "\nNIC  : %s (%s)\n";

void put_u(json_obj_s* obj, const char* key, uint32_t value) { json_put(obj, key, std::to_string(value)); }

// A card's "id", then under key one object per entry, which fill(object,
// entry) writes.
template <class T, class F>
void pb_entries_json(json_obj_s* card, const jvx_card_handle_s& h, const char* key, const std::vector<T>& entries,
                     F fill) {
    json_put(card, "id", h.uuid);
    json_obj_s* list = qos_json_list(card, key);
    for (const T& e : entries) fill(qos_json_item(list), e);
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

void queue_map_print(const queue_map_ctxt_s& ctxt) {
    printf("\nNIC  : %s (%s)\n\n", ctxt.handle.uuid.c_str(), ctxt.handle.bdf.c_str());
    for (const auto& r : ctxt.results) {
        printf("Port : %s\n\n", r.port.c_str());
        print_separator(100, stdout);
        printf("%-25s%-25s%-25s%-25s\n", "Priority", "Port", "Input queue", "Output queue");
        print_separator(100, stdout);
        for (const auto& e : r.data) {
            for (size_t i = 0; i < e.queues.size(); i++) {
                const auto& q = e.queues[i];
                if (i == 0) {
                    printf("%-25u%-25s%-25u%-25u\n", e.priority, q.block.c_str(), q.input_queue, q.output_queue);
                } else {
                    printf("%-25s%-25s%-25u%-25u\n", "", q.block.c_str(), q.input_queue, q.output_queue);
                }
            }
        }
        print_separator(100, stdout);
        printf("\n");
    }
}

void queue_map_json(json_obj_s* card, const queue_map_ctxt_s& ctxt) {
    qos_ports_json(card, ctxt, [](json_obj_s* port, const auto& r) {
        json_obj_s* list = qos_json_list(port, "queues");
        // The card's priority numbers are in the text; JSON keys the entries
        // by their place in the reply.
        for (size_t p = 0; p < r.data.size(); p++) {
            for (const auto& q : r.data[p].queues) {
                json_obj_s* item = qos_json_item(list);
                json_put(item, "priority", std::to_string(p));
                json_put(item, "port", q.block);
                put_u(item, "input-queue", q.input_queue);
                put_u(item, "output-queue", q.output_queue);
            }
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

void xoff_rule(const char* indent) {
    fputs(indent, stdout);
    print_separator(40, stdout);
}

void xoff_print(const xoff_ctxt_s& ctxt) {
    const jvx_qos_pb_xoff_get_rsp_s& x = ctxt.rsp;
    printf("\nNIC  : %s (%s)\n\n", ctxt.handle.uuid.c_str(), ctxt.handle.bdf.c_str());
    printf("Packet-buffer XOFF Status : \n\n");
    printf("  Live XOFF Status : \n");
    xoff_rule("    ");
    printf("    %-15s%-15s%-15s\n", "Port", "Port Name", "Live Xoff");
    xoff_rule("    ");
    for (size_t i = 0; i < x.live_xoff.size(); i++) {
        printf("    %-15zu%-15s0x%-15" PRIx64 "\n", i, text_safe(x.live_xoff[i].port).c_str(), x.live_xoff[i].xoff);
    }
    xoff_rule("    ");
    printf("\n  Port XOFF Status :\n");
    for (const auto& f : port_xoff_fields(x)) printf("    %-30s : 0x%" PRIx64 "\n", f.label, f.value);
    printf("\n  Headroom XOFF Status :\n");
    for (const auto& f : headroom_xoff_fields(x)) printf("    %-30s : 0x%" PRIx64 "\n", f.label, f.value);
    printf("\nPF XOFF Status : \n");
    xoff_rule("  ");
    printf("  %-15s%-15s%-15s\n", "PF Instance", "Ingress", "Egress");
    xoff_rule("  ");
    for (unsigned i = 0; i < 2; i++) {
        printf("  %-15u0x%-15" PRIx64 "0x%-15" PRIx64 "\n", i, x.pf_ingress_xoff[i], x.pf_egress_xoff[i]);
    }
    xoff_rule("  ");
    printf("\n");
}

void xoff_json(json_obj_s* card, const xoff_ctxt_s& ctxt) {
    const jvx_qos_pb_xoff_get_rsp_s& x = ctxt.rsp;
    json_put(card, "id", ctxt.handle.uuid);
    json_obj_s* pb = json_put_obj(card, "pb_xoff");
    json_obj_s* live = qos_json_list(pb, "pb_live_xoff");
    for (size_t i = 0; i < x.live_xoff.size(); i++) {
        json_obj_s* item = qos_json_item(live);
        json_put(item, "port", std::to_string(i));
        json_put(item, "port_name", x.live_xoff[i].port);
        json_put(item, "live_xoff", qos_hex_str(x.live_xoff[i].xoff));
    }
    json_obj_s* port = json_put_obj(pb, "port_xoff");
    for (const auto& f : port_xoff_fields(x)) json_put(port, f.key, qos_hex_str(f.value));
    json_obj_s* headroom = json_put_obj(pb, "headroom_xoff");
    for (const auto& f : headroom_xoff_fields(x)) json_put(headroom, f.key, qos_hex_str(f.value));
    json_obj_s* pf = qos_json_list(card, "pf_xoff");
    for (unsigned i = 0; i < 2; i++) {
        json_obj_s* item = qos_json_item(pf);
        put_u(item, "instance", i);
        json_put(item, "ingress_xoff", qos_hex_str(x.pf_ingress_xoff[i]));
        json_put(item, "egress_xoff", qos_hex_str(x.pf_egress_xoff[i]));
    }
}

// --- buffer-config ---

using config_ctxt_s = pb_ctxt_s<jvx_qos_pb_config_get_req_s, jvx_qos_pb_config_get_rsp_s>;

void handle_qos_pb_config_cb(config_ctxt_s& ctxt) {
    pb_call(ctxt, jvx_qos_pb_config_get, "ERROR - Failed to get packet-buffer config\n");
}

void config_header() {
    printf("%-15s%-15s%-15s%-15s%-15s%-20s%-20s%-20s\n", "Port", "Input queue", "Accounting", "Alpha", "Admit",
           "shared pool", "Xoff", "Maximum");
    printf("%35s%30s%20s%18s%20s\n", "group", "offset", "threshold", "threshold", "threshold");
    printf("%84s%18s%19s\n", "(cells)", "(cells)", "(cells)");
}

void config_print(const config_ctxt_s& ctxt) {
    pb_table_print(k_nic_line, ctxt.handle, 130, config_header, [&] {
        // The shared-pool threshold comes before the xoff threshold here.
        for (const auto& c : ctxt.rsp.configs) {
            printf("%-15u%-15u%-15u%-15u%-20u%-18u%-18u%-20u\n", c.port, c.iq, c.acc_group, c.alpha, c.admit_offset,
                   c.sp_threshold, c.xoff_threshold, c.max_threshold);
        }
    });
    printf("\n");
}

void config_json(json_obj_s* card, const config_ctxt_s& ctxt) {
    pb_entries_json(card, ctxt.handle, "buffer_config", ctxt.rsp.configs, [](json_obj_s* item, const auto& c) {
        put_u(item, "pb_port", c.port);
        put_u(item, "pb_input_queue", c.iq);
        put_u(item, "accounting_group", c.acc_group);
        put_u(item, "alpha", c.alpha);
        put_u(item, "admit_offset", c.admit_offset);
        put_u(item, "shared_pool_threshold", c.sp_threshold);
        put_u(item, "xoff_threshold", c.xoff_threshold);
        put_u(item, "max_threshold", c.max_threshold);
    });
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

void acc_group_header() {
    printf("%-20s%-20s%-20s%-20s\n", "Accounting", "Shared", "Alpha", "Maximum");
    printf("%5s%20s%44s\n", "group", "pool", "threshold");
    printf("%68s\n", "(cells)");
}

void acc_group_print(const acc_group_ctxt_s& ctxt) {
    pb_table_print(k_nic_line, ctxt.handle, 80, acc_group_header, [&] {
        for (const auto& g : ctxt.rsp.groups) {
            printf("%-20u%-20u%-20u%-20u\n", g.group, g.pool, g.alpha, g.max_threshold);
        }
    });
    printf("\n");
}

void acc_group_json(json_obj_s* card, const acc_group_ctxt_s& ctxt) {
    pb_entries_json(card, ctxt.handle, "accounting_group", ctxt.rsp.groups, [](json_obj_s* item, const auto& g) {
        put_u(item, "id", g.group);
        put_u(item, "shared_pool", g.pool);
        put_u(item, "alpha", g.alpha);
        put_u(item, "max_threshold", g.max_threshold);
    });
}

void shared_pool_header() {
    printf("%-20s%-20s\n", "Shared", "Maximum");
    printf("%-20s%-18s\n", "pool-id", "threshold");
    printf("%28s\n", "(cells)");
}

void shared_pool_print(const shared_pool_ctxt_s& ctxt) {
    pb_table_print(k_nic_line, ctxt.handle, 35, shared_pool_header, [&] {
        for (const auto& p : ctxt.rsp.pools) printf("%-20u%-20u\n", p.pool, p.max_threshold);
    });
    printf("\n");
}

void shared_pool_json(json_obj_s* card, const shared_pool_ctxt_s& ctxt) {
    pb_entries_json(card, ctxt.handle, "shared_pool", ctxt.rsp.pools, [](json_obj_s* item, const auto& p) {
        put_u(item, "id", p.pool);
        put_u(item, "max_threshold", p.max_threshold);
    });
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

void headroom_header() {
    printf("%-20s%-20s%-20s\n", "Port", "Input", "Headroom");
    printf("%25s%20s\n", "queue", "group");
}

void headroom_print(const headroom_ctxt_s& ctxt) {
    // The next card's table follows right after the closing rule.
    pb_table_print("NIC  : %s (%s)\n\n", ctxt.handle, 50, headroom_header, [&] {
        for (const auto& e : ctxt.rsp.entries) {
            printf("%-20u%-20u%-20s\n", e.port, e.iq, headroom_group_str(e).c_str());
        }
    });
}

void headroom_json(json_obj_s* card, const headroom_ctxt_s& ctxt) {
    pb_entries_json(card, ctxt.handle, "headroom_map", ctxt.rsp.entries, [](json_obj_s* item, const auto& e) {
        put_u(item, "pb_port", e.port);
        put_u(item, "pb_iq", e.iq);
        json_put(item, "headroom_group", headroom_group_str(e));
    });
}

}  // namespace

int ShowPacketBufferQueuemapCommand::Run(const std::vector<std::string>& args) {
    return pb_view_run<queue_map_ctxt_s>(this, nullptr, qos_work(this, handle_qos_pb_queue_map_cb),
                                         queue_map_print, queue_map_json);
}

int ShowPacketBufferXoffCommand::Run(const std::vector<std::string>& args) {
    if (port_flag_refused(this)) return -1;
    return pb_view_run<xoff_ctxt_s>(this, nullptr, pb_work(handle_qos_pb_xoff_cb, {}), xoff_print,
                                    xoff_json);
}

int ShowPacketBufferConfigCommand::Run(const std::vector<std::string>& args) {
    if (port_flag_refused(this)) return -1;
    pb_ports.clear();
    if (!id_list_parse(pb_port, k_pb_config_port_ids, &pb_ports)) return -1;
    return pb_view_run<config_ctxt_s>(this, nullptr, pb_work(handle_qos_pb_config_cb, {{}, pb_ports}),
                                      config_print, config_json);
}

int ShowPacketBufferAccountingGroupCommand::Run(const std::vector<std::string>& args) {
    if (port_flag_refused(this)) return -1;
    groups.clear();
    // The request is filled from the ids once the selection has parsed them.
    return pb_view_run<acc_group_ctxt_s>(
        this, parse_after_select(&group, k_group_ids, &groups),
        {.cb = handle_qos_pb_acc_group_cb, .fill = [this](acc_group_ctxt_s& c) { c.req.groups = groups; }},
        acc_group_print, acc_group_json);
}

int ShowPacketBufferSharedPoolCommand::Run(const std::vector<std::string>& args) {
    if (port_flag_refused(this)) return -1;
    pools.clear();
    return pb_view_run<shared_pool_ctxt_s>(
        this, parse_after_select(&pool, k_pool_ids, &pools),
        {.cb = handle_qos_pb_shared_pool_cb, .fill = [this](shared_pool_ctxt_s& c) { c.req.pools = pools; }},
        shared_pool_print, shared_pool_json);
}

int ShowPacketBufferHeadroomMapCommand::Run(const std::vector<std::string>& args) {
    if (port_flag_refused(this)) return -1;
    pb_ports.clear();
    pb_iqs.clear();
    if (!id_list_parse(pb_port, k_pb_port_ids, &pb_ports) || !id_list_parse(pb_iq, k_pb_iq_ids, &pb_iqs)) return -1;
    // A newline before everything, errors first (a failed card without a text
    // counts but prints nothing), a newline after them, then the tables.
    return pb_view_run<headroom_ctxt_s>(this, nullptr,
                                        pb_work(handle_qos_pb_headroom_map_get_cb, {{}, pb_ports, pb_iqs}),
                                        headroom_print, headroom_json, k_qos_show_errors);
}
