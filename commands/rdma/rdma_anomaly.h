// What looks wrong in one RDMA queue's record: a fixed list of rules over a
// receive queue, another over a send queue (which also reads the receive
// queue of its queue pair). Each finding is a text line "[RQ 0007] - ..." or,
// in JSON mode, an element of the queue's anomaly list. Records are read
// straight from card memory (card_sdk_init first); nothing is changed.
#pragma once

#include <cstdint>
#include <string>

#include "app/output.h"
#include "commands/rdma/rdma_qstate.h"

// Receive queue id of the receive type rq. Text mode appends the findings'
// lines to text; JSON mode appends to list, when a finding has a JSON form,
// one object {"qid", "rq_anomalies": [messages..., {counters}]} (the counters
// object last, empty when no counter was found). counter rises by one when
// any rule found something. A queue without rings (q.total 0) is skipped.
void rdma_rq_anomaly_check(const queue_info_s& rq, uint32_t id, std::string& text, uint32_t& counter, bool json,
                           json_obj_s* list);

// Send queue id of the send type sq, with the receive queue of the same id in
// rq; the same outputs, the object being {"qid", "sq_anomalies": [messages]}.
void rdma_sq_anomaly_check(const queue_info_s& sq, const queue_info_s& rq, uint32_t id, std::string& text,
                           uint32_t& counter, bool json, json_obj_s* list);
