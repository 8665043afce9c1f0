// How one RDMA queue or queue pair reads, through the emitter: the detail
// text of a queue (its set-up or its status) and its JSON object, and the
// parts of a queue pair's: its set-up (the detail block of the text, under
// the JSON key "spec") and its status. Each writes what it is given and reads no card.
#pragma once

#include <cstdint>

#include "api/jvx_lif.h"
#include "app/runtime/card.h"
#include "app/runtime/output.h"
#include "commands/rdma/rdma_qp_info.h"
#include "commands/rdma/rdma_qstate_read.h"

// A queue pair's service type: "RC", "UC", "RD", "UD", "CNP", "XRC", else
// "UNK".
const char* rdma_service_type_to_str(uint8_t type);

// "NIC/Lif : <card> (<bdf>) / <LIF> (<id>)" and (with rule) 105 dashes: what
// each block of the queue views' text opens with.
void rdma_queue_block_head(const out_fields_s& out, const card_s& card, const jvx_lif_info_s& lif, bool rule = true);

// One queue. Text: nothing with summary; otherwise the block head, the
// queue's type and id, then its set-up lines, or with status its status
// lines, and a blank line (a type with no set-up lines ends without it). The
// lines whose value is optional are left out at 0. JSON: "spec" (the set-up)
// and "status".
void rdma_queue_fields(out_fields_s& out, const card_s& card, const jvx_lif_info_s& lif, bool status, bool summary,
                       const rdma_qstate_s& q);

// A queue pair's set-up. Text: the block head, the pair's ids, states,
// addresses and ports (the remote id and MACs only with show_mac), the VLAN
// priority and DSCPs when not 0, a blank line. JSON: "spec" with every key,
// the service type in lower case.
void rdma_qp_spec_fields(out_fields_s& out, const card_s& card, const jvx_lif_info_s& lif, bool show_mac,
                         const rdma_qp_info_s& qp);
// A queue pair's status: "Send queue status :" and "Receive queue status :"
// with their blocks two blanks in; JSON: "status" with "send_queue" and
// "receive_queue".
void rdma_qp_status_fields(out_fields_s& out, const rdma_qp_info_s& qp);
