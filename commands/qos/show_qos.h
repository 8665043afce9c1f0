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
#include "app/card_cmd.h"
#include "app/output.h"
#include "cli/cobalt.h"
#include "commands/qos/qos_run.h"

class ShowQosCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    bool classification_type;

    static constexpr Cobalt::CommandInfo info{.use = "qos", .description = "Show QoS information"};

    void RegisterFlags();
    void CreateChildren(std::shared_ptr<Cobalt::detail::Command> node);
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
    std::vector<qos_prio_map_entry_s> dscp_to_priority;
    std::vector<qos_prio_map_entry_s> pcp_to_priority;
    std::vector<qos_sched_item_s> scheduling;
    std::vector<uint32_t> no_drop_priorities;
    std::vector<qos_purpose_entry_s> dscp_to_purpose;
    std::vector<qos_purpose_entry_s> pcp_to_purpose;
};

using qos_show_ctxt_s = qos_card_ctxt_s<qos_port_info_s>;
using qos_class_type_ctxt_s = qos_card_ctxt_s<qos_port_rec_s<uint8_t>>;

// The seven reads of every port, going on after a failed one.
void handle_qos_all_get_cb(qos_show_ctxt_s& ctxt);
// The classification type of every port, up to the first failure.
void handle_qos_classification_type_get_cb(qos_class_type_ctxt_s& ctxt);
// The report of one card.
void qos_show_print(const qos_show_ctxt_s& ctxt);
void qos_show_json(json_obj_s* card, const qos_show_ctxt_s& ctxt);

// --- what the QoS views share ---

// For each priority 0 to 7 that has code points among the first count pairs,
// the priority and its code points in pair order.
std::vector<qos_prio_map_entry_s> qos_prio_groups(const jvx_qos_prio_map_pair_s* pairs, size_t count);
// The entries of a scheduling reply; strict rate limits in Gbps.
std::vector<qos_sched_item_s> qos_sched_entries(const jvx_qos_priority_scheduling_get_rsp_s& rsp);
// The first count pairs of a purpose reply, purpose bits within mask.
std::vector<qos_purpose_entry_s> qos_purpose_entries(const jvx_qos_purpose_pair_s* pairs, size_t count,
                                                     uint8_t mask);
// The scheduling table, each line after indent.
void qos_sched_table_print(const char* indent, const std::vector<qos_sched_item_s>& entries);
// "scheduling": [{"priority", "type", "bandwidth" | "rate-limit"}, ...] of a port.
void qos_sched_json(json_obj_s* port, const std::vector<qos_sched_item_s>& entries);
// An array under key at the end of obj: empty it is written as "".
json_obj_s* qos_json_list(json_obj_s* obj, const char* key);
// A new object at the end of an array made by qos_json_list.
json_obj_s* qos_json_item(json_obj_s* list);
// key: [{code: value, "priority": p}, ...] sorted by value; a value under two
// priorities once, with the later group's (higher) priority.
void qos_prio_map_json(json_obj_s* port, const char* key, const char* code,
                       const std::vector<qos_prio_map_entry_s>& groups);
// key: [{code: value, "purpose": text}, ...] in the card's order.
void qos_purpose_json(json_obj_s* port, const char* key, const char* code,
                      const std::vector<qos_purpose_entry_s>& entries);
// "no_drop_priorities": [{"priority": p}, ...] in the card's order.
void qos_no_drop_json(json_obj_s* port, const std::vector<uint32_t>& priorities);

// A card's JSON: "id", then "port": one object per result, in order, with the
// port's "id" and what fill(port object, result) adds.
template <class Ctx, class F>
void qos_ports_json(json_obj_s* card, const Ctx& ctxt, F fill) {
    json_put(card, "id", ctxt.handle.uuid);
    json_obj_s* ports = qos_json_list(card, "port");
    for (const auto& r : ctxt.results) {
        json_obj_s* port = qos_json_item(ports);
        json_put(port, "id", r.port);
        fill(port, r);
    }
}
