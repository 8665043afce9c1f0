// Which queues of a LIF the queue views list: predicates over one queue id of
// one queue type, each reading the queue's whole record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cli/cobalt.h"
#include "commands/rdma/rdma_qstate.h"

// The state selection of the queue views, in this order in their requests.
// Error-disabled alone selects only error-disabled queues; otherwise all
// states, or the groups named: reset (0), error (2, 5, 6, 7), active (3, 4),
// in-progress (active with work pending). State 1 is in no group.
struct rdma_q_state_sel_s {
    bool error_disabled = false;
    bool state_all = false;
    bool state_reset = false;
    bool state_error = false;
    bool state_active = false;
    bool state_in_progress = false;
};

// A receive queue matches when it passes the selection and is in use
// (destination queue pair set, or a state other than reset).
bool rdma_rq_filter_match(uint32_t id, const queue_info_s& rq, const rdma_q_state_sel_s& sel);
// The same for a send queue.
bool rdma_sq_filter_match(uint32_t id, const queue_info_s& sq, const rdma_q_state_sel_s& sel);
// An admin queue is listed when it has a ring (log_num_wqes not 0).
bool rdma_aq_filter_match(uint32_t id, const queue_info_s& aq);

// The names a state list (--state) takes.
inline constexpr std::string_view k_rdma_q_state_names[] = {"all", "reset", "error", "active", "in-progress"};

// The rule of --state as the show commands take it: blanks dropped (every
// white-space character, or spaces alone), every comma parting two names (so
// that an empty one is unknown), each one of the names; message names the
// unknown {item}.
constexpr Cobalt::FlagRule rdma_q_states_rule(std::string_view message, Cobalt::ListBlanks blanks) {
    return Cobalt::Choice("state", k_rdma_q_state_names, message).Items(blanks, Cobalt::ListSplit::kStrict);
}

// The selection of a state list its rule passed, "all" winning over the
// others; no list selects all states.
void rdma_q_states_select(const std::string& text, Cobalt::ListBlanks blanks, rdma_q_state_sel_s* sel);
