/*
 * Implements the single-topic show qos views. Each Run picks a context type, a per-card callback
 * and a row function, and qos_view_run hands them to card_view_run with the selection and error
 * texts shared by the qos shows. The callback reads one jvx_ API per port through qos_ports_call
 * and folds each reply into the port's record. The row function then renders the card's records as
 * text blocks, a shared table or JSON. The DSCP and PCP twins share one template, set apart by a
 * constexpr kind object. Only priority adds a flag and a range rule of its own.
 */
#include "commands/qos/show_qos_views.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

#include "api/jvx_qos.h"
#include "app/card_flags.h"
#include "app/runtime.h"
#include "commands/qos/show_qos.h"

using Cobalt::detail::Command;

namespace {

// "NIC  : <uuid> (<bdf>)" and a blank line: the head of a card's report.
void card_head_print(const out_fields_s& out, const jvx_card_handle_s& h) {
    out_textf(out, "NIC  : %s (%s)\n\n", h.uuid.c_str(), h.bdf.c_str());
}

// The run of a view: selection, one worker per card, then the failed cards'
// texts and the report or JSON of the others, which row writes.
template <class Ctx, class X>
int qos_view_run(X* command, void (*cb)(Ctx&), std::function<void(out_fields_s&, const Ctx&)> row,
                 const decltype(Ctx::req)& req = {}) {
    // req defaults to a value-initialised request, so only the priority view, the one context with
    // a request of its own, passes anything here.
    return card_view_run<Ctx>(command, {
        .selection = k_qos_selection,
        .work = qos_work(command, cb, req),
        .errors = k_qos_show_errors,
        .row = std::move(row),
    });
}

// --- scheduling ---

using sched_ctxt_s = qos_card_ctxt_s<qos_port_rec_s<std::vector<qos_sched_item_s>>>;

void handle_qos_scheduling_get_cb(sched_ctxt_s& ctxt) {
    // The scheduling read sends an empty request, and qos_sched_entries turns each port's reply
    // into its list of scheduling items.
    qos_ports_call(
        ctxt, jvx_qos_priority_scheduling_get,
        [](const jvx_qos_priority_scheduling_get_rsp_s& r, std::vector<qos_sched_item_s>& entries) {
            // Assigned, not appended, so the port's list holds exactly what this reply gave.
            entries = qos_sched_entries(r);
        },
        jvx_qos_priority_scheduling_get_req_s{});
}

// A card without ports shows nothing in text.
void sched_row(out_fields_s& out, const sched_ctxt_s& ctxt) {
    // In text, a card whose ports gave no results prints nothing, not even its NIC line; in JSON
    // it still goes through qos_ports_list.
    if (ctxt.results.empty() && out_is_text(out)) return;
    card_head_print(out, ctxt.handle);
    // A null table makes each port a block of its own; the id field has no text label, so the Port
    // line below is written by hand.
    qos_ports_list(out, ctxt, nullptr, [&](const auto& r) {
        out_field(out, nullptr, "id", r.port);
        out_textf(out, "Port : %s\n", r.port.c_str());
        qos_sched_list(out, "", r.data);
        out_textf(out, "\n");
    });
    out_textf(out, "\n");
}

// --- pfc and headroom ---

using pfc_ctxt_s = qos_card_ctxt_s<qos_port_rec_s<std::vector<uint32_t>>>;
using headroom_ctxt_s = qos_card_ctxt_s<qos_port_rec_s<uint32_t>>;

void handle_qos_pfc_get_cb(pfc_ctxt_s& ctxt) {
    qos_ports_call(
        ctxt, jvx_qos_pfc_priority_get,
        [](const jvx_qos_pfc_priority_get_rsp_s& r, std::vector<uint32_t>& prios) {
            // The reply's count is clamped to QOS_MAX_PRIORITIES, so a count beyond the array
            // never reads past priorities[]; e.g. count 10 still takes the first
            // QOS_MAX_PRIORITIES entries.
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

// One table for every card; the text has a row only for a port with
// no-drop priorities.
void pfc_row(out_fields_s& out, table_s* table, const pfc_ctxt_s& ctxt) {
    // The header before the first card shown, also when it has no row.
    if (out_is_text(out)) table_header(*table);
    // Rows go into the table whose header was printed just above, so every card's ports line up
    // under the same columns.
    qos_ports_list(out, ctxt, table, [&](const auto& r) {
        // Skipping here drops only the text row; a JSON consumer still gets every port, with an
        // empty no-drop list.
        if (out_is_text(out) && r.data.empty()) return;
        out_field(out, "NIC", nullptr, ctxt.handle.uuid);
        out_field(out, "PCIe BDF", nullptr, ctxt.handle.bdf);
        out_field(out, "Port", "id", r.port);
        out_field(out, "No-drop priorities", nullptr, qos_join(r.data));
        qos_no_drop_json(out, r.data);
    });
}

void headroom_row(out_fields_s& out, table_s* table, const headroom_ctxt_s& ctxt) {
    // Unlike pfc, every port gets a row, including a headroom of 0.
    if (out_is_text(out)) table_header(*table);
    qos_ports_list(out, ctxt, table, [&](const auto& r) {
        out_field(out, "NIC", nullptr, ctxt.handle.uuid);
        out_field(out, "PCIe BDF", nullptr, ctxt.handle.bdf);
        out_field(out, "Port", "id", r.port);
        // The number is quoted, so JSON carries the headroom as a string.
        out_field(out, "Headroom (in bytes)", "headroom", out_val_s::num(r.data).quoted());
    });
}

// --- purpose maps: the DSCP and PCP twins ---

struct purpose_kind_s {
    uint8_t mask;       // purpose bits kept from the reply
    const char* label;  // of the first line of a port's block
    const char* key;    // JSON key of the code point
};
// DSCP keeps only the bits under QOS_DSCP_PURPOSE_MASK, and PCP below keeps those under its own
// mask.
constexpr purpose_kind_s k_dscp_purpose{QOS_DSCP_PURPOSE_MASK, "DSCP-to-purpose", "dscp"};
constexpr purpose_kind_s k_pcp_purpose{QOS_PCP_PURPOSE_MASK, "PCP-to-purpose", "pcp"};

using purpose_ctxt_s = qos_card_ctxt_s<qos_port_rec_s<std::vector<qos_purpose_entry_s>>>;

// K is bound at compile time, so the reply lambda reads K.mask with no capture.
template <const purpose_kind_s& K, class Req, class Rsp>
void purpose_get(purpose_ctxt_s& ctxt, jvx_status_e (*call)(Req*, Rsp*)) {
    qos_ports_call(
        ctxt, call,
        [](const Rsp& r, std::vector<qos_purpose_entry_s>& entries) {
            // The pair count is clamped to the length of the reply's pairs array before
            // qos_purpose_entries reads it with K's mask.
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

// The text shows only the ports with entries, each with its card.
template <const purpose_kind_s& K>
void purpose_row(out_fields_s& out, const purpose_ctxt_s& ctxt) {
    // The id field is written first, so JSON lists every port, even one the text skips.
    qos_ports_list(out, ctxt, nullptr, [&](const auto& r) {
        out_field(out, nullptr, "id", r.port);
        if (out_is_text(out)) {
            // An empty port is skipped in text before any of its lines, so it leaves no stray
            // header.
            if (r.data.empty()) return;
            // The card line, with the label "Id" padded to 20 columns, is repeated for each shown
            // port, not printed once per card.
            printf("%-20s : %s (%s)\n", "Id", ctxt.handle.uuid.c_str(), ctxt.handle.bdf.c_str());
            printf("%-20s : %s\n", "Port", r.port.c_str());
        }
        // One call serves both outputs: the printf-style format and label for text, and "mapping"
        // plus K.key for the JSON entries.
        qos_purpose_list(out, "%-20s : %s\n", K.label, "mapping", K.key, r.data);
        if (out_is_text(out)) {
            // A 74-character separator and a blank line close each port's text block.
            print_separator(74, stdout);
            printf("\n");
        }
    });
}

// --- priority ---

struct prio_req_s {
    uint8_t priority = QOS_PRIORITY_ALL;
};
using prio_ctxt_s = qos_card_ctxt_s<qos_port_rec_s<std::vector<jvx_qos_priority_entry_s>>, prio_req_s>;

void handle_qos_priority_get_cb(prio_ctxt_s& ctxt) {
    jvx_priority_get_req_s req;
    // The chosen priority goes to the card in the request and is also captured by value for
    // picking the reply entry.
    req.priority = ctxt.req.priority;
    qos_ports_call(
        ctxt, jvx_priority_get,
        [p = req.priority](const jvx_priority_get_rsp_s& r, std::vector<jvx_qos_priority_entry_s>& entries) {
            if (p == QOS_PRIORITY_ALL) {
                // For every priority, the reply's entries are taken in order, up to
                // QOS_MAX_PRIORITIES of them.
                entries.assign(r.entries, r.entries + std::min<size_t>(r.count, QOS_MAX_PRIORITIES));
            } else {
                entries.push_back(r.entries[p]);  // p is 0 to 7: Run refuses the rest
            }
        },
        req);
}

const char* purpose_default_str(const jvx_qos_priority_entry_s& e) {
    // Only the default bit is tested: an entry with other purpose bits and no default bit shows
    // "none".
    return e.purpose & QOS_PRIORITY_PURPOSE_DEFAULT ? "default" : "none";
}

// The text shows only the ports with entries, each with its card; an alpha
// of 0 or 255 means the priority has no alpha (nor threshold) of its own.
void prio_row(out_fields_s& out, const prio_ctxt_s& ctxt) {
    qos_ports_list(out, ctxt, nullptr, [&](const auto& r) {
        out_field(out, nullptr, "id", r.port);
        if (out_is_text(out)) {
            if (r.data.empty()) return;
            printf("NIC : %s (%s)\n\n", ctxt.handle.uuid.c_str(), ctxt.handle.bdf.c_str());
            printf("Port : %s\n", r.port.c_str());
        }
        // The entries go into a JSON list under "priority"; in text each becomes an indented
        // block.
        const out_list_s list = out_list(out, {.key = "priority"});
        for (const auto& e : r.data) {
            out_item(out, list, [&] {
                // Worked cases: alpha 3 gives own_alpha true, while alpha 0 or 255 gives false.
                // Only the text labels of Alpha and Max threshold depend on it; their JSON keys
                // are always passed.
                const bool own_alpha = e.alpha >= 1 && e.alpha <= 254;
                // Two indents: the Priority line sits at four spaces with a 20-wide label, and its
                // details at eight with a 16-wide label.
                out_section(out, {.fmt = "    %-20s : %s\n"}, [&] {
                    out_field(out, "Priority", "priority", out_val_s::num(e.priority).quoted());
                });
                out_section(out, {.fmt = "        %-16s : %s\n"}, [&] {
                    out_field(out, "Purpose", "purpose", purpose_default_str(e));
                    // Text shows Yes or No, while JSON gets the separate true or false value.
                    out_field(out, "Oversubscribed", "oversubscribed", e.oversubscribed ? "Yes" : "No",
                              e.oversubscribed ? "true" : "false");
                    out_field(out, out_label_if(own_alpha, "Alpha"), "alpha", out_val_s::num(e.alpha).quoted());
                    out_field(out, out_label_if(own_alpha, "Max threshold"), "max_threshold",
                              out_val_s::num(e.max_threshold).quoted());
                });
            });
        }
        if (out_is_text(out)) {
            print_separator(74, stdout);
            printf("\n");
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
            // qos_prio_groups gathers the clamped pairs into groups of code points that share a
            // priority, each group holding its values and its priority.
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
    // The 16-byte buffer holds any uint32_t, which has at most 10 digits: 5 gives "05", 12 gives
    // "12" and 100 gives "100".
    std::string text;
    char num[16];
    for (const uint32_t v : values) {
        if (!text.empty()) text += ", ";
        snprintf(num, sizeof(num), "%02u", v);
        text += num;
    }
    return text;
}

// The text lists each priority's code points, JSON each code point's
// priority.
template <const prio_map_kind_s& K>
void prio_map_row(out_fields_s& out, const prio_map_ctxt_s& ctxt) {
    // Same rule as scheduling: in text, a card with no port results prints nothing at all.
    if (ctxt.results.empty() && out_is_text(out)) return;
    card_head_print(out, ctxt.handle);
    qos_ports_list(out, ctxt, nullptr, [&](const auto& r) {
        out_field(out, nullptr, "id", r.port);
        if (out_is_text(out)) {
            printf("Port: %s\n", r.port.c_str());
            for (const auto& g : r.data) {
                // E.g. a group with values 5 and 3 for priority 2 prints "dscp: 05, 03 ==>
                // priority: 2".
                printf("%s: %s ==> priority: %u\n", K.key, two_digit_list(g.values).c_str(), g.priority);
            }
            printf("\n");
        }
        // The text above goes straight to stdout; JSON gets its entries under "mapping", keyed by
        // K.key.
        qos_prio_map_json(out, "mapping", K.key, r.data);
    });
    out_textf(out, "\n");
}

}  // namespace

// --- nodes ---

void ShowSchedulingCommand::RegisterFlags() {
    // The card flags come from show qos (CARD_FLAGS_INHERITED); each view sets only its own help
    // text for the json flag.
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

namespace {

// The whole value, before any card: cut to 8 bits, 256 would show priority
// 0 and 511 every priority; 8 to 254 name no entry.
constexpr Cobalt::FlagRule k_priority_rules[] = {
    Cobalt::Range("priority", 0, QOS_MAX_PRIORITIES - 1, "ERROR - Invalid priority {value} specified\n"),
};

}  // namespace

void ShowPriorityCommand::RegisterFlags() {
    // The default, every priority, may be given too.
    Command::AddFlag(this, &priority, "priority",
                     {.usage = "Specify priority",
                      .value_name = "priority",
                      .default_value = QOS_PRIORITY_ALL,
                      .unset = Cobalt::Unset::kDefault});
    // The card flags are added after --priority, and the range rule follows both.
    register_card_flags(this, {.kind = CARD_FLAGS_INHERITED, .json = "Show priority configuration in json format"});
    Command::AddFlagRules(this, k_priority_rules);
}

void ShowDSCPToPriorityMapCommand::RegisterFlags() {
    register_card_flags(this, {.kind = CARD_FLAGS_INHERITED, .json = "Show DSCP to priority mapping in json format"});
}

void ShowPCPToPriorityMapCommand::RegisterFlags() {
    register_card_flags(this, {.kind = CARD_FLAGS_INHERITED, .json = "Show PCP to priority mapping in json format"});
}

int ShowSchedulingCommand::Run(const std::vector<std::string>& args) {
    // No request argument, so the context's request is default-built.
    return qos_view_run<sched_ctxt_s>(this, handle_qos_scheduling_get_cb, sched_row);
}

int ShowPFCCommand::Run(const std::vector<std::string>& args) {
    // Column widths add up to the frame: 40 + 15 + 40 + 20 = 115. The table lives in Run and is
    // captured by reference, so one table spans every card.
    table_s table{.frame = 115, .cols = {{"NIC", -40}, {"PCIe BDF", -15}, {"Port", -40}, {"No-drop priorities", -20}}};
    return qos_view_run<pfc_ctxt_s>(this, handle_qos_pfc_get_cb,
                                    [&](out_fields_s& out, const pfc_ctxt_s& c) { pfc_row(out, &table, c); });
}

int ShowHeadroomCommand::Run(const std::vector<std::string>& args) {
    // Here the widths are 40 + 15 + 40 + 22 = 117.
    table_s table{.frame = 117,
                  .cols = {{"NIC", -40}, {"PCIe BDF", -15}, {"Port", -40}, {"Headroom (in bytes)", -22}}};
    return qos_view_run<headroom_ctxt_s>(this, handle_qos_headroom_get_cb,
                                         [&](out_fields_s& out, const headroom_ctxt_s& c) { headroom_row(out, &table, c); });
}

int ShowDSCPToPurposeCommand::Run(const std::vector<std::string>& args) {
    return qos_view_run<purpose_ctxt_s>(this, handle_qos_dscp_to_purpose_get_cb, purpose_row<k_dscp_purpose>);
}

int ShowPCPToPurposeCommand::Run(const std::vector<std::string>& args) {
    return qos_view_run<purpose_ctxt_s>(this, handle_qos_pcp_to_purpose_get_cb, purpose_row<k_pcp_purpose>);
}

int ShowPriorityCommand::Run(const std::vector<std::string>& args) {
    // The flag is cut to 8 bits for the request; the range rule has limited it to a priority
    // index, or the every-priority default.
    return qos_view_run<prio_ctxt_s>(this, handle_qos_priority_get_cb, prio_row,
                                     prio_req_s{static_cast<uint8_t>(priority)});
}

int ShowDSCPToPriorityMapCommand::Run(const std::vector<std::string>& args) {
    return qos_view_run<prio_map_ctxt_s>(this, handle_qos_dscp_to_priority_mapping_get_cb, prio_map_row<k_dscp_map>);
}

int ShowPCPToPriorityMapCommand::Run(const std::vector<std::string>& args) {
    return qos_view_run<prio_map_ctxt_s>(this, handle_qos_pcp_to_priority_mapping_get_cb, prio_map_row<k_pcp_map>);
}
