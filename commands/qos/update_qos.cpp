/*
 * Implements the update qos commands: classification type, DSCP and PCP to priority, scheduling,
 * PFC, headroom, DSCP and PCP to purpose, and priority settings. Each RegisterFlags adds its flags
 * and a constexpr table of Cobalt FlagRule checks: required flags, ranges, choices and exclusions.
 * Each Run turns the checked strings into one jvx_ request. qos_update_run then sends it through a
 * callback that calls qos_ports_update with the matching jvx_ update function. Some checks need
 * the parsed values and run in Run, ordered through CheckFlags: the DSCP list reading, the purpose
 * bit set and the purpose commands' code-point range. UpdateQosCommand alone registers the card
 * flags and a persistent --port.
 */
#include "commands/qos/update_qos.h"

#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "api/jvx_qos.h"
#include "app/runtime/card_flags.h"

using Cobalt::detail::Command;

namespace {

// The numbers of a list whose items the flag's rules have checked.
std::vector<uint32_t> list_numbers(const std::string& text) {
    std::vector<uint32_t> values;
    for (const std::string& item : Cobalt::detail::SplitList(text)) {
        unsigned v = 0;
        // ItemNumber's result is not looked at; the caller's rule table is what refuses items that
        // are not numbers.
        Cobalt::detail::ItemNumber(item, &v);
        values.push_back(v);
    }
    return values;
}

constexpr char k_priority_mandatory[] = "ERROR - \"--priority\" is mandatory\n";
constexpr char k_invalid_priority[] = "ERROR - Invalid priority {value} specified\n";

// --- classification type ---

using class_type_ctxt_s = qos_update_ctxt_s<jvx_qos_classification_type_upd_req_s>;

void handle_qos_classification_type_update_cb(class_type_ctxt_s& ctxt) {
    // The same request goes to every selected port of the card.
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

// "first-last" (nothing when first > last) or one value, 0 to 63: the
// values of the list, or the refusal of the first item that is neither
// (values then partly read).
std::string dscp_values_read(std::string_view text, std::vector<uint32_t>* values) {
    for (const std::string& item : Cobalt::detail::SplitList(std::string(text))) {
        uint32_t first = 0;
        uint32_t last = 0;
        // sscanf returns 2 only for a range: "10-12" gives 10, 11 and 12, "7" falls to the
        // single-number path, and "12-10" gives nothing.
        if (sscanf(item.c_str(), "%u-%u", &first, &last) != 2) {
            if (!Cobalt::detail::ItemNumber(item, &first)) {
                // The refusal quotes the whole flag text, not just the bad item.
                return "ERROR - Invalid DSCP(s) " + std::string(text) + " specified\n";
            }
            last = first;
        }
        // Each value is checked as it is produced: "60-70" pushes 60 to 63 and then refuses 64,
        // leaving those four values behind.
        for (uint64_t v = first; v <= last; v++) {
            if (v >= QOS_MAX_DSCP) return "ERROR - Invalid DSCP value " + std::to_string(v) + " specified\n";
            values->push_back(static_cast<uint32_t>(v));
        }
    }
    return {};
}

// A list whose ranges all run backwards ("5-3") names no value: it counts
// as no list at all.
bool dscp_values_named(std::string_view text) {
    std::vector<uint32_t> values;
    // True when reading fails, so the earlier refusal stands without a second "mandatory" message,
    // or when at least one value came out. "5-3" gives neither and so counts as missing.
    return !dscp_values_read(text, &values).empty() || !values.empty();
}

// More values than the request holds.
bool too_many(const std::vector<uint32_t>& values, const char* name, size_t max) {
    // A list exactly max long passes.
    if (values.size() <= max) return false;
    fprintf(stderr, "ERROR - No. of %s values specified exceeded max. supported of %zu\n", name, max);
    return true;
}

// PCP items are each checked for non-digits, for not being a number, and for the range 0 to
// QOS_MAX_PCP - 1; repeats are allowed.
constexpr Cobalt::FlagRule k_pcp_map_rules[] = {
    Cobalt::Required("priority", k_priority_mandatory),
    Cobalt::Range("priority", 0, QOS_MAX_PRIORITIES - 1, k_invalid_priority),
    Cobalt::Range("pcp", 0, QOS_MAX_PCP - 1, "ERROR - Invalid PCP value {value} specified\n")
        .Items()
        .NotDigits("ERROR - Invalid PCP {item} specified, non-numeric character detected\n")
        .NotNumber("ERROR - Invalid PCP(s) {item} specified\n"),
    Cobalt::Required("pcp", "ERROR - \"--pcp\" is mandatory\n"),
};

constexpr char k_dscp_mandatory[] = "ERROR - \"--dscp\" is mandatory\n";
// No DSCP range rule is needed here: dscp_values_read does the range check in Run.
constexpr Cobalt::FlagRule k_dscp_map_rules[] = {
    Cobalt::Required("priority", k_priority_mandatory),
    Cobalt::Range("priority", 0, QOS_MAX_PRIORITIES - 1, k_invalid_priority),
    Cobalt::Required("dscp", k_dscp_mandatory),
};
// Checked once the list's items have been read (their refusals come first).
constexpr Cobalt::FlagRule k_dscp_listed_rules[] = {
    Cobalt::Valid("dscp", dscp_values_named, k_dscp_mandatory),
};

// --- scheduling ---

using sched_ctxt_s = qos_update_ctxt_s<jvx_qos_priority_scheduling_upd_req_s>;

void handle_qos_scheduling_update_cb(sched_ctxt_s& ctxt) { qos_ports_update(ctxt, jvx_qos_priority_scheduling_update); }

constexpr Cobalt::FlagRule k_sched_rules[] = {
    Cobalt::Required("priority", k_priority_mandatory),
    Cobalt::Required("dwrr", "ERROR - \"--dwrr\" and \"--rate-limit\" flags are mandatory\n"),
    Cobalt::Required("rate-limit", "ERROR - \"--dwrr\" and \"--rate-limit\" flags are mandatory\n"),
    Cobalt::Range("priority", 0, QOS_MAX_PRIORITIES - 1, k_invalid_priority)
        .Items()
        .NotNumber("ERROR - Invalid priority value {text} specified\n"),
    Cobalt::Range("dwrr", 0, 100, "ERROR - Invalid bandwidth value {value} specified\n")
        .Items()
        .NotNumber("ERROR - Invalid bandwidth value {text} specified\n"),
    // Any 32-bit rate will do: only a rate that reads as no number is refused.
    Cobalt::Range("rate-limit", 0, UINT32_MAX, "")
        .Items()
        .NotNumber("ERROR - Invalid bits-per-second value {text} specified\n"),
};

constexpr std::string_view k_classification_types[] = {"pcp", "dscp"};

// Without a type the command only shows its help.
constexpr Cobalt::FlagRule k_classification_rules[] = {
    Cobalt::Required("classification-type", "").Help(),
    Cobalt::Choice("classification-type", k_classification_types,
                   "ERROR - Invalid classification type specified; should be either pcp or dscp\n"),
};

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
    Command::AddFlagRules(this, k_classification_rules);
}

int UpdateQosCommand::Run(const std::vector<std::string>& args) {
    jvx_qos_classification_type_upd_req_s req;
    // Anything but "dscp" becomes PCP; the Choice rule has already limited the flag to pcp or
    // dscp.
    req.classification_type = classification_type == "dscp" ? JVX_QOS_CLASSIFICATION_DSCP : JVX_QOS_CLASSIFICATION_PCP;
    return qos_update_run<class_type_ctxt_s>(this, handle_qos_classification_type_update_cb, req);
}

void UpdatePCPToPriorityMapCommand::RegisterFlags() {
    Command::AddFlag(this, &pcp, "pcp",
                     {.usage = "Specify PCP (0-7) values as comma separated list", .value_name = "pcp1, pcp2, ..."});
    Command::AddFlag(this, &priority, "priority", {.usage = "Specify priority", .value_name = "priority"});
    Command::AddFlagRules(this, k_pcp_map_rules);
}

void UpdateDSCPToPriorityMapCommand::RegisterFlags() {
    Command::AddFlag(this, &dscp, "dscp",
                     {.shorthand = "d",
                      .usage = "Specify DSCP (0-63) values as comma separated list and/or ranges",
                      .value_name = "dscp-value1, dscp-value2, ..."});
    Command::AddFlag(this, &priority, "priority", {.usage = "Specify priority", .value_name = "priority"});
    Command::AddFlagRules(this, k_dscp_map_rules);
}

int UpdatePCPToPriorityMapCommand::Run(const std::vector<std::string>& args) {
    // Repeated code points stay in the list, so "1,1" is sent with count 2.
    const std::vector<uint32_t> values = list_numbers(pcp);
    // too_many caps the list at QOS_MAX_PCP before the copy into req.pcp and the 8-bit count.
    if (too_many(values, "PCP", QOS_MAX_PCP)) return -1;
    jvx_pcp_to_prio_mapping_upd_req_s req;
    req.count = static_cast<uint8_t>(values.size());
    std::copy(values.begin(), values.end(), req.pcp);
    req.priority = static_cast<uint8_t>(priority);
    return qos_update_run<pcp_map_ctxt_s>(this, handle_qos_pcp_to_priority_mapping_update_cb, req);
}

int UpdateDSCPToPriorityMapCommand::Run(const std::vector<std::string>& args) {
    std::vector<uint32_t> values;
    // Order of refusals: a bad item or out-of-range value first, then "mandatory" for a list with
    // no values, then the size check.
    if (const std::string refusal = dscp_values_read(dscp, &values); !refusal.empty()) {
        fputs(refusal.c_str(), stderr);
        return -1;
    }
    // CheckFlags reads the list again through dscp_values_named; the values parsed above are the
    // ones sent.
    if (Cobalt::detail::CheckFlags(this, k_dscp_listed_rules) != 0) return -1;
    // Overlapping items count twice, so a list within range can still hold more than QOS_MAX_DSCP
    // values; e.g. "0-5,3" yields nine values.
    if (too_many(values, "DSCP", QOS_MAX_DSCP)) return -1;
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
    Command::AddFlagRules(this, k_sched_rules);
}

int UpdateSchedulerCommand::Run(const std::vector<std::string>& args) {
    const std::vector<uint32_t> prios = list_numbers(priority), shares = list_numbers(dwrr),
                                rates = list_numbers(rate_limit);
    // The rate-limit count is compared first, so with both counts wrong the rate-limit message is
    // the one shown.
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
        // Both values non-zero is refused, while both zero falls to DWRR with a share of 0.
        if (rates[i] != 0 && shares[i] != 0) {
            fprintf(stderr, "ERROR - Priority %u has both DWRR or strict priority configured\n", prios[i]);
            return -1;
        }
        const uint8_t p = static_cast<uint8_t>(prios[i]);
        if (rates[i] != 0) {
            // The product is computed in unsigned long long, so 25 becomes 25000000000 bps with no
            // 32-bit wrap; even UINT32_MAX Gbps fits in 64 bits.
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

using dscp_purpose_ctxt_s = qos_update_ctxt_s<jvx_dscp_to_purpose_upd_req_s>;
using pcp_purpose_ctxt_s = qos_update_ctxt_s<jvx_pcp_to_purpose_upd_req_s>;

void handle_qos_dscp_to_purpose_upd_cb(dscp_purpose_ctxt_s& ctxt) {
    qos_ports_update(ctxt, jvx_dscp_to_purpose_update);
}

void handle_qos_pcp_to_purpose_upd_cb(pcp_purpose_ctxt_s& ctxt) { qos_ports_update(ctxt, jvx_pcp_to_purpose_update); }

// Purpose bit b is named k_purposes[b]; the PCP map takes the first four.
constexpr std::string_view k_purposes[] = {"rdma-ack", "xccl-cts", "data", "rdma-drop", "rexmit-data", "none"};
// The PCP list lacks "rexmit-data", so purpose_bits never sets bit 4 for a PCP request.
constexpr std::string_view k_pcp_purposes[] = {"rdma-ack", "xccl-cts", "data", "rdma-drop", "none"};
constexpr char k_invalid_purpose[] = "ERROR - Invalid purpose specified, refer to help string for valid purpose list\n";
constexpr char k_purpose_mandatory[] = "ERROR - \"--purpose\" is mandatory\n";

constexpr Cobalt::FlagRule k_dscp_purpose_rules[] = {
    Cobalt::Required("dscp", k_dscp_mandatory),
    Cobalt::Required("purpose", k_purpose_mandatory),
    Cobalt::Choice("purpose", k_purposes, k_invalid_purpose).Items().FoldCase(),
};
constexpr Cobalt::FlagRule k_pcp_purpose_rules[] = {
    Cobalt::Required("pcp", "ERROR - \"--pcp\" is mandatory\n"),
    Cobalt::Required("purpose", k_purpose_mandatory),
    Cobalt::Choice("purpose", k_pcp_purposes, k_invalid_purpose).Items().FoldCase(),
};
// The code point is checked once the purposes are known to be right.
constexpr Cobalt::FlagRule k_dscp_range[] = {
    Cobalt::Range("dscp", 0, QOS_MAX_DSCP - 1, "ERROR - Invalid DSCP value {value} specified\n")};
constexpr Cobalt::FlagRule k_pcp_range[] = {
    Cobalt::Range("pcp", 0, QOS_MAX_PCP - 1, "ERROR - Invalid PCP value {value} specified\n")};

// The purpose bits of a checked list; false after the message when "none"
// comes with a purpose.
bool purpose_bits(const std::string& purpose, uint8_t* bits) {
    bool none = false;
    *bits = 0;
    for (std::string item : Cobalt::detail::SplitList(purpose)) {
        for (char& c : item) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        // The loop stops before the last name, "none", so none sets no bit. E.g. "Data,RDMA-ACK",
        // lower-cased, gives bits 2 and 0, that is 5.
        for (size_t b = 0; b + 1 < std::size(k_purposes); b++) {
            if (item == k_purposes[b]) *bits = static_cast<uint8_t>(*bits | (1u << b));
        }
        none |= item == "none";
    }
    // "none" alone gives 0, which clears every purpose.
    if (none && *bits != 0) {
        fputs("ERROR - Invalid purpose specified, \"none\" cannot be used with other purposes\n", stderr);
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
constexpr char k_purpose_alpha_exclusive[] = "ERROR - \"purpose\", \"alpha\" + \"max-threshold\" are mutually exclusive\n";
constexpr char k_oversub_alpha_exclusive[] =
    "ERROR - \"oversubscribe\", \"nooversubscribe\" and \"alpha\" + \"max-threshold\" are mutually exclusive\n";
// The only purpose a priority takes is "default".
constexpr std::string_view k_priority_purposes[] = {"default"};
// At least one of these must be given: --max-threshold alone passes and reaches the alpha request
// with alpha left at QOS_ALPHA_UNCHANGED.
constexpr std::string_view k_priority_changes[] = {"purpose", "oversubscribe", "no-oversubscribe", "alpha",
                                                   "max-threshold"};

constexpr Cobalt::FlagRule k_priority_rules[] = {
    Cobalt::Required("priority", k_priority_mandatory),
    Cobalt::Range("priority", 0, QOS_MAX_PRIORITIES - 1, k_invalid_priority),
    // Cut to 8 bits, 256 would go out as alpha 0 and 511 as no alpha at all.
    Cobalt::Range("alpha", 0, 0xff,
                  "ERROR - Invalid packet-buffer alpha value {value}, please specify values between 0 and 7\n"),
    Cobalt::Refused("oversubscribe", k_purpose_oversub_exclusive).When("purpose"),
    Cobalt::Refused("no-oversubscribe", k_purpose_oversub_exclusive).When("purpose"),
    Cobalt::Refused("alpha", k_purpose_alpha_exclusive).When("purpose"),
    Cobalt::Refused("max-threshold", k_purpose_alpha_exclusive).When("purpose"),
    Cobalt::Choice("purpose", k_priority_purposes, k_invalid_purpose),
    Cobalt::Exclusive("oversubscribe", "no-oversubscribe", k_purpose_oversub_exclusive),
    // A threshold beside an oversubscription change would not be sent:
    // refused like an alpha, not dropped.
    Cobalt::Refused("alpha", k_oversub_alpha_exclusive).When("oversubscribe"),
    Cobalt::Refused("max-threshold", k_oversub_alpha_exclusive).When("oversubscribe"),
    Cobalt::Refused("alpha", k_oversub_alpha_exclusive).When("no-oversubscribe"),
    Cobalt::Refused("max-threshold", k_oversub_alpha_exclusive).When("no-oversubscribe"),
    Cobalt::OneRequired(k_priority_changes,
                        "ERROR - Incorrect usage, please specify one of \"--purpose\" or \"--alpha\" or "
                        "\"--oversubscribe\" or\"--no_oversubscribe\n"),
};

constexpr std::string_view k_enable_disable[] = {"enable", "disable"};

constexpr Cobalt::FlagRule k_pfc_rules[] = {
    Cobalt::Required("priority", "ERROR - \"--priority\" flag is mandatory\n"),
    Cobalt::Required("no-drop", "ERROR - \"--no-drop\" flag is mandatory\n"),
    Cobalt::Range("priority", 0, QOS_MAX_PRIORITIES - 1, k_invalid_priority)
        .Items()
        .NotDigits("ERROR - Invalid priority {item} specified, non-numeric character detected\n")
        .NotNumber("ERROR - Invalid priority value {item} specified\n"),
    Cobalt::Choice("no-drop", k_enable_disable,
                   "ERROR - Invalid no-drop value specified; should be either enable or disable\n"),
};

constexpr Cobalt::FlagRule k_headroom_rules[] = {
    Cobalt::Exclusive("size", "cable-length", "ERROR - Cannot specify both headroom size and cable length as input\n"),
    Cobalt::Range("cable-length", 1, 120, "ERROR - Invalid cable length specified\n").Help(),
};

}  // namespace

void UpdatePFCCommand::RegisterFlags() {
    Command::AddFlag(
        this, &priority, "priority",
        {.usage = "Specify priorities as a comma separated list, for which PFC configuration is to be updated",
         .value_name = "priority1, priority2, ..."});
    Command::AddFlag(this, &no_drop, "no-drop",
                     {.usage = "Enable or disable PFC on the priorities specified - \"enable\" or \"disable\"",
                      .value_name = "no-drop enable|disable"});
    Command::AddFlagRules(this, k_pfc_rules);
}

int UpdatePFCCommand::Run(const std::vector<std::string>& args) {
    jvx_qos_pfc_priority_upd_req_s req;
    uint8_t taken = 0;
    for (const uint32_t p : list_numbers(priority)) {
        // taken has one bit per priority, and the range rule keeps p below QOS_MAX_PRIORITIES.
        // E.g. "3,3,5" adds entries for 3 and 5 only.
        if (taken & (1u << p)) continue;  // a repeated priority is sent once
        taken = static_cast<uint8_t>(taken | (1u << p));
        // Each entry carries the priority in both of its fields.
        req.priorities[req.count++] = {static_cast<uint8_t>(p), static_cast<uint8_t>(p)};
    }
    // Only "enable" sets no_drop; the Choice rule has refused anything but enable and disable.
    req.no_drop = no_drop == "enable";
    return qos_update_run<pfc_ctxt_s>(this, handle_qos_pfc_update_cb, req);
}

void UpdateHeadroomCommand::RegisterFlags() {
    Command::AddFlag(this, &size, "size", {.usage = "Specify size of headroom (in bytes)", .value_name = "headroom-size"});
    Command::AddFlag(this, &cable_length, "cable-length",
                     {.usage = "Specify cable length (in meters) in the range [1-120]", .value_name = "cable-length",
                      .hidden = true});
    Command::AddFlagRules(this, k_headroom_rules);
}

int UpdateHeadroomCommand::Run(const std::vector<std::string>& args) {
    // At most one of the two was given; neither sends both as 0.
    jvx_qos_headroom_upd_req_s req;
    if (Cobalt::detail::FlagGiven(this, "size")) {
        req.headroom_size = size;
    } else if (Cobalt::detail::FlagGiven(this, "cable-length")) {
        // The range rule keeps the cable length at 1 to 120 before it is cut to 16 bits.
        req.cable_length = static_cast<uint16_t>(cable_length);
    }
    return qos_update_run<headroom_ctxt_s>(this, handle_qos_headroom_update_cb, req);
}

void UpdateDSCPToPurposeCommand::RegisterFlags() {
    Command::AddFlag(this, &dscp, "dscp",
                     {.shorthand = "d", .usage = "Specify DSCP (0-63) value", .value_name = "dscp-value"});
    Command::AddFlag(this, &purpose, "purpose",
                     {.usage = "Specify purposes as a comma separated list, allowed purposes - \"rdma-ack\", "
                               "\"xccl-cts\", \"data\", \"rdma-drop\",\"rexmit-data\",(specify \"none\" to clear all "
                               "purposes)",
                      .value_name = "purpose1, purpose2, ..."});
    Command::AddFlagRules(this, k_dscp_purpose_rules);
}

void UpdatePCPToPurposeCommand::RegisterFlags() {
    Command::AddFlag(this, &pcp, "pcp",
                     {.shorthand = "d", .usage = "Specify PCP (0-7) value", .value_name = "pcp-value"});
    Command::AddFlag(this, &purpose, "purpose",
                     {.usage = "Specify purposes as a comma separated list, allowed purposes - \"rdma-ack\", "
                               "\"xccl-cts\", \"data\", \"rdma-drop\",(specify \"none\" to clear all purposes)",
                      .value_name = "purpose1, purpose2, ..."});
    Command::AddFlagRules(this, k_pcp_purpose_rules);
}

int UpdateDSCPToPurposeCommand::Run(const std::vector<std::string>& args) {
    jvx_dscp_to_purpose_upd_req_s req;
    // The purpose check runs first, and the short-circuit skips the range check when it fails, so
    // a "none" clash is reported before a bad code point.
    if (!purpose_bits(purpose, &req.purpose) || Cobalt::detail::CheckFlags(this, k_dscp_range) != 0) return -1;
    // CheckFlags has just confirmed dscp is below QOS_MAX_DSCP, so the 8-bit cast keeps the value.
    req.dscp = static_cast<uint8_t>(dscp);
    return qos_update_run<dscp_purpose_ctxt_s>(this, handle_qos_dscp_to_purpose_upd_cb, req);
}

int UpdatePCPToPurposeCommand::Run(const std::vector<std::string>& args) {
    jvx_pcp_to_purpose_upd_req_s req;
    if (!purpose_bits(purpose, &req.purpose) || Cobalt::detail::CheckFlags(this, k_pcp_range) != 0) return -1;
    // Likewise, k_pcp_range has kept pcp below QOS_MAX_PCP.
    req.pcp = static_cast<uint8_t>(pcp);
    return qos_update_run<pcp_purpose_ctxt_s>(this, handle_qos_pcp_to_purpose_upd_cb, req);
}

void UpdatePriorityCommand::RegisterFlags() {
    Command::AddFlag(this, &priority, "priority", {.usage = "Specify priority", .value_name = "priority"});
    Command::AddFlag(this, &purpose, "purpose",
                     {.usage = "Specify purpose, allowed purposes - \"default\"", .value_name = "purpose"});
    Command::AddFlag(this, &oversubscribe, "oversubscribe",
                     {.usage = "Allow oversubscription on the specified priority", .hidden = true});
    Command::AddFlag(this, &no_oversubscribe, "no-oversubscribe",
                     {.usage = "Don't allow oversubscription on the specified priority", .hidden = true});
    // Each default is what the request carries for "leave it as it is"; an
    // alpha given as that value is not given either.
    Command::AddFlag(this, &alpha, "alpha",
                     {.usage = "Specify alpha value",
                      .value_name = "alpha-value",
                      .default_value = QOS_ALPHA_UNCHANGED,
                      .unset = Cobalt::Unset::kDefault});
    Command::AddFlag(this, &max_threshold, "max-threshold",
                     {.usage = "Specify max threshold in KBalong with alpha",
                      .value_name = "max-threshold",
                      .default_value = QOS_THRESHOLD_UNCHANGED,
                      .hidden = true});
    Command::AddFlagRules(this, k_priority_rules);
}

int UpdatePriorityCommand::Run(const std::vector<std::string>& args) {
    // One request per run, tested in this order: purpose, then oversubscription, then alpha. The
    // rules refuse mixing these groups, so the order only decides the type.
    if (!purpose.empty()) {
        jvx_priority_purpose_upd_req_s req;
        req.priority = static_cast<uint8_t>(priority);
        // The Choice rule allows only "default", so the request always carries the default bit.
        req.purpose = QOS_PRIORITY_PURPOSE_DEFAULT;
        return qos_update_run<prio_purpose_ctxt_s>(
            this, handle_qos_priority_purpose_upd_cb, req,
            "NOTE: Please run \"tarvok reset card\" for priority purpose update to take effect");
    }
    if (oversubscribe || no_oversubscribe) {
        jvx_priority_oversubscription_upd_req_s req;
        req.priority = static_cast<uint8_t>(priority);
        // Only --no-oversubscribe, given alone, gets here with oversubscribe false; both flags
        // together are refused by the Exclusive rule.
        req.oversubscribe = oversubscribe ? 1 : 0;
        return qos_update_run<prio_oversub_ctxt_s>(this, handle_qos_priority_oversubscription_upd_cb, req);
    }
    jvx_priority_alpha_upd_req_s req;
    req.priority = static_cast<uint8_t>(priority);
    // Alpha reaches this cast within 0 to 0xff, or as QOS_ALPHA_UNCHANGED when it was not given.
    req.alpha = static_cast<uint8_t>(alpha);
    req.max_threshold = max_threshold;
    return qos_update_run<prio_alpha_ctxt_s>(this, handle_qos_priority_alpha_upd_cb, req);
}
