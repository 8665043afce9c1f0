// Where the rings of a LIF's RDMA queues lie, each handed to the ring WQE
// dump: a queue's record gives a ring's geometry and indices, the LIF's
// translation table its place (card or host memory, contiguous or through
// page tables). Card memory is read through the calling thread's mapping
// (card_sdk_init first); the WQE dump opens its own channel to copy a host
// ring.
#pragma once

#include <cstdint>

#include "app/card.h"
#include "commands/rdma/rdma_ring_wqe.h"

// Every LIF of req, in order, one result each in rsp->lif_rsps: 0 when every
// LIF's status is 0, else -1.
int32_t card_rdma_queue_ring_dump(const card_s& card, const rdma_queue_ring_dump_req_s& req,
                                  rdma_queue_ring_dump_rsp_s* rsp);

// The rings of req's queues of one LIF, its header first: 0, or -1 when the
// LIF's queue state could not be read or a queue's ring could not be found or
// dumped (a send queue stops at its first failure, the other types go on
// with the next queue).
int32_t rdma_queue_ring_locate(const card_s& card, const lif_key_table_get_req_s& lif,
                               const rdma_queue_ring_dump_req_s& req, rdma_lif_ring_dump_rsp_s* result);
