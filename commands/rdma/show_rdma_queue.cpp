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
    Command::AddFlag(
        object, queue_id, "queue-id",
        {.usage = "Specify RDMA queue id", .value_name = "queue-id", .default_value = k_rdma_queue_id_all});
}

// The queue type's code by its name; the empty name is every type. False
// for a name no type has.
bool rdma_queue_type_parse(const std::string& name, uint32_t* code) {
    static const struct {
        const char* name;
        uint32_t code;
    } k_types[] = {{"", RDMA_QTYPE_ALL},         {"admin", RDMA_QTYPE_ADMIN},      {"aq", RDMA_QTYPE_ADMIN},
                   {"send", RDMA_QTYPE_SEND},    {"sq", RDMA_QTYPE_SEND},          {"receive", RDMA_QTYPE_RECV},
                   {"rq", RDMA_QTYPE_RECV},      {"completion", RDMA_QTYPE_COMPLETION}, {"cq", RDMA_QTYPE_COMPLETION}};
    for (const auto& t : k_types) {
        if (name == t.name) {
            *code = t.code;
            return true;
        }
    }
    return false;
}

// What the two queue commands share: the flags checked in their order, the
// type's code, the state selection, and the card of the LIF or the
// selected cards. 0, or -1 after the message.
struct queue_flags_s {
    const std::string& lif;
    uint32_t lif_hw_id;
    uint32_t queue_id;
    const std::string& type;
    const std::string& state;
    bool error_disabled;
    bool list;
};

int32_t queue_flags_check(const queue_flags_s& f, const std::string& card, const std::string& bdf, uint32_t* type_code) {
    const bool hw_id_given = f.lif_hw_id != k_lif_hw_id_any;
    const bool qid_given = f.queue_id != k_rdma_queue_id_all;
    if (f.lif.empty()) {
        if (f.list && f.type.empty()) {
            fputs("ERROR - \"--type\" must be specified with \"--list\"\n", stderr);
            return -1;
        }
        if (!hw_id_given && qid_given) {
            fputs("ERROR - Specify lif uuid or h/w id along with RDMA queue id\n", stderr);
            return -1;
        }
        if (hw_id_given && card.empty() && bdf.empty()) {
            fputs("ERROR - Card uuid/BDF is mandatory with lif h/w id\n", stderr);
            return -1;
        }
    } else {
        if (hw_id_given) {
            fputs("ERROR - Specify only one of lif uuid or h/w id\n\n", stderr);
            return -1;
        }
        if (f.list && f.type.empty()) {
            fputs("ERROR - \"--type\" must be specified with \"--list\"\n", stderr);
            return -1;
        }
        if (!card.empty() || !bdf.empty()) {
            fputs("ERROR - Specify only either lif or card uuid/BDF, not both", stderr);
            return -1;
        }
    }
    if (!rdma_queue_type_parse(f.type, type_code)) {
        fprintf(stderr, "ERROR - Unknown RDMA queue type %s\n", f.type.c_str());
        return -1;
    }
    if (f.list && *type_code != RDMA_QTYPE_SEND && *type_code != RDMA_QTYPE_RECV) {
        fputs("ERROR - Invalid type for \"--list\" flag, only \"send\" or \"receive\" types are allowed\n", stderr);
        return -1;
    }
    if (qid_given) {
        if (*type_code == RDMA_QTYPE_ALL) {
            fputs("ERROR - Specify queue type with RDMA queue id\n", stderr);
            return -1;
        }
        if (!f.state.empty()) {
            fputs("ERROR - RDMA queue state & queue id are mutually exclusive\n", stderr);
            return -1;
        }
        if (f.error_disabled) {
            fputs("ERROR - error-disabled is mutually exclusive with queue id\n", stderr);
            return -1;
        }
    }
    // Never cut to 16 bits: 65541 would name LIF 5, 131071 every LIF.
    return lif_hw_id_check(f.lif_hw_id);
}

int32_t queue_cards_select(card_cmd_s* cmd, const std::string& lif) {
    if (!lif.empty()) {
        card_s found;
        if (lif_card_find(lif, &found) != 0) return -1;
        cmd->cards.push_back(std::move(found));
        return 0;
    }
    return card_select(cmd->card, cmd->bdf, &cmd->cards, &cmd->failed_cards, 0) < 0 ? -1 : 0;
}

int32_t queue_states_select(const std::string& state, bool error_disabled) {
    if (error_disabled && !state.empty()) {
        fputs("ERROR - \"--error-disabled\" and \"--state\" are mutually exclusive\n\n", stderr);
        return -1;
    }
    return 0;
}

int32_t queue_states_fill(const std::string& state, rdma_q_state_sel_s* sel) {
    if (state.empty()) {
        sel->state_all = true;
        return 0;
    }
    return rdma_q_states_parse(state, sel, false, "\n\n");
}

}  // namespace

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
}

void ShowRDMAQueueStatisticsCommand::RegisterFlags() {
    register_lif_hw_id_flag(this, &lif_hw_id);
    Command::AddFlag(this, &drop, "drop", {.usage = "Show drop statistics"});
    register_queue_id_flag(this, &queue_id);
    Command::AddFlag(this, &json, "json", {.shorthand = "j", .usage = "Display RDMA queue in json format"});
}


int ShowRDMAQueueCommand::Run(const std::vector<std::string>& args) {
    card = Cobalt::detail::FlagValue(this, "card");
    bdf = Cobalt::detail::FlagValue(this, "bdf");
    rdma_q_get_req_s req;
    req.queue_id = queue_id;
    req.status = status;
    req.error_disabled = error_disabled;
    req.summary = summary;
    req.raw = raw;
    req.json = json;

    auto select = [&]() -> int32_t {
        if (queue_flags_check({lif, lif_hw_id, queue_id, type, state, error_disabled, list}, card, bdf,
                              &req.queue_type) != 0) {
            return -1;
        }
        if (queue_cards_select(this, lif) != 0) return -1;
        if (queue_states_select(state, error_disabled) != 0) return -1;
        if (summary && (raw || json)) {
            fputs("ERROR - \"--json\" and \"--raw\" options are not allowed with \"--summary\"\n", stderr);
            return -1;
        }
        return queue_states_fill(state, &req);
    };

    if (list) {
        return card_view_run<rdma_q_list_get_ctxt_s>(this, {
            .select = select,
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
    return card_view_run<rdma_q_get_ctxt_s>(this, {
        .select = select,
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
    card = Cobalt::detail::FlagValue(this, "card");
    bdf = Cobalt::detail::FlagValue(this, "bdf");
    const std::string lif = Cobalt::detail::FlagValue(this, "lif");
    const std::string type = Cobalt::detail::FlagValue(this, "type");
    const std::string state = Cobalt::detail::FlagValue(this, "state");
    rdma_q_stats_get_req_s req;
    req.queue_id = queue_id;
    req.drop = drop;
    req.error_disabled = Cobalt::detail::FlagBool(this, "error-disabled");
    req.json = json;

    auto select = [&]() -> int32_t {
        if (queue_flags_check({lif, lif_hw_id, queue_id, type, state, req.error_disabled, false}, card, bdf,
                              &req.queue_type) != 0) {
            return -1;
        }
        if (queue_cards_select(this, lif) != 0) return -1;
        if (queue_states_select(state, req.error_disabled) != 0) return -1;
        return queue_states_fill(state, &req);
    };

    return card_view_run<rdma_q_stats_get_ctxt_s>(this, {
        .select = select,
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
                return rdma_view_report(ctxts, json, {}, failed_cards,
                                        [](out_fields_s& out, const rdma_q_stats_get_ctxt_s& c, const auto& lif) {
                                            rdma_q_stats_lif_row(out, c.card, c.req, lif);
                                        });
            },
    });
}
