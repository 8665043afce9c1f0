// Which queues of a LIF the queue views list: predicates over one queue id of
// one queue type, each reading the queue's whole record.
#pragma once

#include <cstdint>
#include <string>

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

// A state list as the show commands take it: blanks dropped (any white space,
// or only spaces), items split at commas, "all" winning over the others. 0,
// or -1 after "ERROR - Unknown queue pair state <item>" and error_end on
// stderr (an empty item is unknown).
int32_t rdma_q_states_parse(std::string text, rdma_q_state_sel_s* sel, bool any_blank, const char* error_end);
