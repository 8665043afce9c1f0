// Per-card workers of the LIF commands that change or read one setting of the
// card's LIFs: PCIe relaxed ordering, the LIF counters' reset, the
// packet-DMA address adjustment of an RDMA queue; and the reader of which
// DMA engine each LIF's queues are pinned to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/runtime/card.h"
#include "commands/rdma/update_lif.h"

// update lif pcie: both directions go in every update, a direction not
// enabled as 0.
struct lif_pcie_ro_upd_ctxt_s : card_thread_ctxt_s {
    std::vector<std::string> lif_uuids;  // empty: every LIF at once
    uint8_t relaxed_ordering = 0;        // 1: both directions
    uint8_t read_relaxed_ordering = 0;
    uint8_t write_relaxed_ordering = 0;
    std::vector<lif_op_result_s> results;  // in the order sent
};

struct lif_stats_clear_ctxt_s : card_thread_ctxt_s {
    std::vector<std::string> lif_uuids;  // empty: every LIF at once
    std::vector<lif_op_result_s> results;
};

// One LIF's relaxed-ordering state as the card gave it.
struct lif_pcie_ro_s {
    uint32_t status = 0;  // 0 or 11
    uint16_t lif_id = 0;
    uint8_t read_relaxed_ordering = 0;
    uint8_t write_relaxed_ordering = 0;
};

struct lif_pcie_ro_get_ctxt_s : card_thread_ctxt_s {
    uint8_t card_id[6] = {};             // the card's identity bytes, for the LIFs' UUIDs
    std::vector<std::string> lif_uuids;  // empty: the card's LIFs, walked
    std::vector<lif_pcie_ro_s> results;
};

struct lif_pkt_dma_ctxt_s : card_thread_ctxt_s {
    std::string lif_uuid;
    uint32_t qid = 0;         // RDMA queue id
    int32_t adjust = 0;       // bytes; what the update sets
    int32_t adjust_out = 0;   // bytes; what the get read
};

// Each sends one request per LIF of the context (one for all when it names
// none) on one channel; the first failure ends the card, the LIFs accepted
// before it stay in the results.
void lif_pcie_relaxed_ordering_upd_cb(lif_pcie_ro_upd_ctxt_s& ctxt);
void clear_lif_stats_cb(lif_stats_clear_ctxt_s& ctxt);
// The card's identity bytes, then the named LIFs in order or the card's
// whole LIF walk.
void lif_pcie_relaxed_ordering_get_cb(lif_pcie_ro_get_ctxt_s& ctxt);
void lif_pkt_dma_addr_adjustment_get_cb(lif_pkt_dma_ctxt_s& ctxt);
void lif_pkt_dma_addr_adjustment_upd_cb(lif_pkt_dma_ctxt_s& ctxt);

// --- queue-to-UD pinning ---

// Queue type codes and engine codes of the pinning entries.
constexpr uint32_t LIF_PIN_QTYPES = 8;
constexpr uint8_t LIF_PIN_UD0 = 1;
constexpr uint8_t LIF_PIN_UD1 = 2;

// Card registers of the pinning: per LIF a pointer to its first entry, and
// the entries, each the engine of 2048 units of a queue type's range.
constexpr uint64_t LIF_PIN_PTR_LO = 0x22200000ull + 0x4400;  // LIFs below 64
constexpr uint64_t LIF_PIN_PTR_HI = 0x22400000ull + 0x4400;
constexpr uint64_t LIF_PIN_ENTRY_BASE = 0x22318000ull;
constexpr uint32_t LIF_PIN_ENTRY_BYTES = 16;
// The pointer's index is 12 bits wide: no entry lies past this one.
constexpr uint32_t LIF_PIN_ENTRY_LAST = 4095;

struct queue_ud_pin_s {
    uint32_t first_qid = 0;
    uint32_t last_qid = 0;  // inclusive
    uint8_t qtype = 0;
    uint8_t ud = 0;  // LIF_PIN_UD0, LIF_PIN_UD1, else SxDMA
};

struct lif_queue_ud_map_s {
    std::string lif_uuid;
    std::vector<queue_ud_pin_s> entries;
};

struct lif_queue_to_ud_mapping_get_req_s {
    std::vector<std::string> lif_uuids;  // empty: every LIF of the card
};

struct lif_queue_to_ud_mapping_get_rsp_s {
    int32_t status = 0;
    std::string error;  // card prefix included
    std::vector<lif_queue_ud_map_s> lifs;  // in the card's LIF order, up to a failure
};

// status and error: the response's, where the runner reads a card's.
struct lif_queue_to_ud_ctxt_s : card_thread_ctxt_s {
    std::vector<std::string> lif_uuids;
    lif_queue_to_ud_mapping_get_rsp_s rsp;
};

// Reads the card's registers through the calling thread's mapping, which it
// sets up itself.
void lif_queue_to_ud_mapping_get(card_s card, lif_queue_to_ud_mapping_get_req_s req,
                                 lif_queue_to_ud_mapping_get_rsp_s* rsp);
void lif_queue_to_ud_mapping_get_cb(lif_queue_to_ud_ctxt_s& ctxt);
