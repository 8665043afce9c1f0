/*
 * Builds one card's JSON object. LIF objects gather apart, and end grafts them under "lif" only
 * when the card did not fail.
 */
#include "commands/rdma/rdma_lif_rsp.h"

void rdma_card_json_s::begin(const card_s& card, bool has_lifs) {
    card_ = json_nic_add(&doc_);
    if (has_lifs) json_put(card_, "id", card.uuid);
}

json_obj_s* rdma_card_json_s::lif_add() { return json_nic_add(&lifs_); }

void rdma_card_json_s::end(bool failed) {
    if (!failed && card_) json_graft(card_, "lif", lifs_.nic);
}
