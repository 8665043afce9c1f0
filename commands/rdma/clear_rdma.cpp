/*
 * Registers the clear rdma flags and runs the three internal clears through card_action_run, each
 * with a 60-second worker deadline and the quiet error options. queue and queue-pair fill a
 * request with the LIF UUID, the LIF hardware id and the queue or pair id, which stays all ones
 * when not given; statistics fills nothing. queue tests its --type word and then its queue-id
 * rules inside Run, returning -1 before any card is selected; queue-pair's rules are attached at
 * registration instead.
 */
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

// The result lines alone: the cards' failure texts stay unprinted.
constexpr card_error_pass_opts_s k_clear_errors = {.quiet = true};

// An id not given is all ones, which the requests read as every queue or pair.
void register_id_flag(Cobalt::detail::CommandObject object, uint32_t* id, std::string_view name,
                      std::string_view usage) {
    Command::AddFlag(object, id, name,
                     {.usage = usage, .value_name = name, .default_value = UINT32_MAX, .unset = Cobalt::Unset::kDefault});
}

// queue: the LIF rules before its type is looked at, the queue id's after.
constexpr Cobalt::FlagRule k_queue_id_rules[] = {
    Cobalt::OneRequired("lif", "lif-hw-id", "ERROR - Specify lif uuid or h/w id along with RDMA queue id\n")
        .When("queue-id"),
    Cobalt::Required("type", "ERROR - Specify queue type with RDMA queue id\n").When("queue-id"),
    k_lif_hw_id_range_rule,
};
// Unlike k_queue_id_rules, which queue's Run checks itself, these are attached in RegisterFlags;
// beyond the LIF-or-hardware-id requirement they add the one-id, card-needed, no-cards and
// hardware-id range rules.
constexpr auto k_queue_pair_rules = Cobalt::Rules(
    Cobalt::OneRequired("lif", "lif-hw-id", "ERROR - Specify lif uuid or h/w id along with queue pair id\n")
        .When("queue-pair-id"),
    lif_one_id_rule("ERROR - Specify only one of lif uuid or h/w id\n\n"), k_lif_card_needed_rule,
    lif_no_cards_rule(), k_lif_hw_id_range_rule);

// 3 send, 4 receive, 5 completion, 8 every type (no --type); -1 for any
// other word.
int32_t queue_type_code(const std::string& type) {
    // An empty type yields 8 and passes the type test; if --queue-id was given, the rule requiring
    // --type along with it then stops the command.
    if (type.empty()) return 8;
    if (type == "send" || type == "sq") return 3;
    if (type == "receive" || type == "rq") return 4;
    if (type == "completion" || type == "cq") return 5;
    // The comparisons are case-sensitive, so for example "SQ" or "Send" falls through to -1.
    return -1;
}

}  // namespace

// The group registers only the card flags, which serve the commands below it.
void ClearRDMACommand::RegisterFlags() { register_card_flags(this); }

void ClearRDMAInternalQueueCommand::RegisterFlags() {
    register_lif_flags(this);
    Command::AddPersistentFlag(this, &type, "type",
                               {.usage = "Specify queue type (send|sq, receive|rq, completion|cq)",
                                .value_name = "queue-type"});
    register_id_flag(this, &queue_id, "queue-id", "Specify RDMA queue id");
    // Only the general LIF selection rules are attached here; the queue-id rules wait until Run
    // has tested --type.
    Command::AddFlagRules(this, k_lif_select_rules);
}

void ClearRDMAInternalQPCommand::RegisterFlags() {
    register_lif_flags(this);
    register_id_flag(this, &queue_pair_id, "queue-pair-id", "Specify RDMA queue pair id");
    Command::AddFlagRules(this, k_queue_pair_rules);
}

int ClearRDMAInternalQueueCommand::Run(const std::vector<std::string>& args) {
    const int32_t code = queue_type_code(type);
    // A bad type word ends the command here, before the flag rules and before any card is
    // selected.
    if (code < 0) {
        fprintf(stderr, "ERROR - Unknown RDMA queue type %s\n", text_safe(type).c_str());
        return -1;
    }
    // A non-zero result from the rule check returns -1, so card_action_run never starts.
    if (Cobalt::detail::CheckFlags(this, k_queue_id_rules) != 0) return -1;

    return card_action_run<rdma_queue_clear_ctxt_s>(this, {
        .selection = {.form = CARD_SELECT_LIF},
        .work = {.cb = rdma_queue_clear_cb,
                 .timeout_s = 60,
                 .fill =
                     [&](rdma_queue_clear_ctxt_s& c) {
                         c.lif_uuid = lif;
                         // The cast keeps the low 16 bits; the default 0xFFFF passes through
                         // unchanged as 65535.
                         c.lif_id = static_cast<uint16_t>(lif_hw_id);
                         c.req.queue_id = queue_id;
                         // code is 3, 4, 5 or 8 by this point, since negatives returned above, so
                         // the unsigned cast is exact.
                         c.req.queue_type = static_cast<uint32_t>(code);
                     }},
        .errors = k_clear_errors,
    });
}

int ClearRDMAInternalQPCommand::Run(const std::vector<std::string>& args) {
    return card_action_run<rdma_qp_clear_ctxt_s>(this, {
        .selection = {.form = CARD_SELECT_LIF},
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
    // No selection form and no fill are given: the context is the plain card_thread_ctxt_s and the
    // runner's default card selection applies.
    return card_action_run<card_thread_ctxt_s>(this, {
        .work = {.cb = rdma_stats_clear_cb, .timeout_s = 60},
        .errors = k_clear_errors,
    });
}
