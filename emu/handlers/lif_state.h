// The emulated card's LIF table, shared by the LIF and DCQCN handler files.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "cardmsg/jvx_lif_msg.h"
#include "emu/emu.h"

namespace emu_lif {

struct lif_s {
    uint16_t hw_id = 0;
    uint32_t type = LIF_TYPE_HOST;
    std::string name;
    uint8_t mac[6] = {};
    bool is_vf = false;
    uint16_t pf_id = 0;
    uint16_t vf_id = 0;
    uint32_t admin_state = LIF_STATE_UP;
    uint32_t oper_state = LIF_STATE_UP;
    bool rdma = false;
    uint32_t rdma_mtu = 0;
    // The LIF reply carries the firmware's cached PTE figures; the PTE
    // message reads the live ones.
    uint32_t pte_used_cached = 0;
    uint32_t pte_free_cached = 0;
    uint32_t pte_used = 0;
    uint32_t pte_free = 0;
    uint32_t status = 0;  // the status word of its LIF_GET and LIF_GET_ALL replies
    uint64_t counters[LIF_COUNTERS] = {};
    // RDMA LIFs: where their DCQCN profile table and RDMA area lie in card
    // memory (rdma_qstate.cpp places them with the LIF's queue region).
    uint64_t dcqcn_profile_addr = 0;
    uint64_t rdma_area_addr = 0;
    std::map<uint32_t, int32_t> pkt_dma_adjust;  // by RDMA queue id; absent = 0
    // The host's interface of the LIF, named as the LIF, with its addresses
    // and the RoCE devices on it (lif.cpp: the host, addr and roce fields).
    bool host = false;
    std::vector<std::string> host_addrs;
    std::vector<std::string> roce;
};

// The card's LIFs in the order of its LIF chain, seeded after every reset.
struct lif_table_s {
    std::vector<lif_s> lifs;
};

// The LIF with this hardware id, or null.
lif_s* lif_find(emu::card_state& card, uint16_t hw_id);

// Places an RDMA LIF's queue region, DCQCN profile table and RDMA area in
// card memory, writes its queue-state map entry and the two addresses into
// the record (rdma_qstate.cpp).
void rdma_lif_place(emu::card_state& card, lif_s& lif);

// Writes an RDMA LIF's error counters into its RDMA area (lif.cpp): 15
// requester counters at +0x300, 15 responder ones at +0x380.
void rdma_counters_write(emu::card_state& card, const lif_s& lif);

// An RDMA LIF's key tables as LIF_KEY_TABLE_INFO tells them: false when the
// LIF has none placed (rdma_qstate.cpp).
bool rdma_key_tables_info(emu::card_state& card, uint16_t hw_id, lif_key_table_info_rsp_s* r);

}  // namespace emu_lif
