// tarvok update lif (hidden): the RDMA payload MTU of the cards' LIFs. Its
// --card, --bdf and --lif are persistent: pcie and packet-dma-address below
// it take them too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/runtime/card.h"
#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

// An MTU not given; 0 is one of the values a card takes.
inline constexpr uint32_t k_lif_rdma_mtu_none = 0xFFFFFFFF;

class UpdateLifCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    uint32_t rdma_mtu;  // --rdma-mtu; --card, --bdf and --lif (LIF UUIDs) are card_cmd_s's

    static constexpr Cobalt::CommandInfo info{.use = "lif", .description = "Update LIF information"};

    bool Hidden() { return true; }
    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

// One LIF a card accepted an update or clear for.
struct lif_op_result_s {
    int32_t status = 0;       // the reply's status word: 0 or 11
    uint16_t lif_id = 0;      // LIF_ID_END when the message addressed every LIF
    uint16_t reserved = 0;
};

// One card's worker of update lif --rdma-mtu.
struct update_lif_ctxt_s : card_thread_ctxt_s {
    std::vector<std::string> lif_uuids;  // LIF UUIDs of this card in --lif's order; empty: every LIF at once
    uint32_t rdma_mtu = 0;
    std::vector<lif_op_result_s> results;  // in the order sent
};

// Sends the card one LIF_RDMA_MTU_UPDATE per LIF of the context (one for all
// when it names none) on one channel; the first failure ends the card, the
// LIFs accepted before it stay in the results (commands/rdma/lif_workers.cpp).
void update_lif_cb(update_lif_ctxt_s& ctxt);
