// Words for the coded values of the RDMA queue records, and the line that
// opens a LIF's block of queue output.
#pragma once

#include <cstdint>
#include <string>

#include "api/jvx_lif.h"
#include "app/card.h"

// 1 "DCQCN", 2 "ROME", else "none".
const char* congestion_mgmt_type_to_str(uint8_t type);
// 2 "admin", 3 "send", 4 "receive", 5 "completion", else "unknown".
const char* qtype_to_str(uint8_t type);
// A queue's 3-bit state, long form: "reset", "init", "error" (2, 5, 7),
// "ready-to-receive", "ready-to-send", "queue-drained", else "unknown".
const char* qstate_to_str(uint8_t state);
// The same, abbreviated for the queue-pair table: "RST", "INIT", "ERR",
// "RTR", "RTS", "DR", "UNK".
const char* qp_state_to_str(uint8_t state);

// "NIC/Lif : <card uuid> (<bdf>) / <lif uuid> (<lif id>)\n" appended to out.
void print_nic_lif_header(const card_s& card, const jvx_lif_info_s& lif, std::string& out);
// The LIF's error text when its queue-state map could not be read (rc of
// rdma_get_lif_qstate): "... : ERROR - Failed to get lif qstate <id>, err <rc>\n".
std::string nic_lif_qstate_error(const card_s& card, const std::string& lif_uuid, uint16_t lif_id, int32_t rc);
