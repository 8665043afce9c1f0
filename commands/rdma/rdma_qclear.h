// Wiping RDMA queue records of a card's LIFs: zeros written over them in card
// memory through the calling thread's mapping (card_sdk_init first), with no
// handshake with the card's firmware. Send and receive records are wiped only
// when their queue is a reliable-connected one (service 0); record 0 of each
// type and completion records 0 to 4 are never wiped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/jvx_lif.h"
#include "app/card.h"

struct rdma_q_clear_req_s {
    std::vector<jvx_lif_info_s> lifs;  // lif_uuid, lif_id, rdma_enabled are used
    uint32_t queue_id = UINT32_MAX;    // all ones: every queue
    uint32_t queue_type = 8;           // 3 send, 4 receive, 5 completion, 8 every type
};

struct rdma_q_clear_rsp_s {
    int32_t status = 0;  // -1 once a LIF failed; never set back
    std::string error;   // the last failure's text
};

struct rdma_qp_clear_req_s {
    std::vector<jvx_lif_info_s> lifs;
    uint32_t qp_id = UINT32_MAX;  // all ones: every queue pair
};

struct rdma_qp_clear_rsp_s {
    int32_t status = 0;
    std::string error;
};

// The selected queues of every RDMA LIF. 0, or -1 when a LIF's queue state
// could not be read or a type's records are laid out narrower than the
// record (that type is then not written).
int32_t card_rdma_queue_clear(const card_s& card, const rdma_q_clear_req_s& req, rdma_q_clear_rsp_s* rsp);

// Send record q and receive record q of the selected queue pairs, each tested
// on its own. Results as card_rdma_queue_clear.
int32_t card_rdma_queue_pair_clear(const card_s& card, const rdma_qp_clear_req_s& req, rdma_qp_clear_rsp_s* rsp);
