/*
 * Shows the QoS state of the selected cards' ports in one of two views. The full view's worker
 * makes seven reads per port on one kept channel, reuses one request record per kind of read, and
 * gathers each port's answers into a qos_port_info_s. Its row then prints the card line and, per
 * port, the classification type, priority maps, purpose maps, PFC priorities and scheduling, as
 * text or JSON. With --classification-type, the worker makes one read per port through
 * qos_ports_call, and the row writes one table line per port. The helpers in the first part turn
 * API answers into lists and print them for the views.
 */
#include "commands/qos/show_qos.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <utility>
#include <vector>

#include "app/runtime/card_flags.h"
#include "app/runtime/runtime.h"

using Cobalt::detail::Command;

// --port is persistent, so it also reaches this command's children; --json is registered hidden.
void ShowQosCommand::RegisterFlags() {
    register_card_flags(this);
    Command::AddPersistentFlag(this, &port, "port",
                               {.shorthand = "p", .usage = "Specify UUID of port to be shown",
                                .value_name = "port-uuid"});
    Command::AddFlag(this, &classification_type, "classification-type",
                     {.usage = "Show QoS priority between DSCP and PCP"});
    Command::AddFlag(this, &json, "json",
                     {.shorthand = "j", .usage = "Show QoS information in json format", .hidden = true});
}

// --- shared by the views ---

std::vector<qos_prio_map_entry_s> qos_prio_groups(const jvx_qos_prio_map_pair_s* pairs, size_t count) {
    // Sized before they are filled: the workers of every card allocate from
    // one heap, and a list grown value by value takes its lock again and
    // again.
    size_t sizes[QOS_MAX_PRIORITIES] = {};
    // sizes counts the values per priority, and used counts the priorities that have any. A pair
    // whose priority is QOS_MAX_PRIORITIES or more is skipped here, and since the loop below only
    // asks for priorities under that bound, it is dropped from the result. Example: pairs (3,p1),
    // (5,p1), (8,p4) give sizes[1]=2, sizes[4]=1 and used=2.
    size_t used = 0;
    for (size_t i = 0; i < count; i++) {
        if (pairs[i].priority < QOS_MAX_PRIORITIES && sizes[pairs[i].priority]++ == 0) used++;
    }
    std::vector<qos_prio_map_entry_s> groups;
    groups.reserve(used);
    // Groups come out in ascending priority, whatever the pairs' order, and each group keeps its
    // values in the pairs' order; for the example above: {1: [3, 5]}, {4: [8]}.
    for (uint32_t p = 0; p < QOS_MAX_PRIORITIES; p++) {
        if (sizes[p] == 0) continue;
        qos_prio_map_entry_s& group = groups.emplace_back(qos_prio_map_entry_s{p, {}});
        group.values.reserve(sizes[p]);
        // Each non-empty priority scans all pairs again, so the work is priorities times pairs.
        for (size_t i = 0; i < count; i++) {
            if (pairs[i].priority == p) group.values.push_back(pairs[i].value);
        }
    }
    return groups;
}

std::vector<qos_sched_item_s> qos_sched_entries(const jvx_qos_priority_scheduling_get_rsp_s& rsp) {
    std::vector<qos_sched_item_s> entries;
    entries.reserve(std::min<size_t>(rsp.count, QOS_MAX_PRIORITIES));
    // At most QOS_MAX_PRIORITIES entries are taken, even when rsp.count reports more.
    for (size_t i = 0; i < std::min<size_t>(rsp.count, QOS_MAX_PRIORITIES); i++) {
        const jvx_qos_sched_entry_s& e = rsp.entries[i];
        // A strict entry keeps its value divided by 10^9 in integer division (25000000000 gives
        // 25, 1500000000 gives 1, anything under 10^9 gives 0). A DWRR entry keeps its value as
        // is, and any other type becomes "none" with its raw value.
        const bool strict = e.type == JVX_QOS_SCHED_STRICT;
        entries.push_back({e.priority, strict ? "strict" : e.type == JVX_QOS_SCHED_DWRR ? "dwrr" : "none",
                           strict ? e.value / 1000000000 : e.value});
    }
    return entries;
}

std::vector<qos_purpose_entry_s> qos_purpose_entries(const jvx_qos_purpose_pair_s* pairs, size_t count,
                                                     uint8_t mask) {
    std::vector<qos_purpose_entry_s> entries;
    entries.reserve(count);
    for (size_t i = 0; i < count; i++) {
        // Only the purpose bits in mask are kept; for example, purpose 0x13 with mask 0x0f gives
        // 0x03.
        entries.push_back({pairs[i].value, static_cast<uint32_t>(pairs[i].purpose & mask)});
    }
    return entries;
}

namespace {

// The scheduling table's header, as it stands and after an indent of 4 blanks.
constexpr const char* k_sched_head =
    "--------------------------------------------\n"
    "Priority  Scheduling  Bandwidth Rate-limit  \n"
    "          Type        (in %age) (in Gbps)   \n"
    "--------------------------------------------\n";
constexpr const char* k_sched_head_indented =
    "    --------------------------------------------\n"
    "    Priority  Scheduling  Bandwidth Rate-limit  \n"
    "              Type        (in %age) (in Gbps)   \n"
    "    --------------------------------------------\n";

}  // namespace

void qos_sched_list(out_fields_s& out, const char* indent, const std::vector<qos_sched_item_s>& entries) {
    table_s table;
    if (out_is_text(out)) {
        // Only whether indent is empty counts: any non-empty indent picks the 4-wide blank column
        // and the indented header.
        const bool indented = *indent != '\0';
        table = {.cols = {{"", indented ? -4 : 0}, {"Priority", -10}, {"Scheduling", -12}, {"Bandwidth", -10},
                          {"Rate-limit", -12}},
                 .head = indented ? k_sched_head_indented : k_sched_head};
        // The header also for a port without entries.
        table_header(table);
    }
    const out_list_s list = out_list(out, {.key = "scheduling", .table = &table});
    for (const auto& e : entries) {
        out_item(out, list, [&] {
            // Bandwidth carries the value only for DWRR, and Rate-limit only for strict. The other
            // column shows N/A in text and, with a null key, writes no JSON field.
            const bool dwrr = e.type == "dwrr", strict = e.type == "strict";
            const out_val_s value = out_val_s::num(e.value).quoted();
            out_field(out, "Priority", "priority", out_val_s::num(e.priority).quoted());
            out_field(out, "Scheduling", "type", dwrr ? "DWRR" : e.type, e.type);
            out_field(out, "Bandwidth", dwrr ? "bandwidth" : nullptr, dwrr ? value : out_val_s("N/A"));
            out_field(out, "Rate-limit", strict ? "rate-limit" : nullptr, strict ? value : out_val_s("N/A"));
        });
    }
}

void qos_prio_map_json(out_fields_s& out, const char* key, const char* code,
                       const std::vector<qos_prio_map_entry_s>& groups) {
    // Text shows the priority maps by ranges in prio_maps, so this writes only JSON.
    if (out_is_text(out)) return;
    // By code point; a code point listed under two priorities keeps the later
    // (higher) one: the last of its run once sorted stably. One vector for
    // the port, not a tree node per code point.
    std::vector<std::pair<uint32_t, uint32_t>> prio_of;
    for (const auto& g : groups) {
        for (const uint32_t v : g.values) prio_of.emplace_back(v, g.priority);
    }
    std::stable_sort(prio_of.begin(), prio_of.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const out_list_s list = out_list(out, {.key = key});
    for (size_t i = 0; i < prio_of.size(); i++) {
        // Only the last pair of each code point's run is written. Example: pairs (10,p2), (10,p5),
        // (12,p1) sort stably to (10,2), (10,5), (12,1), so the items are 10 with priority 5, then
        // 12 with priority 1.
        if (i + 1 < prio_of.size() && prio_of[i + 1].first == prio_of[i].first) continue;
        const auto [v, p] = prio_of[i];
        out_item(out, list, [&] {
            out_field(out, nullptr, code, out_val_s::num(v).quoted());
            out_field(out, nullptr, "priority", out_val_s::num(p).quoted());
        });
    }
}

void qos_purpose_list(out_fields_s& out, const char* fmt, const char* label, const char* key, const char* code,
                      const std::vector<qos_purpose_entry_s>& entries) {
    const out_list_s list = out_list(out, {.key = key});
    out_section(out, {.fmt = fmt}, [&] {
        for (size_t i = 0; i < entries.size(); i++) {
            out_item(out, list, [&] {
                const std::string purpose = qos_purpose_to_str(entries[i].purpose);
                if (out_is_text(out)) {
                    // In text, only the first entry's line carries the label; later lines get an
                    // empty label and line up under it, as in "10 ==> <purpose>".
                    out_field(out, i == 0 ? label : "", nullptr, std::to_string(entries[i].value) + " ==> " + purpose);
                }
                // These fields have no label, so they reach only the JSON item.
                out_field(out, nullptr, code, out_val_s::num(entries[i].value).quoted());
                out_field(out, nullptr, "purpose", purpose);
            });
        }
    });
}

void qos_no_drop_json(out_fields_s& out, const std::vector<uint32_t>& priorities) {
    // Text shows the no-drop priorities as the PFC bitmap and list in port_fields instead.
    if (out_is_text(out)) return;
    const out_list_s list = out_list(out, {.key = "no_drop_priorities"});
    for (const uint32_t p : priorities) {
        out_item(out, list, [&] { out_field(out, nullptr, "priority", out_val_s::num(p).quoted()); });
    }
}

// --- the full view ---

namespace {

// One read of a port, on the card's request record of that read (made once
// for the card and given each port in turn: the workers of every card
// allocate from one heap); a failure fails the card with the read's text.
template <class Req, class Rsp, class Take>
void port_read(qos_show_ctxt_s& ctxt, Req& req, const std::string& port, jvx_status_e (*call)(Req*, Rsp*),
               Take take) {
    // The request keeps the handle it was built with; only the port changes from read to read.
    req.port_uuid = port;
    Rsp rsp;
    if (call(&req, &rsp) == JVX_STATUS_OK) {
        take(rsp);
    } else {
        // A failure marks the card failed but does not stop the caller: the port's later reads and
        // the later ports still run. ctxt.error keeps the text of the last failed read, and the
        // failed read leaves its part of the port's info at its default.
        ctxt.status = -1;
        ctxt.error = rsp.error;
    }
}

// Runs of consecutive values: "0-2, 5, 7-8".
std::string range_str(const std::vector<uint32_t>& values) {
    std::string text;
    for (size_t i = 0; i < values.size();) {
        size_t j = i;
        while (j + 1 < values.size() && values[j + 1] == values[j] + 1) j++;
        if (!text.empty()) text += ", ";
        text += std::to_string(values[i]);
        if (j > i) {
            text += '-';
            text += std::to_string(values[j]);
        }
        i = j + 1;
    }
    return text;
}

uint64_t dscp_mask(const std::vector<uint32_t>& values) {
    uint64_t mask = 0;
    // Each value sets bit v modulo 64, so 64 would set bit 0. Example: 0, 1 and 5 give 0x23.
    for (const uint32_t v : values) mask |= 1ull << (v % 64);
    return mask;
}

// The priority maps, which the text shows by ranges of the map the port
// classifies by, and JSON by code point, both maps.
void prio_maps(out_fields_s& out, const qos_port_info_s& info) {
    const std::vector<qos_prio_map_entry_s> dscp_groups =
        qos_prio_groups(info.dscp_to_priority.data(), info.dscp_to_priority.size());
    const std::vector<qos_prio_map_entry_s> pcp_groups =
        qos_prio_groups(info.pcp_to_priority.data(), info.pcp_to_priority.size());
    // In JSON both maps are written: PCP pair by pair in group order (ascending priority), and
    // DSCP by code point through qos_prio_map_json, where a duplicated code point keeps its higher
    // priority.
    if (!out_is_text(out)) {
        const out_list_s pcp = out_list(out, {.key = "pcp_priority_mapping"});
        for (const auto& g : pcp_groups) {
            for (const uint32_t v : g.values) {
                out_item(out, pcp, [&] {
                    out_field(out, nullptr, "pcp", out_val_s::num(v).quoted());
                    out_field(out, nullptr, "priority", out_val_s::num(g.priority).quoted());
                });
            }
        }
        qos_prio_map_json(out, "dscp_priority_mapping", "dscp", dscp_groups);
        return;
    }
    // Text shows only the map the port classifies by: DSCP when the type is DSCP, otherwise PCP,
    // including for "none".
    if (info.classification_type == JVX_QOS_CLASSIFICATION_DSCP) {
        printf("  %s :\n", "DSCP-to-priority");
        for (const auto& g : dscp_groups) {
            // All the bitmap lines come first, one per priority, then the range lines in the same
            // priority order.
            printf("    %-25s : 0x%016" PRIx64 " ==> priority : %u\n", "DSCP bitmap", dscp_mask(g.values), g.priority);
        }
        for (const auto& g : dscp_groups) {
            printf("    %-25s : %s ==> priority : %u\n", "DSCP", range_str(g.values).c_str(), g.priority);
        }
    } else {
        printf("  %s :\n", "PCP-to-priority");
        for (const auto& g : pcp_groups) {
            printf("    %-25s : %s ==> priority : %u\n", "PCP", range_str(g.values).c_str(), g.priority);
        }
    }
    printf("\n");
}

void port_fields(out_fields_s& out, const qos_port_info_s& info) {
    // The id has no label, so it goes only to JSON; the text names the port on the next line.
    out_field(out, nullptr, "id", info.port);
    out_textf(out, "Port : %s\n\n", info.port.c_str());
    out_section(out, {.fmt = "  %-27s : %s\n\n"}, [&] {
        out_field(out, "Classification type", "classification_type",
                  qos_classification_type_str(info.classification_type));
    });
    prio_maps(out, info);
    qos_purpose_list(out, "  %-27s : %s\n", "DSCP-to-purpose", "dscp_purpose_mapping", "dscp", info.dscp_to_purpose);
    out_textf(out, "\n");
    qos_purpose_list(out, "  %-27s : %s\n", "PCP-to-purpose", "pcp_purpose_mapping", "pcp", info.pcp_to_purpose);
    out_textf(out, "\n");
    if (out_is_text(out)) {
        uint8_t pfc = 0;
        for (const uint32_t p : info.no_drop_priorities) {
            // Priorities at or above QOS_MAX_PRIORITIES are left out of the bitmap. Example:
            // no-drop priorities 3 and 4 give 0x18, printed with no padding.
            if (p < QOS_MAX_PRIORITIES) pfc |= static_cast<uint8_t>(1u << p);
        }
        printf("  %s :\n", "PFC");
        printf("    %-25s : 0x%01x\n", "PFC priority bitmap", pfc);
        // The list shows every reported priority, including any left out of the bitmap.
        printf("    %-25s : %s\n\n", "PFC no-drop priorities", qos_join(info.no_drop_priorities).c_str());
    }
    qos_no_drop_json(out, info.no_drop_priorities);
    out_textf(out, "  %s :\n", "Scheduling");
    qos_sched_list(out, "    ", info.scheduling);
    out_textf(out, "\n");
}

}  // namespace

void handle_qos_all_get_cb(qos_show_ctxt_s& ctxt) {
    jvx_card_channel_keep kept;  // one channel for the card's seven reads per port
    ctxt.status = 0;
    // One result per port is expected, so the list is sized once against the shared heap.
    ctxt.results.reserve(ctxt.ports.size());
    // Each request is made once with the card's handle and an empty port; port_read sets the port
    // before every read.
    jvx_qos_classification_type_get_req_s class_req{ctxt.handle, {}};
    jvx_dscp_to_prio_mapping_get_req_s dscp_prio_req{ctxt.handle, {}};
    jvx_pcp_to_prio_mapping_get_req_s pcp_prio_req{ctxt.handle, {}};
    jvx_qos_priority_scheduling_get_req_s sched_req{ctxt.handle, {}};
    jvx_qos_pfc_priority_get_req_s pfc_req{ctxt.handle, {}};
    jvx_dscp_to_purpose_get_req_s dscp_purpose_req{ctxt.handle, {}};
    jvx_pcp_to_purpose_get_req_s pcp_purpose_req{ctxt.handle, {}};
    for (const std::string& port : ctxt.ports) {
        // An abandoned worker returns with only the ports read so far in results.
        if (card_worker_abandoned()) return;
        qos_port_info_s info;
        info.port = port;
        port_read(ctxt, class_req, port, jvx_qos_classification_type_get,
                  [&](const jvx_qos_classification_type_get_rsp_s& r) {
                      info.classification_type = static_cast<uint8_t>(r.classification_type);
                  });
        port_read(ctxt, dscp_prio_req, port, jvx_dscp_to_prio_mapping_get,
                  [&](const jvx_dscp_to_prio_mapping_get_rsp_s& r) {
                      // At most QOS_MAX_DSCP pairs are copied, even when the answer's count says
                      // more; PCP below is bounded by QOS_MAX_PCP in the same way.
                      info.dscp_to_priority.assign(r.pairs, r.pairs + std::min<size_t>(r.count, QOS_MAX_DSCP));
                  });
        port_read(ctxt, pcp_prio_req, port, jvx_pcp_to_prio_mapping_get,
                  [&](const jvx_pcp_to_prio_mapping_get_rsp_s& r) {
                      info.pcp_to_priority.assign(r.pairs, r.pairs + std::min<size_t>(r.count, QOS_MAX_PCP));
                  });
        port_read(ctxt, sched_req, port, jvx_qos_priority_scheduling_get,
                  [&](const jvx_qos_priority_scheduling_get_rsp_s& r) { info.scheduling = qos_sched_entries(r); });
        port_read(ctxt, pfc_req, port, jvx_qos_pfc_priority_get, [&](const jvx_qos_pfc_priority_get_rsp_s& r) {
            const size_t count = std::min<size_t>(r.count, QOS_MAX_PRIORITIES);
            info.no_drop_priorities.reserve(count);
            for (size_t i = 0; i < count; i++) info.no_drop_priorities.push_back(r.priorities[i].priority);
        });
        port_read(ctxt, dscp_purpose_req, port, jvx_dscp_to_purpose_get, [&](const jvx_dscp_to_purpose_get_rsp_s& r) {
            info.dscp_to_purpose =
                qos_purpose_entries(r.pairs, std::min<size_t>(r.count, QOS_MAX_DSCP), QOS_DSCP_PURPOSE_MASK);
        });
        port_read(ctxt, pcp_purpose_req, port, jvx_pcp_to_purpose_get, [&](const jvx_pcp_to_purpose_get_rsp_s& r) {
            info.pcp_to_purpose =
                qos_purpose_entries(r.pairs, std::min<size_t>(r.count, QOS_MAX_PCP), QOS_PCP_PURPOSE_MASK);
        });
        // The status is the card's status so far. ctxt.status is only set to 0 before the loop, so
        // once any read fails, this port and every later one carry -1.
        info.status = ctxt.status;
        ctxt.results.push_back(std::move(info));
    }
}

void qos_show_row(out_fields_s& out, const qos_show_ctxt_s& ctxt) {
    out_textf(out, "NIC  : %s (%s)\n\n", ctxt.handle.uuid.c_str(), ctxt.handle.bdf.c_str());
    // The card's heading line comes first, then each port's block through port_fields.
    qos_ports_list(out, ctxt, nullptr, [&](const qos_port_info_s& info) { port_fields(out, info); });
}

// --- the classification-type view ---

void handle_qos_classification_type_get_cb(qos_class_type_ctxt_s& ctxt) {
    // The request passed here starts empty; qos_ports_call adds the handle and each port, and the
    // take stores the type in the port record's data.
    qos_ports_call(
        ctxt, jvx_qos_classification_type_get,
        [](const jvx_qos_classification_type_get_rsp_s& r, uint8_t& type) {
            type = static_cast<uint8_t>(r.classification_type);
        },
        jvx_qos_classification_type_get_req_s{});
}

int ShowQosCommand::Run(const std::vector<std::string>& args) {
    // --classification-type picks the one-table view; otherwise the full per-port view runs.
    if (classification_type) {
        table_s table{.frame = 115,
                      .cols = {{"NIC", -40}, {"PCIe BDF", -15}, {"Port", -40}, {"Classification type", -20}}};
        return card_view_run<qos_class_type_ctxt_s>(this, {
            .selection = k_qos_selection,
            .work = qos_work(this, handle_qos_classification_type_get_cb),
            .errors = k_qos_show_errors,
            .row = [&](out_fields_s& out, const qos_class_type_ctxt_s& c) {
                // The header before the first card shown, also when it has no port.
                if (out_is_text(out)) table_header(table);
                qos_ports_list(out, c, &table, [&](const auto& r) {
                    // NIC and PCIe BDF have no key, so in JSON each port's item holds only id and
                    // classification_type.
                    out_field(out, "NIC", nullptr, c.handle.uuid);
                    out_field(out, "PCIe BDF", nullptr, c.handle.bdf);
                    out_field(out, "Port", "id", r.port);
                    out_field(out, "Classification type", "classification_type", qos_classification_type_str(r.data));
                });
            },
        });
    }
    return card_view_run<qos_show_ctxt_s>(this, {
        .selection = k_qos_selection,
        .work = qos_work(this, handle_qos_all_get_cb),
        .errors = k_qos_show_errors,
        .row = qos_show_row,
        .json_streamed = true,
    });
}
