// A queue's decoded state through the emitter: its set-up, its requester or
// responder status, its DCQCN status and profile, each field written once
// for the text and the JSON. The text blocks put every value line's " : " 58
// columns after the indent and leave out the optional zero values; the JSON
// writes every key, values as text.
#pragma once

#include <cstdint>
#include <string>

#include "app/runtime/output.h"
#include "commands/rdma/rdma_qstate_read.h"

// The line formats of a block at an indent: a value line, a line nested two
// blanks further in and one nested four (their " : " in the same column).
// Nothing is made for JSON.
struct rdma_lines_fmt_s {
    rdma_lines_fmt_s(const out_fields_s& out, const char* indent);
    std::string value, nested, inner;
};

// Text: "DCQCN status : " and the counters that are not 0, whatever valid
// holds. JSON: "dcqcn_status" with every key.
void rdma_dcqcn_status_fields(out_fields_s& out, const rdma_dcqcn_status_s& status, const char* indent);
// Text: the DCQCN configuration's title line and all twenty values, zero or
// not. JSON: their keys into the object being written.
void rdma_dcqcn_conf_fields(out_fields_s& out, const rdma_dcqcn_conf_s& conf, const char* indent);

// The status of a queue pair's send or receive queue: its state, TX and RX
// parts, and its DCQCN status (in text only when the queue has a DCQCN
// profile).
void rdma_sq_status_fields(out_fields_s& out, const rdma_sq_status_s& status, const char* indent);
void rdma_rq_status_fields(out_fields_s& out, const rdma_rq_status_s& status, const char* indent);

// A queue's set-up by its type, as the queue views show it: the JSON's
// "queue_id" first, then the lines. The send and receive queues' text
// shows the DCQCN profile only when the queue has one; the send queue's
// JSON always writes "dcqcn_spec", the receive queue's only its profile id.
void rdma_sq_conf_fields(out_fields_s& out, uint32_t queue_id, const rdma_sq_conf_s& conf);
void rdma_rq_conf_fields(out_fields_s& out, uint32_t queue_id, const rdma_rq_conf_s& conf);
void rdma_aq_conf_fields(out_fields_s& out, uint32_t queue_id, const rdma_aq_conf_s& conf);
void rdma_cq_conf_fields(out_fields_s& out, uint32_t queue_id, const rdma_cq_conf_s& conf);
// The status of an admin or completion queue.
void rdma_aq_status_fields(out_fields_s& out, const rdma_aq_status_s& status);
void rdma_cq_status_fields(out_fields_s& out, const rdma_cq_status_s& status);

// What the RDMA views write a number as: in JSON its decimal text.
inline out_val_s rdma_num(uint64_t v) { return out_val_s::num(v).quoted(); }
// A flag as JSON's "true" or "false" text.
inline out_val_s rdma_flag(bool v) { return v ? "true" : "false"; }
// "0x" and lower-case hexadecimal digits in buf, for the text alone (empty
// in JSON, which writes the number).
std::string_view rdma_hex_text(const out_fields_s& out, uint64_t v, char (&buf)[24]);
