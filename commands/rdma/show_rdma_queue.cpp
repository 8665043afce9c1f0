/*
 * Implements the RDMA queue and queue statistics commands. Queue registers --lif, --type,
 * --status, --state and --error-disabled as persistent flags, and statistics binds type, state and
 * error-disabled to its own fields by name. Each command registers a rule list with Cobalt that is
 * checked before card selection. Run adds a later rule list inside its checks callback, which then
 * converts --state into the request. Each Run copies its flags into a request, maps --type to a
 * queue-type code, and gives card_view_run a LIF selection, a fill that copies the LIF and request
 * into every card's context, and a report. On queue, --list swaps in a list worker that receives
 * only the LIF and the queue type.
 */
#include "commands/rdma/show_rdma_queue.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "app/runtime/card_flags.h"
#include "app/runtime/card_run.h"
#include "app/runtime/lif_cmd.h"
#include "commands/rdma/rdma_lif_worker.h"
#include "commands/rdma/rdma_qp_list.h"
#include "commands/rdma/rdma_view_report.h"
#include "sdk/lib/pal/pal.h"

using Cobalt::detail::Command;

namespace {

void register_queue_id_flag(Cobalt::detail::CommandObject object, uint32_t* queue_id) {
    // Both commands register their own --queue-id. When it is absent, the field falls back to
    // k_rdma_queue_id_all, so an unset id means every queue.
    Command::AddFlag(object, queue_id, "queue-id",
                     {.usage = "Specify RDMA queue id",
                      .value_name = "queue-id",
                      .default_value = k_rdma_queue_id_all,
                      .unset = Cobalt::Unset::kDefault});
}

// The queue type's code by its name; the empty name is every type. False
// for a name no type has.
bool rdma_queue_type_parse(const std::string& name, uint32_t* code) {
    // Each type has a long name and a short alias mapping to the same code. For example, "send"
    // and "sq" both give RDMA_QTYPE_SEND.
    static const struct {
        const char* name;
        uint32_t code;
    } k_types[] = {{"", RDMA_QTYPE_ALL},         {"admin", RDMA_QTYPE_ADMIN},      {"aq", RDMA_QTYPE_ADMIN},
                   {"send", RDMA_QTYPE_SEND},    {"sq", RDMA_QTYPE_SEND},          {"receive", RDMA_QTYPE_RECV},
                   {"rq", RDMA_QTYPE_RECV},      {"completion", RDMA_QTYPE_COMPLETION}, {"cq", RDMA_QTYPE_COMPLETION}};
    // The match is exact and case-sensitive, so "Send" matches nothing. On false, *code is left as
    // it was.
    for (const auto& t : k_types) {
        if (name == t.name) {
            *code = t.code;
            return true;
        }
    }
    return false;
}

constexpr std::string_view k_queue_types[] = {"admin", "aq", "send", "sq", "receive", "rq", "completion", "cq"};
// --list accepts only the send and receive names and their aliases. The full list feeds
// k_queue_type_rule.
constexpr std::string_view k_list_queue_types[] = {"send", "sq", "receive", "rq"};

// The two queue commands word the LIF rules their own way: the first with two
// line ends, the second with none.
constexpr Cobalt::FlagRule k_queue_one_id_rule = lif_one_id_rule("ERROR - Specify only one of lif uuid or h/w id\n\n");
constexpr Cobalt::FlagRule k_queue_no_cards_rule =
    lif_no_cards_rule("ERROR - Specify only either lif or card uuid/BDF, not both");
constexpr Cobalt::FlagRule k_queue_id_lif_rule =
    Cobalt::OneRequired("lif", "lif-hw-id", "ERROR - Specify lif uuid or h/w id along with RDMA queue id\n")
        .When("queue-id");
// --list needs a --type, and k_list_queue_type_rule then limits that type to send or receive.
constexpr Cobalt::FlagRule k_list_type_rule =
    Cobalt::Required("type", "ERROR - \"--type\" must be specified with \"--list\"\n").When("list");
// The type (the list's types on the node that lists), then what a queue id
// excludes.
constexpr Cobalt::FlagRule k_queue_type_rule = Cobalt::Choice("type", k_queue_types, "ERROR - Unknown RDMA queue type {text}\n");
constexpr Cobalt::FlagRule k_list_queue_type_rule =
    Cobalt::Choice("type", k_list_queue_types,
                   "ERROR - Invalid type for \"--list\" flag, only \"send\" or \"receive\" types are allowed\n")
        .When("list");
// A queue id needs a type to say which queue it names. It refuses --state and --error-disabled,
// which select queues by condition instead.
constexpr Cobalt::FlagRule k_queue_id_rules[] = {
    Cobalt::Required("type", "ERROR - Specify queue type with RDMA queue id\n").When("queue-id"),
    Cobalt::Refused("state", "ERROR - RDMA queue state & queue id are mutually exclusive\n").When("queue-id"),
    Cobalt::Refused("error-disabled", "ERROR - error-disabled is mutually exclusive with queue id\n").When("queue-id"),
};

// Before the selection. --list with a LIF UUID and a LIF id is refused for
// the two, before the missing type.
constexpr auto k_queue_rules =
    Cobalt::Rules(k_queue_one_id_rule, k_list_type_rule, k_queue_id_lif_rule, k_lif_card_needed_rule,
                  k_queue_no_cards_rule, k_queue_type_rule, k_list_queue_type_rule, k_queue_id_rules,
                  k_lif_hw_id_range_rule);
// Statistics has no --list flag, so both list rules are left out. The other rules keep queue's
// order.
constexpr auto k_queue_stats_rules =
    Cobalt::Rules(k_queue_one_id_rule, k_queue_id_lif_rule, k_lif_card_needed_rule, k_queue_no_cards_rule,
                  k_queue_type_rule, k_queue_id_rules, k_lif_hw_id_range_rule);

// After the selection.
constexpr Cobalt::FlagRule k_error_disabled_rule = Cobalt::Exclusive(
    "error-disabled", "state", "ERROR - \"--error-disabled\" and \"--state\" are mutually exclusive\n\n");
// The state names are checked with kDrop, the same blank handling Run passes to
// rdma_q_states_select.
constexpr Cobalt::FlagRule k_states_rule =
    rdma_q_states_rule("ERROR - Unknown queue pair state {item}\n\n", Cobalt::ListBlanks::kDrop);
constexpr std::string_view k_summary_refused[] = {"raw", "json"};
// The order fixes which message wins. --error-disabled with --state is reported before a --summary
// conflict, and both come before an unknown state name.
constexpr Cobalt::FlagRule k_queue_late_rules[] = {
    k_error_disabled_rule,
    Cobalt::Refused(k_summary_refused, "ERROR - \"--json\" and \"--raw\" options are not allowed with \"--summary\"\n")
        .When("summary"),
    k_states_rule,
};
// Statistics has no --summary flag, so only the two state rules apply.
constexpr Cobalt::FlagRule k_queue_stats_late_rules[] = {k_error_disabled_rule, k_states_rule};

}  // namespace

// --queue-id, --summary, --raw, --json and --list stay local. --status is persistent, but
// statistics does not bind to it.
void ShowRDMAQueueCommand::RegisterFlags() {
    Command::AddPersistentFlag(this, &lif, "lif", {.usage = "Specify lif UUID", .value_name = "lif-uuid"});
    register_lif_hw_id_flag(this, &lif_hw_id);
    register_queue_id_flag(this, &queue_id);
    Command::AddPersistentFlag(
        this, &type, "type",
        {.usage = "Specify queue type (admin|aq, send|sq, receive|rq, completion|cq)", .value_name = "queue-type"});
    Command::AddPersistentFlag(this, &status, "status", {.usage = "Show RDMA queue status"});
    Command::AddPersistentFlag(
        this, &state, "state",
        {.usage = "Specify comma separated list of queue states (all,reset,error,active,in-progress) ",
         .value_name = "queue-state1, queue-state2, ..."});
    Command::AddPersistentFlag(this, &error_disabled, "error-disabled", {.usage = "Show error-disabled queue pairs"});
    Command::AddFlag(this, &summary, "summary", {.usage = "Display RDMA queue summary"});
    Command::AddFlag(this, &raw, "raw", {.usage = "Display raw RDMA queue output", .hidden = true});
    Command::AddFlag(this, &json, "json", {.shorthand = "j", .usage = "Display RDMA queue in json format"});
    // The queue list is read from the RDMA pipeline program.
    if (sdk::lib::p4_program() == "tiven") {
        Command::AddFlag(
            this, &list, "list",
            {.usage = "Display list of queues, all other queue filters, except \"--type\", will be ignored"});
    }
    Command::AddFlagRules(this, k_queue_rules);
}

// --lif-hw-id, --drop, --queue-id and --json are statistics' own. The last three flags take their
// values from queue's persistent flags.
void ShowRDMAQueueStatisticsCommand::RegisterFlags() {
    register_lif_hw_id_flag(this, &lif_hw_id);
    Command::AddFlag(this, &drop, "drop", {.usage = "Show drop statistics"});
    register_queue_id_flag(this, &queue_id);
    Command::AddFlag(this, &json, "json", {.shorthand = "j", .usage = "Display RDMA queue in json format"});
    Command::AddInheritedFlag(this, &type, "type");
    Command::AddInheritedFlag(this, &state, "state");
    Command::AddInheritedFlag(this, &error_disabled, "error-disabled");
    Command::AddFlagRules(this, k_queue_stats_rules);
}


int ShowRDMAQueueCommand::Run(const std::vector<std::string>& args) {
    rdma_q_get_req_s req;
    req.queue_id = queue_id;
    req.status = status;
    req.error_disabled = error_disabled;
    req.summary = summary;
    req.raw = raw;
    req.json = json;
    // An empty --type maps to RDMA_QTYPE_ALL, and "rq" maps to RDMA_QTYPE_RECV.
    rdma_queue_type_parse(type, &req.queue_type);
    const auto checks = [&]() -> int32_t {
        if (Cobalt::detail::CheckFlags(this, k_queue_late_rules) != 0) return -1;
        // The states reach the request only after the late rules pass.
        rdma_q_states_select(state, Cobalt::ListBlanks::kDrop, &req);
        return 0;
    };

    // The list fill copies just the LIF and req.queue_type, so the state, status and id filters
    // never reach the list worker.
    if (list) {
        return card_view_run<rdma_q_list_get_ctxt_s>(this, {
            .selection = {.form = CARD_SELECT_LIF},
            .checks = checks,
            .work = {.cb = rdma_q_list_show_cb,
                     .timeout_s = 60,
                     .fill =
                         [&](rdma_q_list_get_ctxt_s& c) {
                             c.lif_uuid = lif;
                             c.lif_id = static_cast<uint16_t>(lif_hw_id);
                             c.queue_type = req.queue_type;
                         }},
            .report =
                [&](const std::vector<std::shared_ptr<rdma_q_list_get_ctxt_s>>& ctxts) {
                    return rdma_list_report(ctxts, json, failed_cards, rdma_q_list_row);
                },
        });
    }
    // The detailed view uses default report options and adds one row per LIF through
    // rdma_queue_lif_row.
    return card_view_run<rdma_q_get_ctxt_s>(this, {
        .selection = {.form = CARD_SELECT_LIF},
        .checks = checks,
        .work = {.cb = rdma_q_get_cb,
                 .timeout_s = 60,
                 .fill =
                     [&](rdma_q_get_ctxt_s& c) {
                         c.lif_uuid = lif;
                         c.lif_id = static_cast<uint16_t>(lif_hw_id);
                         c.req = req;
                     }},
        .report =
            [&](const std::vector<std::shared_ptr<rdma_q_get_ctxt_s>>& ctxts) {
                return rdma_view_report(ctxts, json, {}, failed_cards,
                                        [](out_fields_s& out, const rdma_q_get_ctxt_s& c, const auto& lif) {
                                            rdma_queue_lif_row(out, c.card, c.req, lif);
                                        });
            },
    });
}

int ShowRDMAQueueStatisticsCommand::Run(const std::vector<std::string>& args) {
    rdma_q_stats_get_req_s req;
    req.queue_id = queue_id;
    req.drop = drop;
    req.error_disabled = error_disabled;
    req.json = json;
    // The type is mapped before card_view_run starts, so fill copies a request that already holds
    // the type code and the states chosen in checks.
    rdma_queue_type_parse(type, &req.queue_type);

    return card_view_run<rdma_q_stats_get_ctxt_s>(this, {
        .selection = {.form = CARD_SELECT_LIF},
        .checks =
            [&]() -> int32_t {
                if (Cobalt::detail::CheckFlags(this, k_queue_stats_late_rules) != 0) return -1;
                rdma_q_states_select(state, Cobalt::ListBlanks::kDrop, &req);
                return 0;
            },
        .work = {.cb = rdma_q_stats_get_cb,
                 .timeout_s = 60,
                 .fill =
                     [&](rdma_q_stats_get_ctxt_s& c) {
                         c.lif_uuid = lif;
                         c.lif_id = static_cast<uint16_t>(lif_hw_id);
                         c.req = req;
                     }},
        .report =
            [&](const std::vector<std::shared_ptr<rdma_q_stats_get_ctxt_s>>& ctxts) {
                // Statistics uses the same default report options as queue, with rows from
                // rdma_q_stats_lif_row.
                return rdma_view_report(ctxts, json, {}, failed_cards,
                                        [](out_fields_s& out, const rdma_q_stats_get_ctxt_s& c, const auto& lif) {
                                            rdma_q_stats_lif_row(out, c.card, c.req, lif);
                                        });
            },
    });
}
