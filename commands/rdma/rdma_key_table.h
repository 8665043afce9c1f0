// A LIF's RDMA key tables read straight from card memory (card_sdk_init
// first): the entries of the memory-region and translation tables decoded,
// a table listed, the page-table tree behind an entry dumped, and an address
// translated through it. The table bases and counts come from the card's
// key-table information for the LIF.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cardmsg/jvx_rdma_key_msg.h"

// Where a ring lies: in card memory, or in host memory, contiguous or reached
// through page tables (both copied by the card before they are read).
enum rdma_ring_type_e : uint32_t {
    RDMA_RING_CARD = 0,
    RDMA_RING_HOST = 1,
    RDMA_RING_PAGED = 2,
};

// One decoded entry; what a table does not decode stays as cleared.
struct lif_key_table_entry_s {
    uint32_t index = 0;      // set by the caller
    uint32_t qid = 0;        // translation: the queue id within its type; memory-region: the QID field
    std::string queue_type;  // translation: "CQ", "SQ", "RQ" or "U"
    uint32_t override_lif = 0;
    uint32_t ro_offset = 0;
    std::string pt_type;  // "C", "L1", "L2", "L3"
    uint8_t host_presence = 0;
    std::string page_size;  // "4KB", "2MB", "1GB"
    uint64_t base_addr = 0;
    uint64_t va_offset = 0;
    uint64_t va_length = 0;
    uint64_t va_base = 0;
    std::string flags;  // memory-region: L W R A B Z P I D, "-" for a clear bit
    std::string reg_type;
    uint64_t local_key = 0;
    uint64_t remote_key = 0;
    std::string state;
};

// A LIF's key-table information, and which table to read.
struct lif_key_table_get_req_s {
    uint16_t lif_id = 0;
    std::string lif_uuid;
    uint64_t mr_table_base = 0;      // 0: none
    uint64_t xlate_table_base = 0;   // 0: none
    uint64_t value3 = 0;             // carried from the card's information, not read
    uint64_t table_entries = 0;      // entries to list, of either table
    uint64_t value5 = 0;             // carried, not read
    uint32_t num_cq = 0;             // the translation table's completion-queue entries come first,
    uint32_t num_sq = 0;             // then the send queues',
    uint32_t num_rq = 0;             // then the receive queues'
    uint8_t key_type = RDMA_KEY_MR;  // rdma_key_type_e
};

struct lif_key_table_get_rsp_s {
    std::string lif;  // the caller's
    std::vector<lif_key_table_entry_s> entries;
};

struct lif_key_table_xlate_get_req_s : lif_key_table_get_req_s {
    uint64_t key_index = 0;
    uint64_t xlate_addr = 0;      // 0: dump the entry's page tables
    std::vector<uint8_t> levels;  // the caller's; not read
};

struct lif_key_table_xlate_get_rsp_s {
    std::string lif;  // the caller's
    lif_key_table_entry_s entry;
    int32_t status = 0;
    std::string error;
    std::vector<std::pair<uint8_t, uint64_t>> ptes;  // (level, value) in the order found
};

// Entry entry->index of the translation table (key type 1) or of the
// memory-region table (any other): 0, or -1 when the table's base is 0 or the
// entry is not in a listed state (translation: "V"; memory-region: "F", "V").
int32_t lif_key_table_entry_decode(uint64_t index, const lif_key_table_get_req_s& req, uint8_t key_type,
                                   lif_key_table_entry_s* entry);

// The listed entries of the request's table among the first table_entries,
// appended to rsp->entries.
void lif_key_table_info_get(lif_key_table_get_req_s req, lif_key_table_get_rsp_s* rsp);

// Entry key_index decoded into rsp->entry, then the valid entries of its page
// tables (xlate_addr 0: levels 2, 1, 0 depth first) or the one page the walk
// of xlate_addr reaches, appended to rsp->ptes. Failures set status -1 and
// the error text (no prefix, no line end).
void lif_key_table_xlate_info_get(lif_key_table_xlate_get_req_s req, lif_key_table_xlate_get_rsp_s* rsp);

// The valid values of the count page-table entries at addr, appended to out.
void read_pte(uint64_t addr, uint32_t count, std::vector<uint64_t>& out);

// The walk of address a through levels tables from the entry's base: the
// last valid entry reached, or 0.
uint64_t key_table_xlate_walk(const lif_key_table_entry_s& entry, uint64_t a, uint8_t levels);

// The deepest page-table level.
uint8_t lif_get_max_page_table_level();

// Entry index of the translation table at table_base, as a ring's place:
// RDMA_RING_PAGED (base the top table) for any page-table type but
// contiguous, else the host-presence bit as ring type (RDMA_RING_CARD or
// RDMA_RING_HOST) with the entry's VA offset as base. -1 (outputs untouched) when table_base is 0.
int32_t rdma_ring_xlate_entry_get(uint64_t table_base, uint32_t index, uint64_t* ring_base, uint32_t* ring_type);
