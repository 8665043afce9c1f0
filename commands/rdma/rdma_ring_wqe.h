// One ring of an RDMA queue shown entry by entry: a short description of the
// ring, then its work queue entries (WQEs) as a table. A ring the card keeps
// in host memory is copied into card memory by the card first
// (EDMA_COPY_COMMAND, on a channel of the dump's own); the entries are then
// read straight from card memory through the calling thread's mapping
// (card_sdk_init first).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/card.h"
#include "commands/rdma/rdma_key_table.h"

// The most ring bytes a dump copies and reads.
constexpr uint64_t RDMA_RING_DUMP_MAX = 64ull << 20;

// Which rings to dump (rdma_ring_dump.h), and which of their entries to show:
// from start_entry_id (-1: from entry 0), num_entry of them (-1, or more than
// the ring holds from the start: to the ring's end).
struct rdma_queue_ring_dump_req_s {
    std::vector<lif_key_table_get_req_s> lifs;  // lif_id, lif_uuid, xlate_table_base used
    uint32_t queue_id = UINT32_MAX;             // all ones: every queue of the type
    uint32_t queue_type = 0;                    // 3 send, 4 receive, 5 completion; else nothing
    uint8_t ring_id = 0;                        // send and receive queues: 0 or 1
    int16_t start_entry_id = -1;
    int16_t num_entry = -1;
};

// One LIF's result: status 0 or -1, its header and ring dumps, its error lines
// (each with its card or LIF prefix).
struct rdma_lif_ring_dump_rsp_s {
    int32_t status = 0;
    std::string output;
    std::string error;
};

struct rdma_queue_ring_dump_rsp_s {
    std::vector<rdma_lif_ring_dump_rsp_s> lif_rsps;  // in the order of the request's LIFs
};

// Dumps the ring of num_wqes entries of wqe_size bytes at ring_addr. Only
// send-queue entries (qtype 3) are decoded; another queue's ring gets its
// description and an "Unsupported qtype" error. 0, or -1 when the ring could
// not be copied, is too large or the start entry lies outside it.
int32_t rdma_queue_ring_wqe_dump(const card_s& card, const std::string& lif_uuid, uint16_t lif_id, uint8_t qtype,
                                 const char* title, uint32_t ring_type, uint64_t ring_addr, uint32_t num_wqes,
                                 uint32_t wqe_size, uint16_t ci, uint16_t pi, const rdma_queue_ring_dump_req_s& req,
                                 rdma_lif_ring_dump_rsp_s* rsp);
