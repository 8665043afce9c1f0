// A queue's decoded state as text blocks and as JSON: its requester or
// responder status, its DCQCN status and its DCQCN profile. The text blocks
// put every value line's " : " 58 columns after the indent and leave out the
// optional zero values; the JSON writes every key, values as text.
#pragma once

#include <cstdint>
#include <string>

#include "app/runtime/output.h"
#include "commands/rdma/rdma_qstate_read.h"

void print_dcqcn_status(const rdma_dcqcn_status_s& status, std::string& out, const char* indent);
void print_dcqcn_conf(const rdma_dcqcn_conf_s& conf, std::string& out, const char* indent);
void print_rq_state(const rdma_rq_status_s& status, std::string& out, const char* indent);
void print_sq_state(const rdma_sq_status_s& status, std::string& out, const char* indent);

// "dcqcn_status" under parent, also when valid is clear.
void generate_dcqcn_status_json_output(const rdma_dcqcn_status_s& status, json_obj_s* parent);
// The send queue's set-up keys (rings, sizes, DCQCN profile) into tree.
void generate_queue_conf_json_output(uint32_t queue_id, const rdma_sq_conf_s& conf, json_obj_s* tree);
// The status keys into tree.
void generate_rq_status_json_output(const rdma_rq_status_s& status, json_obj_s* tree);
void generate_sq_status_json_output(const rdma_sq_status_s& status, json_obj_s* tree);
