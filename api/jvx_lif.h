// A card's logical interfaces: their records, counters, and the packet-DMA
// address adjustment of their RDMA queues.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "api/jvx_card_handle.h"
#include "api/jvx_common.h"
#include "api/jvx_status.h"
#include "cardmsg/jvx_lif_msg.h"

// A walk over the card's LIF chain ends after this many LIFs at the latest
// (every id but the end mark once), or earlier, with a failure, when the card
// names a LIF that was already visited.
constexpr uint32_t JVX_LIF_WALK_MAX = 0xffff;

// Follows the card's LIF chain from its first LIF: fetch(want, &id, &next)
// gets one LIF, and says which LIF it got and which one the card names next;
// verb words the failure texts ("ERROR - Failed to <verb>, ...").
template <class Fetch>
jvx_status_e lif_chain_walk(const jvx_card_handle_s& handle, const char* verb, std::string* err, Fetch fetch) {
    // The chain is the card's: a card that names a LIF it already gave, or
    // never names the end, would keep the walk going for ever.
    std::bitset<0x10000> seen;
    uint16_t want = LIF_ID_END;
    for (uint32_t steps = 1;; steps++) {
        uint16_t id = LIF_ID_END, next = LIF_ID_END;
        jvx_status_e status = fetch(want, &id, &next);
        if (status != JVX_STATUS_OK) return status;
        if (next == LIF_ID_END) return JVX_STATUS_OK;
        seen[want] = seen[id] = true;
        if (seen[next]) {
            *err = jvx_card_error_msg(&handle, std::string("ERROR - Failed to ") + verb + ", LIF " +
                                                   std::to_string(next) + " comes twice in the card's LIF chain");
            return JVX_STATUS_GENERIC_ERR;
        }
        if (steps == JVX_LIF_WALK_MAX) {
            *err = jvx_card_error_msg(&handle, std::string("ERROR - Failed to ") + verb +
                                                   ", the card's LIF chain goes on past " +
                                                   std::to_string(JVX_LIF_WALK_MAX) + " LIFs");
            return JVX_STATUS_GENERIC_ERR;
        }
        want = next;
    }
}

// One LIF of a card.
struct jvx_lif_info_s {
    uint32_t status = 0;   // the card's reply status: 0, or 11, which also counts as success
    std::string lif_uuid;  // as requested; from the reply's UUID bytes when walking
    uint32_t lif_id = 0;   // the id of the LIF messages
    jvx_lif_desc_s desc{};
    uint32_t rdma_mtu = 0;  // 0 when the card did not say
    bool rdma_enabled = false;
};

struct jvx_lif_get_req_s {
    jvx_card_handle_s handle;
    std::vector<std::string> lif_uuids;  // empty: every LIF of the card
};
struct jvx_lif_get_rsp_s {
    std::string error;
    std::vector<jvx_lif_info_s> lifs;  // in the order fetched; kept up to a failure
};

// One LIF's counters.
struct jvx_lif_stats_s {
    uint32_t status = 0;  // the card's reply status: 0 or 11
    std::string lif_uuid;
    uint32_t lif_id = 0;
    uint64_t counters[LIF_COUNTERS] = {};
};

struct jvx_lif_stats_get_req_s {
    jvx_card_handle_s handle;
    std::vector<std::string> lif_uuids;  // empty: every LIF of the card
};
struct jvx_lif_stats_get_rsp_s {
    std::string error;
    std::vector<jvx_lif_stats_s> lif_stats;
};

struct jvx_lif_pkt_dma_addr_adjustment_get_req_s {
    jvx_card_handle_s handle;
    std::string lif_uuid;
    uint32_t qid = 0;  // RDMA queue id
};
struct jvx_lif_pkt_dma_addr_adjustment_get_rsp_s {
    int32_t number_of_bytes_to_adjust = 0;
    std::string error;
};

struct jvx_lif_pkt_dma_addr_adjustment_upd_req_s {
    jvx_card_handle_s handle;
    std::string lif_uuid;
    uint32_t qid = 0;
    int32_t number_of_bytes_to_adjust = 0;
};
struct jvx_lif_pkt_dma_addr_adjustment_upd_rsp_s {
    std::string error;
};

// With UUIDs, exactly those LIFs, in order; without, the card's whole chain.
// The RDMA MTU and, for RDMA LIFs, fresh PTE usage are added to each record;
// their failures leave the record's values as they were.
jvx_status_e jvx_lif_get(jvx_lif_get_req_s* req, jvx_lif_get_rsp_s* rsp);
jvx_status_e jvx_lif_stats_get(jvx_lif_stats_get_req_s* req, jvx_lif_stats_get_rsp_s* rsp);
jvx_status_e jvx_lif_pkt_dma_addr_adjustment_get(jvx_lif_pkt_dma_addr_adjustment_get_req_s* req,
                                                 jvx_lif_pkt_dma_addr_adjustment_get_rsp_s* rsp);
jvx_status_e jvx_lif_pkt_dma_addr_adjustment_update(jvx_lif_pkt_dma_addr_adjustment_upd_req_s* req,
                                                    jvx_lif_pkt_dma_addr_adjustment_upd_rsp_s* rsp);
