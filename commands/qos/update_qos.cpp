#include "commands/qos/update_qos.h"

#include <cctype>
#include <cstdio>

#include "api/jvx_qos.h"
#include "app/card_flags.h"

using Cobalt::detail::Command;
using Cobalt::detail::Convert;

namespace {

constexpr uint32_t k_not_given = 0xffffffffu;

// An item read as "%u" reads it: blanks skipped, a leading '-' wraps, text
// after the number ignored. False when it holds no number.
bool scan_u32(const std::string& item, uint32_t* value) { return sscanf(item.c_str(), "%u", value) == 1; }

bool all_digits(const std::string& item) {
    for (const char c : item) {
        if (!isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// --- classification type ---

using class_type_ctxt_s = qos_update_ctxt_s<jvx_qos_classification_type_upd_req_s>;

void handle_qos_classification_type_update_cb(class_type_ctxt_s& ctxt) {
    qos_ports_update(ctxt, jvx_qos_classification_type_update);
}

// --- priority maps ---

using dscp_map_ctxt_s = qos_update_ctxt_s<jvx_dscp_to_prio_mapping_upd_req_s>;
using pcp_map_ctxt_s = qos_update_ctxt_s<jvx_pcp_to_prio_mapping_upd_req_s>;

void handle_qos_dscp_to_priority_mapping_update_cb(dscp_map_ctxt_s& ctxt) {
    qos_ports_update(ctxt, jvx_dscp_to_prio_mapping_update);
}

void handle_qos_pcp_to_priority_mapping_update_cb(pcp_map_ctxt_s& ctxt) {
    qos_ports_update(ctxt, jvx_pcp_to_prio_mapping_update);
}

// PCP items: digits only, one value each, 0 to 7.
bool pcp_values_parse(const std::string& text, std::vector<uint32_t>* values) {
    for (const std::string& item : qos_list_split(text)) {
        uint32_t v = 0;
        if (!all_digits(item)) {
            fprintf(stderr, "ERROR - Invalid PCP %s specified, non-numeric character detected\n", item.c_str());
            return false;
        }
        if (!scan_u32(item, &v)) {
            fprintf(stderr, "ERROR - Invalid PCP(s) %s specified\n", item.c_str());
            return false;
        }
        if (v >= QOS_MAX_PCP) {
            fprintf(stderr, "ERROR - Invalid PCP value %u specified\n", v);
            return false;
        }
        values->push_back(v);
    }
    return true;
}

// DSCP items: "first-last" (nothing when first > last) or one value, 0 to 63.
bool dscp_values_parse(const std::string& text, std::vector<uint32_t>* values) {
    for (const std::string& item : qos_list_split(text)) {
        uint32_t first = 0;
        uint32_t last = 0;
        if (sscanf(item.c_str(), "%u-%u", &first, &last) != 2) {
            if (!scan_u32(item, &first)) {
                fprintf(stderr, "ERROR - Invalid DSCP(s) %s specified\n", text.c_str());
                return false;
            }
            last = first;
        }
        for (uint64_t v = first; v <= last; v++) {
            if (v >= QOS_MAX_DSCP) {
                fprintf(stderr, "ERROR - Invalid DSCP value %u specified\n", static_cast<uint32_t>(v));
                return false;
            }
            values->push_back(static_cast<uint32_t>(v));
        }
    }
    return true;
}

// The flag checks of both priority maps; the values on success.
bool prio_map_check(uint32_t priority, const char* name, const std::string& text, size_t max,
                    bool (*parse)(const std::string&, std::vector<uint32_t>*), std::vector<uint32_t>* values) {
    if (priority == k_not_given) {
        fputs("ERROR - \"--priority\" is mandatory\n", stderr);
        return false;
    }
    if (priority >= QOS_MAX_PRIORITIES) {
        fprintf(stderr, "ERROR - Invalid priority %u specified\n", priority);
        return false;
    }
    if (!parse(text, values)) return false;
    if (values->empty()) {
        fprintf(stderr, "ERROR - \"--%s\" is mandatory\n", name);
        return false;
    }
    if (values->size() > max) {
        fprintf(stderr, "ERROR - No. of %s values specified exceeded max. supported of %zu\n",
                name[0] == 'd' ? "DSCP" : "PCP", max);
        return false;
    }
    return true;
}

// --- scheduling ---

using sched_ctxt_s = qos_update_ctxt_s<jvx_qos_priority_scheduling_upd_req_s>;

void handle_qos_scheduling_update_cb(sched_ctxt_s& ctxt) { qos_ports_update(ctxt, jvx_qos_priority_scheduling_update); }

// Every item of a list as "%u" reads it. An item that holds no number: "ERROR
// - Invalid <what> <the whole text> specified"; a value above max: "ERROR -
// Invalid <what_max> <value> specified".
bool u32_list_parse(const std::string& text, const char* what, uint32_t max, const char* what_max,
                    std::vector<uint32_t>* values) {
    for (const std::string& item : qos_list_split(text)) {
        uint32_t v = 0;
        if (!scan_u32(item, &v)) {
            fprintf(stderr, "ERROR - Invalid %s %s specified\n", what, text.c_str());
            return false;
        }
        if (v > max) {
            fprintf(stderr, "ERROR - Invalid %s %u specified\n", what_max, v);
            return false;
        }
        values->push_back(v);
    }
    return true;
}

}  // namespace

// --- nodes ---

void UpdateQosCommand::RegisterFlags() {
    register_card_flags(this);
    Command::AddPersistentFlag(this, &port, "port",
                               {.shorthand = "p", .usage = "Specify UUID of port to be updated",
                                .value_name = "port-uuid1, port-uuid2, ..."});
    Command::AddFlag(this, &classification_type, "classification-type",
                     {.usage = "Specify priority classification type state as pcp or dscp",
                      .value_name = "classification-type"});
}

void UpdateQosCommand::CreateChildren(std::shared_ptr<Command> node) {
    node->AddCommand(Convert<UpdateDSCPToPriorityMapCommand>{}());
    node->AddCommand(Convert<UpdatePCPToPriorityMapCommand>{}());
    node->AddCommand(Convert<UpdateSchedulerCommand>{}());
    node->AddCommand(Convert<UpdatePFCCommand>{}());
    node->AddCommand(Convert<UpdateHeadroomCommand>{}());
    node->AddCommand(Convert<UpdateDSCPToPurposeCommand>{}());
    node->AddCommand(Convert<UpdatePriorityCommand>{}());
    node->AddCommand(Convert<UpdatePCPToPurposeCommand>{}());
}

int UpdateQosCommand::Run(const std::vector<std::string>& args) {
    if (classification_type.empty()) {
        talkback->Help();
        return -1;
    }
    if (classification_type != "pcp" && classification_type != "dscp") {
        fputs("ERROR - Invalid classification type specified; should be either pcp or dscp\n", stderr);
        return -1;
    }
    jvx_qos_classification_type_upd_req_s req;
    req.classification_type = classification_type == "dscp" ? JVX_QOS_CLASSIFICATION_DSCP : JVX_QOS_CLASSIFICATION_PCP;
    return qos_update_run<class_type_ctxt_s>(this, handle_qos_classification_type_update_cb, req);
}

void UpdatePCPToPriorityMapCommand::RegisterFlags() {
    Command::AddFlag(this, &pcp, "pcp",
                     {.usage = "Specify PCP (0-7) values as comma separated list", .value_name = "pcp1, pcp2, ..."});
    Command::AddFlag(this, &priority, "priority",
                     {.usage = "Specify priority", .value_name = "priority", .default_value = k_not_given});
}

void UpdateDSCPToPriorityMapCommand::RegisterFlags() {
    Command::AddFlag(this, &dscp, "dscp",
                     {.shorthand = "d",
                      .usage = "Specify DSCP (0-63) values as comma separated list and/or ranges",
                      .value_name = "dscp-value1, dscp-value2, ..."});
    Command::AddFlag(this, &priority, "priority",
                     {.usage = "Specify priority", .value_name = "priority", .default_value = k_not_given});
}

int UpdatePCPToPriorityMapCommand::Run(const std::vector<std::string>& args) {
    std::vector<uint32_t> values;
    if (!prio_map_check(priority, "pcp", pcp, QOS_MAX_PCP, pcp_values_parse, &values)) return -1;
    jvx_pcp_to_prio_mapping_upd_req_s req;
    req.count = static_cast<uint8_t>(values.size());
    std::copy(values.begin(), values.end(), req.pcp);
    req.priority = static_cast<uint8_t>(priority);
    return qos_update_run<pcp_map_ctxt_s>(this, handle_qos_pcp_to_priority_mapping_update_cb, req);
}

int UpdateDSCPToPriorityMapCommand::Run(const std::vector<std::string>& args) {
    std::vector<uint32_t> values;
    if (!prio_map_check(priority, "dscp", dscp, QOS_MAX_DSCP, dscp_values_parse, &values)) return -1;
    jvx_dscp_to_prio_mapping_upd_req_s req;
    req.count = static_cast<uint8_t>(values.size());
    std::copy(values.begin(), values.end(), req.dscp);
    req.priority = static_cast<uint8_t>(priority);
    return qos_update_run<dscp_map_ctxt_s>(this, handle_qos_dscp_to_priority_mapping_update_cb, req);
}

void UpdateSchedulerCommand::RegisterFlags() {
    Command::AddFlag(
        this, &priority, "priority",
        {.usage = "Specify priorities as a comma separated list, for which scheduling is being updated",
         .value_name = "priority1, priority2, ..."});
    Command::AddFlag(this, &dwrr, "dwrr",
                     {.usage = "Specify assigned bandwidth percentage for all priorities as a comma separated list "
                               "(0 to ignore DWRR for a priority)",
                      .value_name = "bw-percentage1, bw-percentage2, ..."});
    Command::AddFlag(this, &rate_limit, "rate-limit",
                     {.usage = "Specify bps in giga-bits-per-seconds for all priorities as a comma separated list "
                               "(0 to ignore SP for a priority)",
                      .value_name = "bps1, bps2, ..."});
}

int UpdateSchedulerCommand::Run(const std::vector<std::string>& args) {
    if (priority.empty()) {
        fputs("ERROR - \"--priority\" is mandatory\n", stderr);
        return -1;
    }
    if (dwrr.empty() || rate_limit.empty()) {
        fputs("ERROR - \"--dwrr\" and \"--rate-limit\" flags are mandatory\n", stderr);
        return -1;
    }
    std::vector<uint32_t> prios, shares, rates;
    if (!u32_list_parse(priority, "priority value", QOS_MAX_PRIORITIES - 1, "priority", &prios) ||
        !u32_list_parse(dwrr, "bandwidth value", 100, "bandwidth value", &shares) ||
        !u32_list_parse(rate_limit, "bits-per-second value", UINT32_MAX, "", &rates)) {
        return -1;
    }
    if (prios.size() != rates.size()) {
        fputs("ERROR - no.of priorities should match with no.of rate-limit values\n", stderr);
        return -1;
    }
    if (prios.size() != shares.size()) {
        fputs("ERROR - no.of priorities should match with no.of DWRR bandwidth values\n", stderr);
        return -1;
    }
    std::vector<jvx_qos_sched_entry_s> entries;
    for (size_t i = 0; i < prios.size(); i++) {
        if (rates[i] != 0 && shares[i] != 0) {
            fprintf(stderr, "ERROR - Priority %u has both DWRR or strict priority configured\n", prios[i]);
            return -1;
        }
        const uint8_t p = static_cast<uint8_t>(prios[i]);
        if (rates[i] != 0) {
            entries.push_back({p, JVX_QOS_SCHED_STRICT, rates[i] * 1000000000ull});  // Gbps to bps
        } else {
            entries.push_back({p, JVX_QOS_SCHED_DWRR, shares[i]});
        }
    }
    // Repeated priorities can make more entries than the request holds.
    if (entries.size() > QOS_MAX_PRIORITIES) {
        fprintf(stderr, "ERROR - No. of priorities specified exceeded max. supported of %zu\n", QOS_MAX_PRIORITIES);
        return -1;
    }
    jvx_qos_priority_scheduling_upd_req_s req;
    req.count = static_cast<uint8_t>(entries.size());
    std::copy(entries.begin(), entries.end(), req.entries);
    return qos_update_run<sched_ctxt_s>(this, handle_qos_scheduling_update_cb, req);
}

namespace {

// --- pfc and headroom ---

using pfc_ctxt_s = qos_update_ctxt_s<jvx_qos_pfc_priority_upd_req_s>;
using headroom_ctxt_s = qos_update_ctxt_s<jvx_qos_headroom_upd_req_s>;

void handle_qos_pfc_update_cb(pfc_ctxt_s& ctxt) { qos_ports_update(ctxt, jvx_qos_pfc_priority_update); }

void handle_qos_headroom_update_cb(headroom_ctxt_s& ctxt) { qos_ports_update(ctxt, jvx_qos_headroom_update); }

// --- purpose maps: the DSCP and PCP twins ---

struct purpose_kind_s {
    const char* flag;   // the value's flag: "dscp" or "pcp"
    const char* name;   // in messages: "DSCP" or "PCP"
    uint32_t max;       // largest code point
    uint8_t mask;       // purpose bits the card takes
};
constexpr purpose_kind_s k_dscp_purpose{"dscp", "DSCP", QOS_MAX_DSCP - 1, QOS_DSCP_PURPOSE_MASK};
constexpr purpose_kind_s k_pcp_purpose{"pcp", "PCP", QOS_MAX_PCP - 1, QOS_PCP_PURPOSE_MASK};

using dscp_purpose_ctxt_s = qos_update_ctxt_s<jvx_dscp_to_purpose_upd_req_s>;
using pcp_purpose_ctxt_s = qos_update_ctxt_s<jvx_pcp_to_purpose_upd_req_s>;

void handle_qos_dscp_to_purpose_upd_cb(dscp_purpose_ctxt_s& ctxt) {
    qos_ports_update(ctxt, jvx_dscp_to_purpose_update);
}

void handle_qos_pcp_to_purpose_upd_cb(pcp_purpose_ctxt_s& ctxt) { qos_ports_update(ctxt, jvx_pcp_to_purpose_update); }

// The checks of both purpose updates; the purpose bits on success.
bool purpose_check(const purpose_kind_s& kind, uint32_t value, const std::string& purpose, uint8_t* bits) {
    static const char* const words[] = {"rdma-ack", "xccl-cts", "data", "rdma-drop", "rexmit-data"};
    if (value == k_not_given) {
        fprintf(stderr, "ERROR - \"--%s\" is mandatory\n", kind.flag);
        return false;
    }
    if (purpose.empty()) {
        fputs("ERROR - \"--purpose\" is mandatory\n", stderr);
        return false;
    }
    bool none = false;
    *bits = 0;
    for (std::string item : qos_list_split(purpose)) {
        for (char& c : item) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        if (item == "none") {
            none = true;
            continue;
        }
        int bit = -1;
        for (int b = 0; b < static_cast<int>(std::size(words)); b++) {
            if (item == words[b] && (kind.mask & (1u << b))) bit = b;
        }
        if (bit < 0) {
            fputs("ERROR - Invalid purpose specified, refer to help string for valid purpose list\n", stderr);
            return false;
        }
        *bits = static_cast<uint8_t>(*bits | (1u << bit));
    }
    if (none && *bits != 0) {
        fputs("ERROR - Invalid purpose specified, \"none\" cannot be used with other purposes\n", stderr);
        return false;
    }
    if (value > kind.max) {
        fprintf(stderr, "ERROR - Invalid %s value %u specified\n", kind.name, value);
        return false;
    }
    return true;
}

// --- priority ---

using prio_purpose_ctxt_s = qos_update_ctxt_s<jvx_priority_purpose_upd_req_s>;
using prio_oversub_ctxt_s = qos_update_ctxt_s<jvx_priority_oversubscription_upd_req_s>;
using prio_alpha_ctxt_s = qos_update_ctxt_s<jvx_priority_alpha_upd_req_s>;

void handle_qos_priority_purpose_upd_cb(prio_purpose_ctxt_s& ctxt) {
    qos_ports_update(ctxt, jvx_priority_purpose_update);
}

void handle_qos_priority_oversubscription_upd_cb(prio_oversub_ctxt_s& ctxt) {
    qos_ports_update(ctxt, jvx_priority_oversubscription_update);
}

void handle_qos_priority_alpha_upd_cb(prio_alpha_ctxt_s& ctxt) { qos_ports_update(ctxt, jvx_priority_alpha_update); }

constexpr char k_purpose_oversub_exclusive[] =
    "ERROR - \"purpose\", \"oversubscribe\" and \"no-oversubscribe\" are mutually exclusive\n";

}  // namespace

void UpdatePFCCommand::RegisterFlags() {
    Command::AddFlag(
        this, &priority, "priority",
        {.usage = "Specify priorities as a comma separated list, for which PFC configuration is to be updated",
         .value_name = "priority1, priority2, ..."});
    Command::AddFlag(this, &no_drop, "no-drop",
                     {.usage = "Enable or disable PFC on the priorities specified - \"enable\" or \"disable\"",
                      .value_name = "no-drop enable|disable"});
}

int UpdatePFCCommand::Run(const std::vector<std::string>& args) {
    if (priority.empty()) {
        fputs("ERROR - \"--priority\" flag is mandatory\n", stderr);
        return -1;
    }
    if (no_drop.empty()) {
        fputs("ERROR - \"--no-drop\" flag is mandatory\n", stderr);
        return -1;
    }
    jvx_qos_pfc_priority_upd_req_s req;
    uint8_t taken = 0;
    for (const std::string& item : qos_list_split(priority)) {
        uint32_t p = 0;
        if (!all_digits(item)) {
            fprintf(stderr, "ERROR - Invalid priority %s specified, non-numeric character detected\n", item.c_str());
            return -1;
        }
        if (!scan_u32(item, &p)) {
            fprintf(stderr, "ERROR - Invalid priority value %s specified\n", item.c_str());
            return -1;
        }
        if (p >= QOS_MAX_PRIORITIES) {
            fprintf(stderr, "ERROR - Invalid priority %u specified\n", p);
            return -1;
        }
        if (taken & (1u << p)) continue;  // a repeated priority is sent once
        taken = static_cast<uint8_t>(taken | (1u << p));
        req.priorities[req.count++] = {static_cast<uint8_t>(p), static_cast<uint8_t>(p)};
    }
    if (no_drop != "enable" && no_drop != "disable") {
        fputs("ERROR - Invalid no-drop value specified; should be either enable or disable\n", stderr);
        return -1;
    }
    req.no_drop = no_drop == "enable";
    return qos_update_run<pfc_ctxt_s>(this, handle_qos_pfc_update_cb, req);
}

void UpdateHeadroomCommand::RegisterFlags() {
    Command::AddFlag(this, &size, "size",
                     {.usage = "Specify size of headroom (in bytes)", .value_name = "headroom-size",
                      .default_value = k_not_given});
    Command::AddFlag(this, &cable_length, "cable-length",
                     {.usage = "Specify cable length (in meters) in the range [1-120]", .value_name = "cable-length",
                      .default_value = k_not_given, .hidden = true});
}

int UpdateHeadroomCommand::Run(const std::vector<std::string>& args) {
    jvx_qos_headroom_upd_req_s req;
    if (size == k_not_given) {
        if (cable_length != k_not_given && (cable_length < 1 || cable_length > 120)) {
            fputs("ERROR - Invalid cable length specified\n", stderr);
            talkback->Help();
            return -1;
        }
        req.cable_length = cable_length == k_not_given ? 0 : static_cast<uint16_t>(cable_length);
    } else if (cable_length != k_not_given) {
        fputs("ERROR - Cannot specify both headroom size and cable length as input\n", stderr);
        return -1;
    } else {
        req.headroom_size = size;
    }
    return qos_update_run<headroom_ctxt_s>(this, handle_qos_headroom_update_cb, req);
}

void UpdateDSCPToPurposeCommand::RegisterFlags() {
    Command::AddFlag(this, &dscp, "dscp",
                     {.shorthand = "d", .usage = "Specify DSCP (0-63) value", .value_name = "dscp-value",
                      .default_value = k_not_given});
    Command::AddFlag(this, &purpose, "purpose",
                     {.usage = "Specify purposes as a comma separated list, allowed purposes - \"rdma-ack\", "
                               "\"xccl-cts\", \"data\", \"rdma-drop\",\"rexmit-data\",(specify \"none\" to clear all "
                               "purposes)",
                      .value_name = "purpose1, purpose2, ..."});
}

void UpdatePCPToPurposeCommand::RegisterFlags() {
    Command::AddFlag(this, &pcp, "pcp",
                     {.shorthand = "d", .usage = "Specify PCP (0-7) value", .value_name = "pcp-value",
                      .default_value = k_not_given});
    Command::AddFlag(this, &purpose, "purpose",
                     {.usage = "Specify purposes as a comma separated list, allowed purposes - \"rdma-ack\", "
                               "\"xccl-cts\", \"data\", \"rdma-drop\",(specify \"none\" to clear all purposes)",
                      .value_name = "purpose1, purpose2, ..."});
}

int UpdateDSCPToPurposeCommand::Run(const std::vector<std::string>& args) {
    jvx_dscp_to_purpose_upd_req_s req;
    if (!purpose_check(k_dscp_purpose, dscp, purpose, &req.purpose)) return -1;
    req.dscp = static_cast<uint8_t>(dscp);
    return qos_update_run<dscp_purpose_ctxt_s>(this, handle_qos_dscp_to_purpose_upd_cb, req);
}

int UpdatePCPToPurposeCommand::Run(const std::vector<std::string>& args) {
    jvx_pcp_to_purpose_upd_req_s req;
    if (!purpose_check(k_pcp_purpose, pcp, purpose, &req.purpose)) return -1;
    req.pcp = static_cast<uint8_t>(pcp);
    return qos_update_run<pcp_purpose_ctxt_s>(this, handle_qos_pcp_to_purpose_upd_cb, req);
}

void UpdatePriorityCommand::RegisterFlags() {
    Command::AddFlag(this, &priority, "priority",
                     {.usage = "Specify priority", .value_name = "priority", .default_value = k_not_given});
    Command::AddFlag(this, &purpose, "purpose",
                     {.usage = "Specify purpose, allowed purposes - \"default\"", .value_name = "purpose"});
    Command::AddFlag(this, &oversubscribe, "oversubscribe",
                     {.usage = "Allow oversubscription on the specified priority", .hidden = true});
    Command::AddFlag(this, &no_oversubscribe, "no-oversubscribe",
                     {.usage = "Don't allow oversubscription on the specified priority", .hidden = true});
    Command::AddFlag(this, &alpha, "alpha",
                     {.usage = "Specify alpha value", .value_name = "alpha-value", .default_value = QOS_ALPHA_UNCHANGED});
    Command::AddFlag(this, &max_threshold, "max-threshold",
                     {.usage = "Specify max threshold in KBalong with alpha", .value_name = "max-threshold",
                      .default_value = k_not_given, .hidden = true});
}

int UpdatePriorityCommand::Run(const std::vector<std::string>& args) {
    if (priority == k_not_given) {
        fputs("ERROR - \"--priority\" is mandatory\n", stderr);
        return -1;
    }
    if (priority >= QOS_MAX_PRIORITIES) {
        fprintf(stderr, "ERROR - Invalid priority %u specified\n", priority);
        return -1;
    }
    // Cut to 8 bits, 256 would go out as alpha 0 and 511 as no alpha at all.
    if (alpha > 0xff) {
        fprintf(stderr, "ERROR - Invalid packet-buffer alpha value %u, please specify values between 0 and 7\n", alpha);
        return -1;
    }
    const bool alpha_given = alpha != QOS_ALPHA_UNCHANGED;
    const bool threshold_given = max_threshold != QOS_THRESHOLD_UNCHANGED;
    if (!purpose.empty()) {
        if (oversubscribe || no_oversubscribe) {
            fputs(k_purpose_oversub_exclusive, stderr);
            return -1;
        }
        if (alpha_given || threshold_given) {
            fputs("ERROR - \"purpose\", \"alpha\" + \"max-threshold\" are mutually exclusive\n", stderr);
            return -1;
        }
        if (purpose != "default") {
            fputs("ERROR - Invalid purpose specified, refer to help string for valid purpose list\n", stderr);
            return -1;
        }
        jvx_priority_purpose_upd_req_s req;
        req.priority = static_cast<uint8_t>(priority);
        req.purpose = QOS_PRIORITY_PURPOSE_DEFAULT;
        return qos_update_run<prio_purpose_ctxt_s>(
            this, handle_qos_priority_purpose_upd_cb, req,
            "NOTE: Please run \"tarvok reset card\" for priority purpose update to take effect");
    }
    if (oversubscribe && no_oversubscribe) {
        fputs(k_purpose_oversub_exclusive, stderr);
        return -1;
    }
    // A threshold beside an oversubscription change would not be sent: refused
    // like an alpha, not dropped.
    if ((oversubscribe || no_oversubscribe) && (alpha_given || threshold_given)) {
        fputs("ERROR - \"oversubscribe\", \"nooversubscribe\" and \"alpha\" + \"max-threshold\" are mutually "
              "exclusive\n",
              stderr);
        return -1;
    }
    if (oversubscribe || no_oversubscribe) {
        jvx_priority_oversubscription_upd_req_s req;
        req.priority = static_cast<uint8_t>(priority);
        req.oversubscribe = oversubscribe ? 1 : 0;
        return qos_update_run<prio_oversub_ctxt_s>(this, handle_qos_priority_oversubscription_upd_cb, req);
    }
    if (!alpha_given && !threshold_given) {
        fputs("ERROR - Incorrect usage, please specify one of \"--purpose\" or \"--alpha\" or \"--oversubscribe\" "
              "or\"--no_oversubscribe\n",
              stderr);
        return -1;
    }
    jvx_priority_alpha_upd_req_s req;
    req.priority = static_cast<uint8_t>(priority);
    req.alpha = static_cast<uint8_t>(alpha);
    req.max_threshold = max_threshold;
    return qos_update_run<prio_alpha_ctxt_s>(this, handle_qos_priority_alpha_upd_cb, req);
}
