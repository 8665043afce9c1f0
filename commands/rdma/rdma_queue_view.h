// How one RDMA queue or queue pair reads: the detail text of a queue (its
// set-up or its status), the summary block of a queue pair and its JSON
// object. Each appends to what it is given and reads no card.
#pragma once

#include <cstdint>
#include <string>

#include "api/jvx_lif.h"
#include "app/runtime/card.h"
#include "app/runtime/output.h"
#include "commands/rdma/rdma_qp_info.h"
#include "commands/rdma/rdma_qstate_read.h"

// A queue pair's service type: "RC", "UC", "RD", "UD", "CNP", "XRC", else
// "UNK".
const char* rdma_service_type_to_str(uint8_t type);

// Nothing with *summary set; otherwise the LIF header, 105 dashes, the
// queue's type and id, then its set-up lines, or with *status its status
// lines, and a blank line. The lines whose value is optional are left out at
// 0.
void print_rdma_queue_detail(const card_s& card, const jvx_lif_info_s& lif, const bool* status, const bool* summary,
                             const rdma_qstate_s& q, std::string& out);

// The LIF header, 105 dashes, the pair's ids, states, addresses and ports (the
// remote id and MACs only with *show_mac), the VLAN priority and DSCPs when
// not 0, a blank line.
void print_qp_summary(const card_s& card, const jvx_lif_info_s& lif, const bool* show_mac, const rdma_qp_info_s& qp,
                      std::string& out);

// "spec" (every key, the service type in lower case) and "status" (both
// queues) into node.
void generate_rdma_qp_json_output(const rdma_qp_info_s& qp, json_obj_s* node);
