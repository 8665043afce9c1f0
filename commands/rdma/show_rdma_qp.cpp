/*
 * Implements the queue-pair and queue-pair statistics commands. Queue-pair registers its
 * queue-pair filters as persistent flags, and statistics binds to them by name, so both commands
 * read the same filters through qp_filters_read. Each Run fills a request from the output flags,
 * then gives card_view_run a LIF selection, a checks callback that validates the flags and
 * completes the request once cards are selected, a fill that copies the LIF and request into every
 * card's context, and a report that renders the contexts. With --list, queue-pair runs a list
 * worker and report in place of the detailed ones.
 */
#include "commands/rdma/show_rdma_qp.h"

#include <cstdio>
#include <memory>

#include "app/runtime/card_flags.h"
#include "app/runtime/card_run.h"
#include "app/runtime/ip_addr.h"
#include "app/runtime/lif_cmd.h"
#include "app/runtime/output.h"
#include "app/runtime/runtime.h"
#include "commands/rdma/rdma_lif_worker.h"
#include "commands/rdma/rdma_qp_list.h"
#include "commands/rdma/rdma_qp_stats.h"
#include "commands/rdma/rdma_view_report.h"
#include "sdk/lib/pal/pal.h"

using Cobalt::detail::Command;

namespace {

// The two flags queue-pair and its statistics both have as their own.
void register_qp_id_flags(Cobalt::detail::CommandObject object, uint32_t* lif_hw_id, std::string* queue_pair_id) {
    register_lif_hw_id_flag(object, lif_hw_id);
    // queue-pair-id is a plain flag, so each of the two commands registers its own copy through
    // this helper rather than inheriting it.
    Command::AddFlag(object, queue_pair_id, "queue-pair-id",
                     {.usage = "Specify the queue pair id as a comma separated list (along with lif uuid)",
                      .value_name = "queue-pair-id1, queue-pair-id2, ..."});
}

// Before the selection queue-pair checks the LIF rules; statistics its
// output forms, then the id's range before the rest.
constexpr auto k_qp_stats_rules =
    Cobalt::Rules(Cobalt::Exclusive("brief", "json", "ERROR - Specify only one of \"--brief' or \"--json\"\n"),
                  k_lif_hw_id_range_rule, k_lif_select_rules);

// After the selection, before the ids are read: the pairs named by id take
// no other filter.
constexpr std::string_view k_qp_filters[] = {"src-ip", "dst-ip", "state", "error-disabled", "tezra-data", "tezra-cts"};
// With --queue-pair-id set, a LIF must be named by UUID or hardware id, and none of the six
// filters may be given. For example, --queue-pair-id 5 --state active fails with the second
// message.
constexpr Cobalt::FlagRule k_qp_id_rules[] = {
    Cobalt::OneRequired("lif", "lif-hw-id", "ERROR - Lif uuid or h/w id is mandatory with queue pair id\n")
        .When("queue-pair-id"),
    Cobalt::Refused(k_qp_filters, "ERROR - Other filter knobs are mutually exclusive with specific queue pair id\n")
        .When("queue-pair-id"),
};
// After the addresses.
constexpr Cobalt::FlagRule k_qp_state_rules[] = {
    Cobalt::Exclusive("error-disabled", "state", "ERROR - \"--error-disabled\" and \"--state\" are mutually exclusive\n"),
    rdma_q_states_rule("ERROR - Unknown queue pair state {item}\n", Cobalt::ListBlanks::kDropSpace),
};
// Last, the output forms of queue-pair.
constexpr std::string_view k_qp_raw_refused[] = {"summary", "detail"};
constexpr std::string_view k_qp_summary_refused[] = {"detail", "json"};
// The two rules cover different pairs. --raw refuses --summary and --detail, and --summary refuses
// --detail and --json. So --summary --json fails, while --raw --json passes because neither rule
// names that pair.
constexpr Cobalt::FlagRule k_qp_form_rules[] = {
    Cobalt::Refused(k_qp_raw_refused, "ERROR - \"--summary\" and \"--detail\" options are not allowed with \"--raw\"\n")
        .When("raw"),
    Cobalt::Refused(k_qp_summary_refused,
                    "ERROR - \"--json\" and \"--detail\" options are not allowed with \"--summary\"\n")
        .When("summary"),
};

// The checks both commands make once their cards are selected, and the
// request's filters from their flags. 0, or -1 after the message.
template <class X, class Req>
int32_t qp_filters_read(X* cmd, Req* req) {
    // The id rules run first, so a filter given with --queue-pair-id is refused before the id text
    // is parsed.
    if (Cobalt::detail::CheckFlags(cmd, k_qp_id_rules) != 0) return -1;
    // The ids are parsed only when the flag is given, straight into req->qp_ids. A negative result
    // ends the command with the given text echoed.
    if (!cmd->queue_pair_id.empty() && parse_u32_list(cmd->queue_pair_id, req->qp_ids) < 0) {
        fprintf(stderr, "ERROR - Invalid queue pair id %s specified\n", cmd->queue_pair_id.c_str());
        return -1;
    }
    // Each address is parsed only when given, and a non-zero result from ip_addr_parse aborts
    // before the state rules run.
    if (!cmd->src_ip.empty() && ip_addr_parse(cmd->src_ip, &req->src_ip) != 0) {
        fprintf(stderr, "ERROR - Failed to parse source IP %s\n", cmd->src_ip.c_str());
        return -1;
    }
    if (!cmd->dst_ip.empty() && ip_addr_parse(cmd->dst_ip, &req->dst_ip) != 0) {
        fprintf(stderr, "ERROR - Failed to parse destnation IP %s\n", cmd->dst_ip.c_str());
        return -1;
    }
    // The state rules run only after both addresses parse, so a bad address is reported ahead of a
    // bad or conflicting state.
    if (Cobalt::detail::CheckFlags(cmd, k_qp_state_rules) != 0) return -1;
    req->error_disabled = cmd->error_disabled;
    req->tezra_cts = cmd->tezra_cts;
    req->tezra_data = cmd->tezra_data;
    // The states are applied with kDropSpace, the same blank handling rdma_q_states_rule was
    // given, so the list that was checked is the list that lands in the request.
    rdma_q_states_select(cmd->state, Cobalt::ListBlanks::kDropSpace, req);
    return 0;
}

}  // namespace

// The filters are persistent so the statistics subcommand can take them by name. The id flags and
// the output forms (--used, --status, --summary, --detail, --raw, --json) stay local to this
// command.
void ShowRDMAQPCommand::RegisterFlags() {
    Command::AddPersistentFlag(this, &lif, "lif", {.usage = "Specify lif UUID", .value_name = "lif-uuid"});
    register_qp_id_flags(this, &lif_hw_id, &queue_pair_id);
    Command::AddPersistentFlag(this, &src_ip, "src-ip",
                               {.usage = "Specify queue pair source IP address", .value_name = "source-ip"});
    Command::AddPersistentFlag(this, &dst_ip, "dst-ip",
                               {.usage = "Specify queue pair destination IP address", .value_name = "destination-ip"});
    Command::AddPersistentFlag(
        this, &state, "state",
        {.usage = "Specify comma separated list of queue pair states (all,reset,error,active,in-progress) ",
         .value_name = "state1, state2, ..."});
    Command::AddPersistentFlag(this, &error_disabled, "error-disabled", {.usage = "Show error-disabled queue pairs"});
    Command::AddFlag(this, &used, "used", {.usage = "Show only used queue pairs"});
    Command::AddPersistentFlag(this, &tezra_cts, "tezra-cts", {.usage = "Show TEZRA CTS queue pairs"});
    Command::AddPersistentFlag(this, &tezra_data, "tezra-data", {.usage = "Show TEZRA data queue pairs"});
    Command::AddFlag(this, &status, "status", {.usage = "Display operational status of the queue pair"});
    Command::AddFlag(this, &summary, "summary", {.usage = "Display queue pair summary"});
    Command::AddFlag(this, &detail, "detail", {.usage = "Display detailed output"});
    Command::AddFlag(this, &raw, "raw", {.usage = "Display raw output", .hidden = true});
    Command::AddFlag(this, &json, "json", {.shorthand = "j", .usage = "Display json output"});
    // The queue-pair list is read from the RDMA pipeline program.
    if (sdk::lib::p4_program() == "tiven") {
        Command::AddFlag(this, &list, "list",
                         {.usage = "Display list of queue-pairs, all other queue-pair filters will be ignored"});
    }
    Command::AddFlagRules(this, k_lif_rules);
}

// The id flags are registered afresh here. The six filters are bound by name to queue-pair's
// persistent flags, with their values written into this command's own fields.
void ShowRDMAQPStatisticsCommand::RegisterFlags() {
    register_qp_id_flags(this, &lif_hw_id, &queue_pair_id);
    Command::AddInheritedFlag(this, &src_ip, "src-ip");
    Command::AddInheritedFlag(this, &dst_ip, "dst-ip");
    Command::AddInheritedFlag(this, &state, "state");
    Command::AddInheritedFlag(this, &error_disabled, "error-disabled");
    Command::AddInheritedFlag(this, &tezra_cts, "tezra-cts");
    Command::AddInheritedFlag(this, &tezra_data, "tezra-data");
    Command::AddFlag(this, &json, "json",
                     {.shorthand = "j", .usage = "Show RDMA queue pair statistics in json format"});
    Command::AddFlag(this, &brief, "brief", {.usage = "Show RDMA queue pair statistics brief"});
    Command::AddFlag(this, &skip_zero, "skip-zero",
                     {.usage = "Show only non-zero queue pair statistics (not-applicable for json)"});
    Command::AddFlagRules(this, k_qp_stats_rules);
}

// Unlike queue-pair, where req.used follows --used, statistics always sets it.
int ShowRDMAQPStatisticsCommand::Run(const std::vector<std::string>& args) {
    rdma_qp_stats_get_req_s req;
    req.used = true;
    req.json = json;
    req.brief = brief;
    req.skip_zero = skip_zero;
    // req is captured by reference, so the filters that checks writes into it are in place before
    // fill copies req into each card's context.
    return card_view_run<rdma_qp_stats_get_ctxt_s>(this, {
        .selection = {.form = CARD_SELECT_LIF},
        .checks = [&] { return qp_filters_read(this, &req); },
        .work = {.cb = rdma_qp_stats_show_cb,
                 .timeout_s = 60,
                 .fill =
                     [&](rdma_qp_stats_get_ctxt_s& c) {
                         c.lif_uuid = lif;
                         // The cast keeps only the low 16 bits. For example, 65537 becomes 1.
                         c.lif_id = static_cast<uint16_t>(lif_hw_id);
                         c.req = req;
                     },
                 .bus_scan_shared = true},
        .report =
            [&](const std::vector<std::shared_ptr<rdma_qp_stats_get_ctxt_s>>& ctxts) {
                // The statistics report prints its LIF header on stderr and takes its legend from
                // the final request.
                return rdma_view_report(ctxts, json,
                                        {.lif_header_on_stderr = true, .legend = rdma_qp_stats_legend(req)},
                                        failed_cards,
                                        [](out_fields_s& out, const rdma_qp_stats_get_ctxt_s& c, const auto& lif) {
                                            rdma_qp_stats_lif_row(out, c.card, c.req, lif);
                                        });
            },
    });
}

int ShowRDMAQPCommand::Run(const std::vector<std::string>& args) {
    rdma_qp_get_req_s req;
    req.used = used;
    req.status = status;
    req.summary = summary;
    req.detail = detail;
    req.raw = raw;
    req.json = json;
    // The shared checks callback reads the filters, then the output-form rules. show_mac is set
    // only once every check has passed.
    const auto checks = [&]() -> int32_t {
        if (qp_filters_read(this, &req) != 0) return -1;
        if (Cobalt::detail::CheckFlags(this, k_qp_form_rules) != 0) return -1;
        req.show_mac = true;
        return 0;
    };

    // The list worker's fill copies only the LIF, not req, so the filters and output forms read by
    // checks never reach it.
    if (list) {
        return card_view_run<rdma_qp_list_get_ctxt_s>(this, {
            .selection = {.form = CARD_SELECT_LIF},
            .checks = checks,
            .work = {.cb = rdma_qp_list_show_cb,
                     .timeout_s = 60,
                     .fill =
                         [&](rdma_qp_list_get_ctxt_s& c) {
                             c.lif_uuid = lif;
                             c.lif_id = static_cast<uint16_t>(lif_hw_id);
                         },
                     .bus_scan_shared = true},
            .report =
                [&](const std::vector<std::shared_ptr<rdma_qp_list_get_ctxt_s>>& ctxts) {
                    return rdma_list_report(ctxts, json, failed_cards, rdma_qp_list_row);
                },
        });
    }
    return card_view_run<rdma_qp_get_ctxt_s>(this, {
        .selection = {.form = CARD_SELECT_LIF},
        .checks = checks,
        .work = {.cb = rdma_qp_get_cb,
                 .timeout_s = 60,
                 .fill =
                     [&](rdma_qp_get_ctxt_s& c) {
                         c.lif_uuid = lif;
                         c.lif_id = static_cast<uint16_t>(lif_hw_id);
                         c.req = req;
                     },
                 .bus_scan_shared = true},
        .report =
            [&](const std::vector<std::shared_ptr<rdma_qp_get_ctxt_s>>& ctxts) {
                // Unlike statistics, the report is per item and keeps no LIF header on stderr.
                return rdma_view_report(ctxts, json, {.per_item = true, .legend = rdma_qp_legend(req)}, failed_cards,
                                        [](out_fields_s& out, const rdma_qp_get_ctxt_s& c, const auto& lif) {
                                            rdma_qp_lif_row(out, c.card, c.req, lif);
                                        });
            },
    });
}
