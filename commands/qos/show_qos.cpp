#include "commands/qos/show_qos.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <map>

#include "app/card_flags.h"
#include "app/runtime.h"
#include "commands/qos/show_qos_pb.h"
#include "commands/qos/show_qos_views.h"

using Cobalt::detail::Command;
using Cobalt::detail::Convert;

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

void ShowQosCommand::CreateChildren(std::shared_ptr<Command> node) {
    node->AddCommand(Convert<ShowDSCPToPriorityMapCommand>{}());
    node->AddCommand(Convert<ShowPCPToPriorityMapCommand>{}());
    node->AddCommand(Convert<ShowSchedulingCommand>{}());
    node->AddCommand(Convert<ShowPFCCommand>{}());
    node->AddCommand(Convert<ShowHeadroomCommand>{}());
    node->AddCommand(Convert<ShowDSCPToPurposeCommand>{}());
    node->AddCommand(Convert<ShowPCPToPurposeCommand>{}());
    node->AddCommand(Convert<ShowPacketBufferCommand>{}());
    node->AddCommand(Convert<ShowPriorityCommand>{}());
}

// --- shared by the views ---

std::vector<qos_prio_map_entry_s> qos_prio_groups(const jvx_qos_prio_map_pair_s* pairs, size_t count) {
    std::vector<qos_prio_map_entry_s> groups;
    for (uint32_t p = 0; p < QOS_MAX_PRIORITIES; p++) {
        qos_prio_map_entry_s group{p, {}};
        for (size_t i = 0; i < count; i++) {
            if (pairs[i].priority == p) group.values.push_back(pairs[i].value);
        }
        if (!group.values.empty()) groups.push_back(std::move(group));
    }
    return groups;
}

std::vector<qos_sched_item_s> qos_sched_entries(const jvx_qos_priority_scheduling_get_rsp_s& rsp) {
    std::vector<qos_sched_item_s> entries;
    for (size_t i = 0; i < std::min<size_t>(rsp.count, QOS_MAX_PRIORITIES); i++) {
        const jvx_qos_sched_entry_s& e = rsp.entries[i];
        const bool strict = e.type == JVX_QOS_SCHED_STRICT;
        entries.push_back({e.priority, strict ? "strict" : e.type == JVX_QOS_SCHED_DWRR ? "dwrr" : "none",
                           strict ? e.value / 1000000000 : e.value});
    }
    return entries;
}

std::vector<qos_purpose_entry_s> qos_purpose_entries(const jvx_qos_purpose_pair_s* pairs, size_t count,
                                                     uint8_t mask) {
    std::vector<qos_purpose_entry_s> entries;
    for (size_t i = 0; i < count; i++) {
        entries.push_back({pairs[i].value, static_cast<uint32_t>(pairs[i].purpose & mask)});
    }
    return entries;
}

void qos_sched_table_print(const char* indent, const std::vector<qos_sched_item_s>& entries) {
    printf("%s", indent);
    print_separator(44, stdout);
    printf("%s%-10s%-12s%-10s%-12s\n", indent, "Priority", "Scheduling", "Bandwidth", "Rate-limit");
    printf("%s%-10s%-12s%-10s%-12s\n", indent, "", "Type", "(in %age)", "(in Gbps)");
    printf("%s", indent);
    print_separator(44, stdout);
    for (const auto& e : entries) {
        const unsigned prio = e.priority;
        if (e.type == "dwrr") {
            printf("%s%-10u%-12s%-10" PRIu64 "%-12s\n", indent, prio, "DWRR", e.value, "N/A");
        } else if (e.type == "strict") {
            printf("%s%-10u%-12s%-10s%-12" PRIu64 "\n", indent, prio, "strict", "N/A", e.value);
        } else {
            printf("%s%-10u%-12s%-10s%-12s\n", indent, prio, "none", "N/A", "N/A");
        }
    }
}

json_obj_s* qos_json_list(json_obj_s* obj, const char* key) { return json_put_obj(obj, key); }

json_obj_s* qos_json_item(json_obj_s* list) { return json_put_obj(list, ""); }

void qos_sched_json(json_obj_s* port, const std::vector<qos_sched_item_s>& entries) {
    json_obj_s* list = qos_json_list(port, "scheduling");
    for (const auto& e : entries) {
        json_obj_s* item = qos_json_item(list);
        json_put(item, "priority", std::to_string(e.priority));
        json_put(item, "type", e.type);
        if (e.type == "dwrr") json_put(item, "bandwidth", std::to_string(e.value));
        if (e.type == "strict") json_put(item, "rate-limit", std::to_string(e.value));
    }
}

void qos_prio_map_json(json_obj_s* port, const char* key, const char* code,
                       const std::vector<qos_prio_map_entry_s>& groups) {
    // A code point listed under two priorities keeps the later (higher) one.
    std::map<uint32_t, uint32_t> prio_of;
    for (const auto& g : groups) {
        for (const uint32_t v : g.values) prio_of[v] = g.priority;
    }
    json_obj_s* list = qos_json_list(port, key);
    for (const auto& [v, p] : prio_of) {
        json_obj_s* item = qos_json_item(list);
        json_put(item, code, std::to_string(v));
        json_put(item, "priority", std::to_string(p));
    }
}

void qos_purpose_json(json_obj_s* port, const char* key, const char* code,
                      const std::vector<qos_purpose_entry_s>& entries) {
    json_obj_s* list = qos_json_list(port, key);
    for (const auto& e : entries) {
        json_obj_s* item = qos_json_item(list);
        json_put(item, code, std::to_string(e.value));
        json_put(item, "purpose", qos_purpose_to_str(e.purpose));
    }
}

void qos_no_drop_json(json_obj_s* port, const std::vector<uint32_t>& priorities) {
    json_obj_s* list = qos_json_list(port, "no_drop_priorities");
    for (const uint32_t p : priorities) json_put(qos_json_item(list), "priority", std::to_string(p));
}

// --- the full view ---

namespace {

// One read of a port; a failure fails the card with the read's text.
template <class Req, class Rsp, class Take>
void port_read(qos_show_ctxt_s& ctxt, const std::string& port, jvx_status_e (*call)(Req*, Rsp*), Take take) {
    Req req{ctxt.handle, port};
    Rsp rsp;
    if (call(&req, &rsp) == JVX_STATUS_OK) {
        take(rsp);
    } else {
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
    for (const uint32_t v : values) mask |= 1ull << (v % 64);
    return mask;
}

void purpose_lines_print(const char* label, const std::vector<qos_purpose_entry_s>& entries) {
    for (size_t i = 0; i < entries.size(); i++) {
        printf("  %-27s : %u ==> %s\n", i == 0 ? label : "", entries[i].value,
               qos_purpose_to_str(entries[i].purpose & 0xff).c_str());
    }
    printf("\n");
}

void port_print(const qos_port_info_s& info) {
    printf("Port : %s\n\n", info.port.c_str());
    printf("  %-27s : %s\n\n", "Classification type", qos_classification_type_str(info.classification_type));
    if (info.classification_type == JVX_QOS_CLASSIFICATION_DSCP) {
        printf("  %s :\n", "DSCP-to-priority");
        for (const auto& g : info.dscp_to_priority) {
            printf("    %-25s : 0x%016" PRIx64 " ==> priority : %u\n", "DSCP bitmap", dscp_mask(g.values), g.priority);
        }
        for (const auto& g : info.dscp_to_priority) {
            printf("    %-25s : %s ==> priority : %u\n", "DSCP", range_str(g.values).c_str(), g.priority);
        }
    } else {
        printf("  %s :\n", "PCP-to-priority");
        for (const auto& g : info.pcp_to_priority) {
            printf("    %-25s : %s ==> priority : %u\n", "PCP", range_str(g.values).c_str(), g.priority);
        }
    }
    printf("\n");
    purpose_lines_print("DSCP-to-purpose", info.dscp_to_purpose);
    purpose_lines_print("PCP-to-purpose", info.pcp_to_purpose);
    uint8_t pfc = 0;
    for (const uint32_t p : info.no_drop_priorities) {
        if (p < QOS_MAX_PRIORITIES) pfc |= static_cast<uint8_t>(1u << p);
    }
    printf("  %s :\n", "PFC");
    printf("    %-25s : 0x%01x\n", "PFC priority bitmap", pfc);
    printf("    %-25s : %s\n\n", "PFC no-drop priorities", qos_join(info.no_drop_priorities).c_str());
    printf("  %s :\n", "Scheduling");
    qos_sched_table_print("    ", info.scheduling);
    printf("\n");
}

}  // namespace

void handle_qos_all_get_cb(qos_show_ctxt_s& ctxt) {
    jvx_card_channel_keep kept;  // one channel for the card's seven reads per port
    ctxt.status = 0;
    for (const std::string& port : ctxt.ports) {
        if (card_worker_abandoned()) return;
        qos_port_info_s info;
        info.port = port;
        port_read(ctxt, port, jvx_qos_classification_type_get, [&](const jvx_qos_classification_type_get_rsp_s& r) {
            info.classification_type = static_cast<uint8_t>(r.classification_type);
        });
        port_read(ctxt, port, jvx_dscp_to_prio_mapping_get, [&](const jvx_dscp_to_prio_mapping_get_rsp_s& r) {
            info.dscp_to_priority = qos_prio_groups(r.pairs, std::min<size_t>(r.count, QOS_MAX_DSCP));
        });
        port_read(ctxt, port, jvx_pcp_to_prio_mapping_get, [&](const jvx_pcp_to_prio_mapping_get_rsp_s& r) {
            info.pcp_to_priority = qos_prio_groups(r.pairs, std::min<size_t>(r.count, QOS_MAX_PCP));
        });
        port_read(ctxt, port, jvx_qos_priority_scheduling_get,
                  [&](const jvx_qos_priority_scheduling_get_rsp_s& r) { info.scheduling = qos_sched_entries(r); });
        port_read(ctxt, port, jvx_qos_pfc_priority_get, [&](const jvx_qos_pfc_priority_get_rsp_s& r) {
            for (size_t i = 0; i < std::min<size_t>(r.count, QOS_MAX_PRIORITIES); i++) {
                info.no_drop_priorities.push_back(r.priorities[i].priority);
            }
        });
        port_read(ctxt, port, jvx_dscp_to_purpose_get, [&](const jvx_dscp_to_purpose_get_rsp_s& r) {
            info.dscp_to_purpose =
                qos_purpose_entries(r.pairs, std::min<size_t>(r.count, QOS_MAX_DSCP), QOS_DSCP_PURPOSE_MASK);
        });
        port_read(ctxt, port, jvx_pcp_to_purpose_get, [&](const jvx_pcp_to_purpose_get_rsp_s& r) {
            info.pcp_to_purpose =
                qos_purpose_entries(r.pairs, std::min<size_t>(r.count, QOS_MAX_PCP), QOS_PCP_PURPOSE_MASK);
        });
        info.status = ctxt.status;
        ctxt.results.push_back(std::move(info));
    }
}

void qos_show_print(const qos_show_ctxt_s& ctxt) {
    printf("NIC  : %s (%s)\n\n", ctxt.handle.uuid.c_str(), ctxt.handle.bdf.c_str());
    for (const auto& info : ctxt.results) port_print(info);
}

void qos_show_json(json_obj_s* card, const qos_show_ctxt_s& ctxt) {
    qos_ports_json(card, ctxt, [](json_obj_s* port, const qos_port_info_s& info) {
        json_put(port, "classification_type", qos_classification_type_str(info.classification_type));
        json_obj_s* pcp = qos_json_list(port, "pcp_priority_mapping");
        for (const auto& g : info.pcp_to_priority) {
            for (const uint32_t v : g.values) {
                json_obj_s* item = qos_json_item(pcp);
                json_put(item, "pcp", std::to_string(v));
                json_put(item, "priority", std::to_string(g.priority));
            }
        }
        qos_prio_map_json(port, "dscp_priority_mapping", "dscp", info.dscp_to_priority);
        qos_purpose_json(port, "dscp_purpose_mapping", "dscp", info.dscp_to_purpose);
        qos_purpose_json(port, "pcp_purpose_mapping", "pcp", info.pcp_to_purpose);
        qos_no_drop_json(port, info.no_drop_priorities);
        qos_sched_json(port, info.scheduling);
    });
}

// --- the classification-type view ---

void handle_qos_classification_type_get_cb(qos_class_type_ctxt_s& ctxt) {
    qos_ports_call(
        ctxt, jvx_qos_classification_type_get,
        [](const jvx_qos_classification_type_get_rsp_s& r, uint8_t& type) {
            type = static_cast<uint8_t>(r.classification_type);
        },
        jvx_qos_classification_type_get_req_s{});
}

namespace {

void class_type_json(json_obj_s* card, const qos_class_type_ctxt_s& ctxt) {
    qos_ports_json(card, ctxt, [](json_obj_s* port, const auto& r) {
        json_put(port, "classification_type", qos_classification_type_str(r.data));
    });
}

}  // namespace

int ShowQosCommand::Run(const std::vector<std::string>& args) {
    if (classification_type) {
        table_s table{.frame = 115,
                      .cols = {{"NIC", -40}, {"PCIe BDF", -15}, {"Port", -40}, {"Classification type", -20}}};
        return card_view_run<qos_class_type_ctxt_s>(this, {
            .selection = k_qos_selection,
            .work = qos_work(this, handle_qos_classification_type_get_cb),
            .errors = k_qos_show_errors,
            .row = qos_json_row(class_type_json),
            .text = [&](const qos_class_type_ctxt_s& c) {
                // The header before the first card shown, also when it has no port.
                table_header(table);
                for (const auto& r : c.results) {
                    table_row(table, {c.handle.uuid, c.handle.bdf, r.port, qos_classification_type_str(r.data)});
                }
            },
        });
    }
    return card_view_run<qos_show_ctxt_s>(this, {
        .selection = k_qos_selection,
        .work = qos_work(this, handle_qos_all_get_cb),
        .errors = k_qos_show_errors,
        .row = qos_json_row(qos_show_json),
        .text = qos_show_print,
    });
}
