// tarvok show qos: the whole QoS configuration of every selected port (the
// classification type, the DSCP and PCP priority maps, scheduling, the
// no-drop priorities and the DSCP and PCP purpose maps) as a report or JSON,
// or with --classification-type the classification type of each port as a
// table; and the parent of the single-topic QoS views and of the
// packet-buffer views, which inherit its --card, --bdf and --port.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "api/jvx_qos.h"
#include "app/runtime/card_cmd.h"
#include "app/runtime/output.h"
#include "cli/cobalt.h"
#include "commands/qos/qos_run.h"

class ShowQosCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    bool classification_type;

    static constexpr Cobalt::CommandInfo info{.use = "qos", .description = "Show QoS information"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

// --- records of the QoS views ---

// The code points a card maps to one priority, in the card's order.
struct qos_prio_map_entry_s {
    uint32_t priority = 0;
    std::vector<uint32_t> values;
};

// One priority's scheduling: type "dwrr" (value: bandwidth share in percent),
// "strict" (value: rate limit in Gbps) or "none".
struct qos_sched_item_s {
    uint8_t priority = 0;
    std::string type;
    uint64_t value = 0;
};

struct qos_purpose_entry_s {
    uint32_t value = 0;    // DSCP or PCP code point
    uint32_t purpose = 0;  // purpose bits 0 to 4 (PCP: 0 to 3)
};

// Everything show qos reads of one port.
struct qos_port_info_s {
    int32_t status = 0;
    std::string port;
    uint8_t classification_type = 0;
    // The priority maps as the card listed them (grouped by priority when
    // shown: the workers of every card allocate from one heap).
    std::vector<jvx_qos_prio_map_pair_s> dscp_to_priority;
    std::vector<jvx_qos_prio_map_pair_s> pcp_to_priority;
    std::vector<qos_sched_item_s> scheduling;
    std::vector<uint32_t> no_drop_priorities;
    std::vector<qos_purpose_entry_s> dscp_to_purpose;
    std::vector<qos_purpose_entry_s> pcp_to_purpose;
};

// A card of show qos. Its JSON object is made in the runner's thread once
// every card is in, not by its worker while the other cards are still read:
// the workers share one heap and, with more cards than CPUs, the CPUs too,
// and a card's thirty lists of code points made there slowed every card's
// reads (show qos -j over 16 cards took 9% longer).
using qos_show_ctxt_s = qos_card_ctxt_s<qos_port_info_s>;
using qos_class_type_ctxt_s = qos_card_ctxt_s<qos_port_rec_s<uint8_t>>;

// The seven reads of every port, going on after a failed one.
void handle_qos_all_get_cb(qos_show_ctxt_s& ctxt);
// The classification type of every port, up to the first failure.
void handle_qos_classification_type_get_cb(qos_class_type_ctxt_s& ctxt);
// The report or the JSON of one card.
void qos_show_row(out_fields_s& out, const qos_show_ctxt_s& ctxt);

// --- what the QoS views share ---

// For each priority 0 to 7 that has code points among the first count pairs,
// the priority and its code points in pair order.
std::vector<qos_prio_map_entry_s> qos_prio_groups(const jvx_qos_prio_map_pair_s* pairs, size_t count);
// The entries of a scheduling reply; strict rate limits in Gbps.
std::vector<qos_sched_item_s> qos_sched_entries(const jvx_qos_priority_scheduling_get_rsp_s& rsp);
// The first count pairs of a purpose reply, purpose bits within mask.
std::vector<qos_purpose_entry_s> qos_purpose_entries(const jvx_qos_purpose_pair_s* pairs, size_t count,
                                                     uint8_t mask);
// A port's scheduling: in text its table, each line after indent; in JSON
// "scheduling": [{"priority", "type", "bandwidth" | "rate-limit"}, ...].
void qos_sched_list(out_fields_s& out, const char* indent, const std::vector<qos_sched_item_s>& entries);
// JSON only: key: [{code: value, "priority": p}, ...] sorted by value; a
// value under two priorities once, with the later group's (higher) priority.
void qos_prio_map_json(out_fields_s& out, const char* key, const char* code,
                       const std::vector<qos_prio_map_entry_s>& groups);
// A purpose map: in text a line per entry, made by fmt from the label (on
// the first line only) and "<value> ==> <purpose>"; in JSON key: [{code:
// value, "purpose": text}, ...], in the card's order.
void qos_purpose_list(out_fields_s& out, const char* fmt, const char* label, const char* key, const char* code,
                      const std::vector<qos_purpose_entry_s>& entries);
// JSON only: "no_drop_priorities": [{"priority": p}, ...] in the card's order.
void qos_no_drop_json(out_fields_s& out, const std::vector<uint32_t>& priorities);

// A card's "id", then its ports as the list "port": one item per result, in
// order, which fill(result) writes (in JSON the port's "id" first); with
// table, a row of it per item.
template <class Ctx, class F>
void qos_ports_list(out_fields_s& out, const Ctx& ctxt, table_s* table, F fill) {
    out_field(out, nullptr, "id", ctxt.handle.uuid);
    const out_list_s ports = out_list(out, {.key = "port", .table = table});
    for (const auto& r : ctxt.results) out_item(out, ports, [&] { fill(r); });
}
