#include "commands/qos/show_qos_views.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "api/jvx_qos.h"
#include "app/card_flags.h"
#include "app/runtime.h"
#include "commands/qos/show_qos.h"

using Cobalt::detail::Command;

namespace {

// "NIC  : <uuid> (<bdf>)" and a blank line: the head of a card's report.
void card_head_print(const jvx_card_handle_s& h) { printf("NIC  : %s (%s)\n\n", h.uuid.c_str(), h.bdf.c_str()); }

// The run of a view: selection, one worker per card, then the failed cards'
// texts and the report or JSON of the others.
template <class Ctx, class X>
int qos_view_run(X* command, void (*cb)(Ctx&), void (*json)(json_obj_s*, const Ctx&),
                 std::function<void(const Ctx&)> text, const decltype(Ctx::req)& req = {}) {
    return card_view_run<Ctx>(command, {
        .selection = k_qos_selection,
        .work = qos_work(command, cb, req),
        .errors = k_qos_show_errors,
        .row = qos_json_row(json),
        .text = std::move(text),
    });
}

// --- scheduling ---

using sched_ctxt_s = qos_card_ctxt_s<qos_port_rec_s<std::vector<qos_sched_item_s>>>;

void handle_qos_scheduling_get_cb(sched_ctxt_s& ctxt) {
    qos_ports_call(
        ctxt, jvx_qos_priority_scheduling_get,
        [](const jvx_qos_priority_scheduling_get_rsp_s& r, std::vector<qos_sched_item_s>& entries) {
            entries = qos_sched_entries(r);
        },
        jvx_qos_priority_scheduling_get_req_s{});
}

void sched_print(const sched_ctxt_s& ctxt) {
    if (ctxt.results.empty()) return;
    card_head_print(ctxt.handle);
    for (const auto& r : ctxt.results) {
        printf("Port : %s\n", r.port.c_str());
        qos_sched_table_print("", r.data);
        printf("\n");
    }
    printf("\n");
}

void sched_json(json_obj_s* card, const sched_ctxt_s& ctxt) {
    qos_ports_json(card, ctxt, [](json_obj_s* port, const auto& r) { qos_sched_json(port, r.data); });
}

// --- pfc and headroom ---

using pfc_ctxt_s = qos_card_ctxt_s<qos_port_rec_s<std::vector<uint32_t>>>;
using headroom_ctxt_s = qos_card_ctxt_s<qos_port_rec_s<uint32_t>>;

void handle_qos_pfc_get_cb(pfc_ctxt_s& ctxt) {
    qos_ports_call(
        ctxt, jvx_qos_pfc_priority_get,
        [](const jvx_qos_pfc_priority_get_rsp_s& r, std::vector<uint32_t>& prios) {
            for (size_t i = 0; i < std::min<size_t>(r.count, QOS_MAX_PRIORITIES); i++) {
                prios.push_back(r.priorities[i].priority);
            }
        },
        jvx_qos_pfc_priority_get_req_s{});
}

void handle_qos_headroom_get_cb(headroom_ctxt_s& ctxt) {
    qos_ports_call(
        ctxt, jvx_qos_headroom_get,
        [](const jvx_qos_headroom_get_rsp_s& r, uint32_t& size) { size = r.headroom_size; },
        jvx_qos_headroom_get_req_s{});
}

void pfc_json(json_obj_s* card, const pfc_ctxt_s& ctxt) {
    qos_ports_json(card, ctxt, [](json_obj_s* port, const auto& r) { qos_no_drop_json(port, r.data); });
}

void headroom_json(json_obj_s* card, const headroom_ctxt_s& ctxt) {
    qos_ports_json(card, ctxt,
                   [](json_obj_s* port, const auto& r) { json_put(port, "headroom", std::to_string(r.data)); });
}

// --- purpose maps: the DSCP and PCP twins ---

struct purpose_kind_s {
    uint8_t mask;       // purpose bits kept from the reply
    const char* label;  // of the first line of a port's block
    const char* key;    // JSON key of the code point
};
constexpr purpose_kind_s k_dscp_purpose{QOS_DSCP_PURPOSE_MASK, "DSCP-to-purpose", "dscp"};
constexpr purpose_kind_s k_pcp_purpose{QOS_PCP_PURPOSE_MASK, "PCP-to-purpose", "pcp"};

using purpose_ctxt_s = qos_card_ctxt_s<qos_port_rec_s<std::vector<qos_purpose_entry_s>>>;

template <const purpose_kind_s& K, class Req, class Rsp>
void purpose_get(purpose_ctxt_s& ctxt, jvx_status_e (*call)(Req*, Rsp*)) {
    qos_ports_call(
        ctxt, call,
        [](const Rsp& r, std::vector<qos_purpose_entry_s>& entries) {
            entries = qos_purpose_entries(r.pairs, std::min<size_t>(r.count, std::size(r.pairs)), K.mask);
        },
        Req{});
}

void handle_qos_dscp_to_purpose_get_cb(purpose_ctxt_s& ctxt) {
    purpose_get<k_dscp_purpose>(ctxt, jvx_dscp_to_purpose_get);
}

void handle_qos_pcp_to_purpose_get_cb(purpose_ctxt_s& ctxt) {
    purpose_get<k_pcp_purpose>(ctxt, jvx_pcp_to_purpose_get);
}

template <const purpose_kind_s& K>
void purpose_print(const purpose_ctxt_s& ctxt) {
    for (const auto& r : ctxt.results) {
        if (r.data.empty()) continue;
        printf("%-20s : %s (%s)\n", "Id", ctxt.handle.uuid.c_str(), ctxt.handle.bdf.c_str());
        printf("%-20s : %s\n", "Port", r.port.c_str());
        for (size_t i = 0; i < r.data.size(); i++) {
            printf("%-20s : %u ==> %s\n", i == 0 ? K.label : "", r.data[i].value,
                   qos_purpose_to_str(r.data[i].purpose).c_str());
        }
        print_separator(74, stdout);
        printf("\n");
    }
}

template <const purpose_kind_s& K>
void purpose_json(json_obj_s* card, const purpose_ctxt_s& ctxt) {
    qos_ports_json(card, ctxt, [](json_obj_s* port, const auto& r) { qos_purpose_json(port, "mapping", K.key, r.data); });
}

// --- priority ---

struct prio_req_s {
    uint8_t priority = QOS_PRIORITY_ALL;
};
using prio_ctxt_s = qos_card_ctxt_s<qos_port_rec_s<std::vector<jvx_qos_priority_entry_s>>, prio_req_s>;

void handle_qos_priority_get_cb(prio_ctxt_s& ctxt) {
    jvx_priority_get_req_s req;
    req.priority = ctxt.req.priority;
    qos_ports_call(
        ctxt, jvx_priority_get,
        [p = req.priority](const jvx_priority_get_rsp_s& r, std::vector<jvx_qos_priority_entry_s>& entries) {
            if (p == QOS_PRIORITY_ALL) {
                entries.assign(r.entries, r.entries + std::min<size_t>(r.count, QOS_MAX_PRIORITIES));
            } else {
                entries.push_back(r.entries[p]);  // p is 0 to 7: Run refuses the rest
            }
        },
        req);
}

const char* purpose_default_str(const jvx_qos_priority_entry_s& e) {
    return e.purpose & QOS_PRIORITY_PURPOSE_DEFAULT ? "default" : "none";
}

void prio_print(const prio_ctxt_s& ctxt) {
    for (const auto& r : ctxt.results) {
        if (r.data.empty()) continue;
        printf("NIC : %s (%s)\n\n", ctxt.handle.uuid.c_str(), ctxt.handle.bdf.c_str());
        printf("Port : %s\n", r.port.c_str());
        for (const auto& e : r.data) {
            printf("    %-20s : %u\n", "Priority", e.priority);
            printf("        %-16s : %s\n", "Purpose", purpose_default_str(e));
            printf("        %-16s : %s\n", "Oversubscribed", e.oversubscribed ? "Yes" : "No");
            // 0 and 255 mean the priority has no alpha (nor threshold) of its own.
            if (e.alpha >= 1 && e.alpha <= 254) {
                printf("        %-16s : %u\n", "Alpha", e.alpha);
                printf("        %-16s : %u\n", "Max threshold", e.max_threshold);
            }
        }
        print_separator(74, stdout);
        printf("\n");
    }
}

void prio_json(json_obj_s* card, const prio_ctxt_s& ctxt) {
    qos_ports_json(card, ctxt, [](json_obj_s* port, const auto& r) {
        json_obj_s* list = qos_json_list(port, "priority");
        for (const auto& e : r.data) {
            json_obj_s* item = qos_json_item(list);
            json_put(item, "priority", std::to_string(e.priority));
            json_put(item, "purpose", purpose_default_str(e));
            json_put(item, "oversubscribed", e.oversubscribed ? "true" : "false");
            json_put(item, "alpha", std::to_string(e.alpha));
            json_put(item, "max_threshold", std::to_string(e.max_threshold));
        }
    });
}

// --- priority maps: the DSCP and PCP twins ---

struct prio_map_kind_s {
    const char* key;  // of the text line and the JSON entry
};
constexpr prio_map_kind_s k_dscp_map{"dscp"};
constexpr prio_map_kind_s k_pcp_map{"pcp"};

using prio_map_ctxt_s = qos_card_ctxt_s<qos_port_rec_s<std::vector<qos_prio_map_entry_s>>>;

template <class Req, class Rsp>
void prio_map_get(prio_map_ctxt_s& ctxt, jvx_status_e (*call)(Req*, Rsp*)) {
    qos_ports_call(
        ctxt, call,
        [](const Rsp& r, std::vector<qos_prio_map_entry_s>& groups) {
            groups = qos_prio_groups(r.pairs, std::min<size_t>(r.count, std::size(r.pairs)));
        },
        Req{});
}

void handle_qos_dscp_to_priority_mapping_get_cb(prio_map_ctxt_s& ctxt) {
    prio_map_get(ctxt, jvx_dscp_to_prio_mapping_get);
}

void handle_qos_pcp_to_priority_mapping_get_cb(prio_map_ctxt_s& ctxt) {
    prio_map_get(ctxt, jvx_pcp_to_prio_mapping_get);
}

// The values in the card's order, two digits at least: "05, 03".
std::string two_digit_list(const std::vector<uint32_t>& values) {
    std::string text;
    char num[16];
    for (const uint32_t v : values) {
        if (!text.empty()) text += ", ";
        snprintf(num, sizeof(num), "%02u", v);
        text += num;
    }
    return text;
}

template <const prio_map_kind_s& K>
void prio_map_print(const prio_map_ctxt_s& ctxt) {
    if (ctxt.results.empty()) return;
    card_head_print(ctxt.handle);
    for (const auto& r : ctxt.results) {
        printf("Port: %s\n", r.port.c_str());
        for (const auto& g : r.data) {
            printf("%s: %s ==> priority: %u\n", K.key, two_digit_list(g.values).c_str(), g.priority);
        }
        printf("\n");
    }
    printf("\n");
}

template <const prio_map_kind_s& K>
void prio_map_json(json_obj_s* card, const prio_map_ctxt_s& ctxt) {
    qos_ports_json(card, ctxt, [](json_obj_s* port, const auto& r) {
        qos_prio_map_json(port, "mapping", K.key, r.data);
    });
}

}  // namespace

// --- nodes ---

void ShowSchedulingCommand::RegisterFlags() {
    register_card_flags(this, {.kind = CARD_FLAGS_INHERITED, .json = "Show priority scheduling in json format"});
}

void ShowPFCCommand::RegisterFlags() {
    register_card_flags(this, {.kind = CARD_FLAGS_INHERITED, .json = "Show PFC configuration in json format"});
}

void ShowHeadroomCommand::RegisterFlags() {
    register_card_flags(this, {.kind = CARD_FLAGS_INHERITED, .json = "Show headroom configuration in json format"});
}

void ShowDSCPToPurposeCommand::RegisterFlags() {
    register_card_flags(this, {.kind = CARD_FLAGS_INHERITED, .json = "Show DSCP to purpose mapping in json format"});
}

void ShowPCPToPurposeCommand::RegisterFlags() {
    register_card_flags(this, {.kind = CARD_FLAGS_INHERITED, .json = "Show PCP to purpose mapping in json format"});
}

void ShowPriorityCommand::RegisterFlags() {
    Command::AddFlag(this, &priority, "priority",
                     {.usage = "Specify priority", .value_name = "priority", .default_value = 255});
    register_card_flags(this, {.kind = CARD_FLAGS_INHERITED, .json = "Show priority configuration in json format"});
}

void ShowDSCPToPriorityMapCommand::RegisterFlags() {
    register_card_flags(this, {.kind = CARD_FLAGS_INHERITED, .json = "Show DSCP to priority mapping in json format"});
}

void ShowPCPToPriorityMapCommand::RegisterFlags() {
    register_card_flags(this, {.kind = CARD_FLAGS_INHERITED, .json = "Show PCP to priority mapping in json format"});
}

int ShowSchedulingCommand::Run(const std::vector<std::string>& args) {
    return qos_view_run<sched_ctxt_s>(this, handle_qos_scheduling_get_cb, sched_json, sched_print);
}

int ShowPFCCommand::Run(const std::vector<std::string>& args) {
    table_s table{.frame = 115, .cols = {{"NIC", -40}, {"PCIe BDF", -15}, {"Port", -40}, {"No-drop priorities", -20}}};
    return qos_view_run<pfc_ctxt_s>(this, handle_qos_pfc_get_cb, pfc_json, [&](const pfc_ctxt_s& c) {
        table_header(table);  // before the first card shown, also when it has no row
        for (const auto& r : c.results) {
            if (!r.data.empty()) table_row(table, {c.handle.uuid, c.handle.bdf, r.port, qos_join(r.data)});
        }
    });
}

int ShowHeadroomCommand::Run(const std::vector<std::string>& args) {
    table_s table{.frame = 117,
                  .cols = {{"NIC", -40}, {"PCIe BDF", -15}, {"Port", -40}, {"Headroom (in bytes)", -22}}};
    return qos_view_run<headroom_ctxt_s>(this, handle_qos_headroom_get_cb, headroom_json,
                                         [&](const headroom_ctxt_s& c) {
                                             table_header(table);
                                             for (const auto& r : c.results) {
                                                 table_row(table, {c.handle.uuid, c.handle.bdf, r.port,
                                                                   std::to_string(r.data)});
                                             }
                                         });
}

int ShowDSCPToPurposeCommand::Run(const std::vector<std::string>& args) {
    return qos_view_run<purpose_ctxt_s>(this, handle_qos_dscp_to_purpose_get_cb, purpose_json<k_dscp_purpose>,
                                        purpose_print<k_dscp_purpose>);
}

int ShowPCPToPurposeCommand::Run(const std::vector<std::string>& args) {
    return qos_view_run<purpose_ctxt_s>(this, handle_qos_pcp_to_purpose_get_cb, purpose_json<k_pcp_purpose>,
                                        purpose_print<k_pcp_purpose>);
}

int ShowPriorityCommand::Run(const std::vector<std::string>& args) {
    // The whole value, before any card: cut to 8 bits, 256 would show
    // priority 0 and 511 every priority; 8 to 254 name no entry.
    if (priority >= QOS_MAX_PRIORITIES && priority != QOS_PRIORITY_ALL) {
        fprintf(stderr, "ERROR - Invalid priority %u specified\n", priority);
        return -1;
    }
    return qos_view_run<prio_ctxt_s>(this, handle_qos_priority_get_cb, prio_json, prio_print,
                                     prio_req_s{static_cast<uint8_t>(priority)});
}

int ShowDSCPToPriorityMapCommand::Run(const std::vector<std::string>& args) {
    return qos_view_run<prio_map_ctxt_s>(this, handle_qos_dscp_to_priority_mapping_get_cb, prio_map_json<k_dscp_map>,
                                         prio_map_print<k_dscp_map>);
}

int ShowPCPToPriorityMapCommand::Run(const std::vector<std::string>& args) {
    return qos_view_run<prio_map_ctxt_s>(this, handle_qos_pcp_to_priority_mapping_get_cb, prio_map_json<k_pcp_map>,
                                         prio_map_print<k_pcp_map>);
}
