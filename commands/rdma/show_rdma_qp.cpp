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
    Command::AddFlag(object, queue_pair_id, "queue-pair-id",
                     {.usage = "Specify the queue pair id as a comma separated list (along with lif uuid)",
                      .value_name = "queue-pair-id1, queue-pair-id2, ..."});
}

}  // namespace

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
}

void ShowRDMAQPStatisticsCommand::RegisterFlags() {
    register_qp_id_flags(this, &lif_hw_id, &queue_pair_id);
    Command::AddFlag(this, &json, "json",
                     {.shorthand = "j", .usage = "Show RDMA queue pair statistics in json format"});
    Command::AddFlag(this, &brief, "brief", {.usage = "Show RDMA queue pair statistics brief"});
    Command::AddFlag(this, &skip_zero, "skip-zero",
                     {.usage = "Show only non-zero queue pair statistics (not-applicable for json)"});
}

int ShowRDMAQPStatisticsCommand::Run(const std::vector<std::string>& args) {
    card = Cobalt::detail::FlagValue(this, "card");
    bdf = Cobalt::detail::FlagValue(this, "bdf");
    const std::string lif = Cobalt::detail::FlagValue(this, "lif");
    const std::string src_ip = Cobalt::detail::FlagValue(this, "src-ip");
    const std::string dst_ip = Cobalt::detail::FlagValue(this, "dst-ip");
    const std::string state = Cobalt::detail::FlagValue(this, "state");
    rdma_qp_stats_get_req_s req;
    req.error_disabled = Cobalt::detail::FlagBool(this, "error-disabled");
    req.tezra_cts = Cobalt::detail::FlagBool(this, "tezra-cts");
    req.tezra_data = Cobalt::detail::FlagBool(this, "tezra-data");
    req.used = true;
    req.json = json;
    req.brief = brief;
    req.skip_zero = skip_zero;

    if (brief && json) {
        fputs("ERROR - Specify only one of \"--brief' or \"--json\"\n", stderr);
        return -1;
    }
    if (lif_hw_id_check(lif_hw_id) != 0) return -1;
    const bool hw_id_given = lif_hw_id != k_lif_hw_id_any;

    auto select = [&]() -> int32_t {
        if (!lif.empty()) {
            if (hw_id_given) {
                fputs("ERROR - Specify only one of lif uuid or h/w id\n", stderr);
                return -1;
            }
            if (!card.empty() || !bdf.empty()) {
                fputs("ERROR - Specify only either lif or card uuid/BDF, not both\n", stderr);
                return -1;
            }
            card_s found;
            if (lif_card_find(lif, &found) != 0) return -1;
            cards.push_back(std::move(found));
        } else {
            if (hw_id_given && card.empty() && bdf.empty()) {
                fputs("ERROR - Card uuid/BDF is mandatory with lif h/w id\n", stderr);
                return -1;
            }
            if (card_select(card, bdf, &cards, &failed_cards, 0) < 0) return -1;
        }
        if (!queue_pair_id.empty()) {
            if (lif.empty() && !hw_id_given) {
                fputs("ERROR - Lif uuid or h/w id is mandatory with queue pair id\n", stderr);
                return -1;
            }
            if (!src_ip.empty() || !dst_ip.empty() || req.error_disabled || !state.empty() || req.tezra_data ||
                req.tezra_cts) {
                fputs("ERROR - Other filter knobs are mutually exclusive with specific queue pair id\n", stderr);
                return -1;
            }
            if (parse_u32_list(queue_pair_id, req.qp_ids) < 0) {
                fprintf(stderr, "ERROR - Invalid queue pair id %s specified\n", queue_pair_id.c_str());
                return -1;
            }
        }
        if (!src_ip.empty() && ip_addr_parse(src_ip, &req.src_ip) != 0) {
            fprintf(stderr, "ERROR - Failed to parse source IP %s\n", src_ip.c_str());
            return -1;
        }
        if (!dst_ip.empty() && ip_addr_parse(dst_ip, &req.dst_ip) != 0) {
            fprintf(stderr, "ERROR - Failed to parse destnation IP %s\n", dst_ip.c_str());
            return -1;
        }
        if (req.error_disabled) {
            if (!state.empty()) {
                fputs("ERROR - \"--error-disabled\" and \"--state\" are mutually exclusive\n", stderr);
                return -1;
            }
            req.state_all = true;
        } else if (state.empty()) {
            req.state_all = true;
        } else if (rdma_q_states_parse(state, &req, true, "\n") != 0) {
            return -1;
        }
        return 0;
    };

    return card_view_run<rdma_qp_stats_get_ctxt_s>(this, {
        .select = select,
        .work = {.cb = rdma_qp_stats_show_cb,
                 .timeout_s = 60,
                 .fill =
                     [&](rdma_qp_stats_get_ctxt_s& c) {
                         c.lif_uuid = lif;
                         c.lif_id = static_cast<uint16_t>(lif_hw_id);
                         c.req = req;
                     }},
        .report =
            [&](const std::vector<std::shared_ptr<rdma_qp_stats_get_ctxt_s>>& ctxts) {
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
    card = Cobalt::detail::FlagValue(this, "card");
    bdf = Cobalt::detail::FlagValue(this, "bdf");
    rdma_qp_get_req_s req;
    req.error_disabled = error_disabled;
    req.used = used;
    req.status = status;
    req.summary = summary;
    req.detail = detail;
    req.raw = raw;
    req.json = json;
    req.tezra_cts = tezra_cts;
    req.tezra_data = tezra_data;
    const bool hw_id_given = lif_hw_id != k_lif_hw_id_any;

    auto select = [&]() -> int32_t {
        if (!lif.empty()) {
            if (hw_id_given) {
                fputs("ERROR - Specify only one of lif uuid or h/w id\n", stderr);
                return -1;
            }
            if (!card.empty() || !bdf.empty()) {
                fputs("ERROR - Specify only either lif or card uuid/BDF, not both\n", stderr);
                return -1;
            }
        } else if (hw_id_given && card.empty() && bdf.empty()) {
            fputs("ERROR - Card uuid/BDF is mandatory with lif h/w id\n", stderr);
            return -1;
        }
        // Never cut to 16 bits: 65541 would name LIF 5, 131071 every LIF.
        if (lif_hw_id_check(lif_hw_id) != 0) return -1;
        if (!lif.empty()) {
            card_s found;
            if (lif_card_find(lif, &found) != 0) return -1;
            cards.push_back(std::move(found));
        } else if (card_select(card, bdf, &cards, &failed_cards, 0) < 0) {
            return -1;
        }
        if (!queue_pair_id.empty()) {
            if (lif.empty() && !hw_id_given) {
                fputs("ERROR - Lif uuid or h/w id is mandatory with queue pair id\n", stderr);
                return -1;
            }
            if (!src_ip.empty() || !dst_ip.empty() || !state.empty() || error_disabled || tezra_data || tezra_cts) {
                fputs("ERROR - Other filter knobs are mutually exclusive with specific queue pair id\n", stderr);
                return -1;
            }
            if (parse_u32_list(queue_pair_id, req.qp_ids) < 0) {
                fprintf(stderr, "ERROR - Invalid queue pair id %s specified\n", queue_pair_id.c_str());
                return -1;
            }
        }
        if (!src_ip.empty() && ip_addr_parse(src_ip, &req.src_ip) != 0) {
            fprintf(stderr, "ERROR - Failed to parse source IP %s\n", src_ip.c_str());
            return -1;
        }
        if (!dst_ip.empty() && ip_addr_parse(dst_ip, &req.dst_ip) != 0) {
            fprintf(stderr, "ERROR - Failed to parse destnation IP %s\n", dst_ip.c_str());
            return -1;
        }
        if (error_disabled) {
            if (!state.empty()) {
                fputs("ERROR - \"--error-disabled\" and \"--state\" are mutually exclusive\n", stderr);
                return -1;
            }
            req.state_all = true;
        } else if (state.empty()) {
            req.state_all = true;
        } else if (rdma_q_states_parse(state, &req, true, "\n") != 0) {
            return -1;
        }
        if (raw) {
            if (summary || detail) {
                fputs("ERROR - \"--summary\" and \"--detail\" options are not allowed with \"--raw\"\n", stderr);
                return -1;
            }
        } else if (summary && (detail || json)) {
            fputs("ERROR - \"--json\" and \"--detail\" options are not allowed with \"--summary\"\n", stderr);
            return -1;
        }
        req.show_mac = true;
        return 0;
    };

    if (list) {
        return card_view_run<rdma_qp_list_get_ctxt_s>(this, {
            .select = select,
            .work = {.cb = rdma_qp_list_show_cb,
                     .timeout_s = 60,
                     .fill =
                         [&](rdma_qp_list_get_ctxt_s& c) {
                             c.lif_uuid = lif;
                             c.lif_id = static_cast<uint16_t>(lif_hw_id);
                         }},
            .report =
                [&](const std::vector<std::shared_ptr<rdma_qp_list_get_ctxt_s>>& ctxts) {
                    return rdma_list_report(ctxts, json, failed_cards, rdma_qp_list_row);
                },
        });
    }
    return card_view_run<rdma_qp_get_ctxt_s>(this, {
        .select = select,
        .work = {.cb = rdma_qp_get_cb,
                 .timeout_s = 60,
                 .fill =
                     [&](rdma_qp_get_ctxt_s& c) {
                         c.lif_uuid = lif;
                         c.lif_id = static_cast<uint16_t>(lif_hw_id);
                         c.req = req;
                     }},
        .report =
            [&](const std::vector<std::shared_ptr<rdma_qp_get_ctxt_s>>& ctxts) {
                return rdma_view_report(ctxts, json, {.per_item = true, .legend = rdma_qp_legend(req)}, failed_cards,
                                        [](out_fields_s& out, const rdma_qp_get_ctxt_s& c, const auto& lif) {
                                            rdma_qp_lif_row(out, c.card, c.req, lif);
                                        });
            },
    });
}
