#include "commands/rdma/clear_rdma.h"

#include <cstdio>

#include "app/runtime/card_flags.h"
#include "app/runtime/card_run.h"
#include "app/runtime/card_select.h"
#include "app/runtime/lif_cmd.h"
#include "commands/rdma/rdma_global_stats.h"
#include "commands/rdma/rdma_lif_worker.h"
#include "commands/rdma/rdma_queue_clear.h"

using Cobalt::detail::Command;

namespace {

constexpr uint32_t k_id_not_given = UINT32_MAX;

// The result lines alone: the cards' failure texts stay unprinted.
constexpr card_error_pass_opts_s k_clear_errors = {.quiet = true};

// The cards of a clear: the LIF's own card when --lif names one (the
// selection's filters do not apply to it), else --card and --bdf.
int32_t clear_select(card_cmd_s* cmd, const std::string& lif) {
    if (!lif.empty()) {
        card_s found;
        if (lif_card_find(lif, &found) != 0) return -1;
        cmd->cards.push_back(std::move(found));
        return 0;
    }
    return card_select(cmd->card, cmd->bdf, &cmd->cards, &cmd->failed_cards, 0) < 0 ? -1 : 0;
}

// 3 send, 4 receive, 5 completion, 8 every type (no --type); -1 for any
// other word.
int32_t queue_type_code(const std::string& type) {
    if (type.empty()) return 8;
    if (type == "send" || type == "sq") return 3;
    if (type == "receive" || type == "rq") return 4;
    if (type == "completion" || type == "cq") return 5;
    return -1;
}

}  // namespace

void ClearRDMACommand::RegisterFlags() { register_card_flags(this); }

void ClearRDMAInternalQueueCommand::RegisterFlags() {
    register_lif_flags(this);
    Command::AddPersistentFlag(this, &type, "type",
                               {.usage = "Specify queue type (send|sq, receive|rq, completion|cq)",
                                .value_name = "queue-type"});
    Command::AddFlag(this, &queue_id, "queue-id",
                     {.usage = "Specify RDMA queue id", .value_name = "queue-id", .default_value = k_id_not_given});
}

void ClearRDMAInternalQPCommand::RegisterFlags() {
    register_lif_flags(this);
    Command::AddFlag(
        this, &queue_pair_id, "queue-pair-id",
        {.usage = "Specify RDMA queue pair id", .value_name = "queue-pair-id", .default_value = k_id_not_given});
}

int ClearRDMAInternalQueueCommand::Run(const std::vector<std::string>& args) {
    card = Cobalt::detail::FlagValue(this, "card");
    bdf = Cobalt::detail::FlagValue(this, "bdf");
    const bool hw_id_given = lif_hw_id != k_lif_hw_id_any;
    if (lif_flags_check(lif, lif_hw_id, card, bdf) != 0) return -1;
    const int32_t code = queue_type_code(type);
    if (code < 0) {
        fprintf(stderr, "ERROR - Unknown RDMA queue type %s\n", text_safe(type).c_str());
        return -1;
    }
    if (queue_id != k_id_not_given) {
        if (lif.empty() && !hw_id_given) {
            fputs("ERROR - Specify lif uuid or h/w id along with RDMA queue id\n", stderr);
            return -1;
        }
        if (code == 8) {
            fputs("ERROR - Specify queue type with RDMA queue id\n", stderr);
            return -1;
        }
    }
    if (lif_hw_id_check(lif_hw_id) != 0) return -1;

    return card_action_run<rdma_queue_clear_ctxt_s>(this, {
        .select = [&] { return clear_select(this, lif); },
        .work = {.cb = rdma_queue_clear_cb,
                 .timeout_s = 60,
                 .fill =
                     [&](rdma_queue_clear_ctxt_s& c) {
                         c.lif_uuid = lif;
                         c.lif_id = static_cast<uint16_t>(lif_hw_id);
                         c.req.queue_id = queue_id;
                         c.req.queue_type = static_cast<uint32_t>(code);
                     }},
        .errors = k_clear_errors,
    });
}

int ClearRDMAInternalQPCommand::Run(const std::vector<std::string>& args) {
    card = Cobalt::detail::FlagValue(this, "card");
    bdf = Cobalt::detail::FlagValue(this, "bdf");
    const bool hw_id_given = lif_hw_id != k_lif_hw_id_any;
    if (lif.empty()) {
        if (!hw_id_given && queue_pair_id != k_id_not_given) {
            fputs("ERROR - Specify lif uuid or h/w id along with queue pair id\n", stderr);
            return -1;
        }
        if (hw_id_given && card.empty() && bdf.empty()) {
            fputs("ERROR - Card uuid/BDF is mandatory with lif h/w id\n", stderr);
            return -1;
        }
    } else if (hw_id_given) {
        fputs("ERROR - Specify only one of lif uuid or h/w id\n\n", stderr);
        return -1;
    } else if (!card.empty() || !bdf.empty()) {
        fputs("ERROR - Specify only either lif or card uuid/BDF, not both\n", stderr);
        return -1;
    }
    if (lif_hw_id_check(lif_hw_id) != 0) return -1;

    return card_action_run<rdma_qp_clear_ctxt_s>(this, {
        .select = [&] { return clear_select(this, lif); },
        .work = {.cb = rdma_qp_clear_cb,
                 .timeout_s = 60,
                 .fill =
                     [&](rdma_qp_clear_ctxt_s& c) {
                         c.lif_uuid = lif;
                         c.lif_id = static_cast<uint16_t>(lif_hw_id);
                         c.req.qp_id = queue_pair_id;
                     }},
        .errors = k_clear_errors,
    });
}

int ClearRDMAInternalStatisticsCommand::Run(const std::vector<std::string>& args) {
    return card_action_run<card_thread_ctxt_s>(this, {
        .work = {.cb = rdma_stats_clear_cb, .timeout_s = 60},
        .errors = k_clear_errors,
    });
}
