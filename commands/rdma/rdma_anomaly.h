// What looks wrong in one RDMA queue's record: a fixed list of rules over a
// receive queue, another over a send queue (which also reads the receive
// queue of its queue pair), and the rings of a completion queue. Each finding
// is a kind of one table, which words it for the text ("[RQ 0007] - ...")
// and for JSON (an element of the queue's anomaly list, or a counter), and
// the values it names. Records are read straight from card memory
// (card_sdk_init first); nothing is changed.
#pragma once

#include <cstdint>
#include <vector>

#include "app/runtime/output.h"
#include "commands/rdma/rdma_qstate.h"

enum rdma_anomaly_e : uint8_t {
    RDMA_ANOMALY_RQ_RING,
    RDMA_ANOMALY_RQ_STATE,
    RDMA_ANOMALY_RQ_PROXY,
    RDMA_ANOMALY_RQ_TX_DISABLED,
    RDMA_ANOMALY_RQ_RX_DISABLED,
    RDMA_ANOMALY_RQ_SEQ_ERRORS,
    RDMA_ANOMALY_RQ_DUP_DROPS,
    RDMA_ANOMALY_RQ_RECIRC_DROPS,
    RDMA_ANOMALY_RQ_MAX_RECIRC,
    RDMA_ANOMALY_RQ_CTS_OVERFLOW,
    RDMA_ANOMALY_SQ_RING,
    RDMA_ANOMALY_SQ_BACKTRACK,
    RDMA_ANOMALY_SQ_STATE,
    RDMA_ANOMALY_SQ_TX_DISABLED,
    RDMA_ANOMALY_SQ_RX_DISABLED,
    RDMA_ANOMALY_SQ_PSN,
    RDMA_ANOMALY_SQ_DATA_SIGNALED,
    RDMA_ANOMALY_SQ_CTS_UNSIGNALED,
    RDMA_ANOMALY_SQ_SIGNAL_MSN,
    RDMA_ANOMALY_SQ_MSN,
    RDMA_ANOMALY_SQ_CTS_LOST,
    RDMA_ANOMALY_SQ_CTS_COUNT,
    RDMA_ANOMALY_CQ_RING,
    RDMA_ANOMALY_KINDS,
};

// One finding: its kind and the values its wordings name, as the text
// shows them (a value the text shows as a signed 32-bit number is held so).
struct rdma_anomaly_s {
    rdma_anomaly_e kind;
    int64_t args[3];
    uint64_t counter;  // what a JSON counter holds, where the finding is one
};

enum rdma_queue_kind_e : uint8_t { RDMA_QUEUE_RQ, RDMA_QUEUE_SQ, RDMA_QUEUE_CQ };

// The findings of one queue, in the order the rules found them; a queue
// without findings has no record.
struct rdma_queue_anomalies_s {
    rdma_queue_kind_e queue;
    uint32_t id;
    std::vector<rdma_anomaly_s> findings;
};

// Receive queue id of the receive type rq. A queue without rings (q.total
// 0) is skipped. The queue's record is appended to out when a rule found
// something; true then.
bool rdma_rq_anomaly_check(const queue_info_s& rq, uint32_t id, std::vector<rdma_queue_anomalies_s>* out);
// Send queue id of the send type sq, with the receive queue of the same id in
// rq; the same.
bool rdma_sq_anomaly_check(const queue_info_s& sq, const queue_info_s& rq, uint32_t id,
                           std::vector<rdma_queue_anomalies_s>* out);

// One queue's findings. Text: a line "[RQ 0007] - <text wording>" each.
// JSON: an object {"qid", "<rq|sq|cq>_anomalies": [JSON wordings...]} at the
// end of list (a receive queue's list ends with the object of its counters,
// empty when none was found), none when no finding has a JSON form.
void rdma_queue_anomalies_fields(out_fields_s& out, const out_list_s& list, const rdma_queue_anomalies_s& q);
