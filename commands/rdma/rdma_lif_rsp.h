// What the readers of a card's RDMA LIFs (queue pairs, queues and their
// statistics) give back: one result per RDMA-enabled LIF, and the card's JSON
// object in a document of the card's own, which the command grafts under its
// "nic" (json_graft, app/runtime/output.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/runtime/card.h"
#include "app/runtime/output.h"

// One LIF's result, appended in LIF order.
struct rdma_lif_qp_get_rsp_s {
    int32_t status = 0;  // 0, or -1
    uint32_t count = 0;  // the items the output reports; the command prints the output only when not 0
    std::string output;
    std::string error;  // with its NIC/Lif prefix, ending in a line feed
};
using rdma_lif_qp_stats_get_rsp_s = rdma_lif_qp_get_rsp_s;
using rdma_lif_q_get_rsp_s = rdma_lif_qp_get_rsp_s;

// The card's JSON object: "id" (the card UUID) first when the request names
// LIFs; then "lif", the objects of the LIFs walked, in order, last and only
// when no LIF failed. The LIF objects wait in a document of their own until
// the walk is over, since a later LIF's failure leaves them all out.
class rdma_card_json_s {
public:
    rdma_card_json_s() = default;
    rdma_card_json_s(const rdma_card_json_s&) = delete;
    rdma_card_json_s& operator=(const rdma_card_json_s&) = delete;

    // The card object, made with its "id" when has_lifs.
    void begin(const card_s& card, bool has_lifs);
    // A new, empty LIF object, at the end of those waiting.
    json_obj_s* lif_add();
    // "lif" with the waiting LIF objects, unless failed.
    void end(bool failed);

    // The document holding the card object (none before begin).
    const json_doc_s& doc() const { return doc_; }
    json_obj_s* card() const { return card_; }

private:
    json_doc_s doc_;
    json_obj_s* card_ = nullptr;
    json_doc_s lifs_{"lif"};
};

// The response of a reader of one card.
struct rdma_lif_rsps_s {
    std::vector<rdma_lif_qp_get_rsp_s> lif_rsps;
    rdma_card_json_s json;
};
