/*
 * Decodes RDMA key-table entries read straight from card memory through the PAL memory read.
 * lif_key_table_entry_decode reads one fixed-size entry at the table base plus index times the
 * entry size, and turns its bit fields into text and numbers in one of two ways, for translation
 * entries and for memory-region entries. The table lister decodes each index and keeps the entries
 * that decode. The translation query decodes one entry and then either lists its page-table tree
 * or walks its levels for one address. rdma_ring_xlate_entry_get reads a ring's base from the same
 * entry layout.
 */
#include "commands/rdma/rdma_key_table.h"

#include "sdk/lib/pal/pal.h"

namespace {

// Field descriptors are built at compile time from their names in the entry layout, and are read
// with rdma_key_get on the raw entry bytes.
constexpr rdma_key_field_s k_state = rdma_key_field("state");
constexpr rdma_key_field_s k_reg_type = rdma_key_field("reg_type");
constexpr rdma_key_field_s k_host_presence = rdma_key_field("host_presence");
constexpr rdma_key_field_s k_pt_type = rdma_key_field("pt_type");
constexpr rdma_key_field_s k_page_size = rdma_key_field("page_size");
constexpr rdma_key_field_s k_override_lif = rdma_key_field("override_lif");
constexpr rdma_key_field_s k_ro_offset = rdma_key_field("ro_offset");
constexpr rdma_key_field_s k_remote_key = rdma_key_field("remote_key");
constexpr rdma_key_field_s k_qid = rdma_key_field("qid");
constexpr rdma_key_field_s k_local_key = rdma_key_field("local_key");
constexpr rdma_key_field_s k_va_base = rdma_key_field("va_base");
constexpr rdma_key_field_s k_va_length = rdma_key_field("va_length");
constexpr rdma_key_field_s k_va_offset = rdma_key_field("va_offset");
constexpr rdma_key_field_s k_base_addr = rdma_key_field("base_addr");
// The flag letters in the order shown.
constexpr struct {
    char letter;
    rdma_key_field_s field;
} k_flags[] = {
    {'L', rdma_key_field("flag_l")}, {'W', rdma_key_field("flag_w")}, {'R', rdma_key_field("flag_r")},
    {'A', rdma_key_field("flag_a")}, {'B', rdma_key_field("flag_b")}, {'Z', rdma_key_field("flag_z")},
    {'P', rdma_key_field("flag_p")}, {'I', rdma_key_field("flag_i")}, {'D', rdma_key_field("flag_d")},
};

const char* state_text(uint64_t v) {
    static const char* const names[] = {"I", "F", "V", "R"};
    return v < 4 ? names[v] : "U";
}
const char* reg_type_text(uint64_t v) {
    static const char* const names[] = {"MR", "MW_1", "MW_2", "MW_2B"};
    return v < 4 ? names[v] : "U";
}
// Here 0 and any value above 3 both give "C"; for example, 2 gives "L2" and 7 gives "C".
const char* pt_type_text(uint64_t v) {
    static const char* const names[] = {"C", "L1", "L2", "L3"};
    return v >= 1 && v <= 3 ? names[v] : "C";
}
// 1 is 2MB and 2 is 1GB; every other value, 0 and 3 included, is 4KB.
const char* page_size_text(uint64_t v) { return v == 1 ? "2MB" : v == 2 ? "1GB" : "4KB"; }

// The inverse of pt_type_text's level names. "C", or any other text, gives 0 levels, which the
// translation query treats as having no page table.
uint8_t pt_levels(const std::string& pt_type) {
    return pt_type == "L3" ? 3 : pt_type == "L2" ? 2 : pt_type == "L1" ? 1 : 0;
}

// The offset is computed in 64 bits; for example, index 3 reads at base plus 3 times
// RDMA_KEY_ENTRY_SIZE.
void entry_read(uint64_t base, uint64_t index, uint8_t* e) {
    sdk::lib::pal_mem_read(base + index * RDMA_KEY_ENTRY_SIZE, e, RDMA_KEY_ENTRY_SIZE, 0);
}

// The valid entries of the table at addr as (level, value) pairs, each
// followed by the valid entries of the table it points to, down to level 0.
void pte_tree(uint64_t addr, uint8_t level, std::vector<std::pair<uint8_t, uint64_t>>& out) {
    // Depth first: each valid entry is recorded before its subtree, and its value is used directly
    // as the next table's address. Entries at level 0 are leaves and are not followed, so the
    // recursion is at most level deep.
    std::vector<uint64_t> valid;
    read_pte(addr, RDMA_PT_ENTRIES, valid);
    for (const uint64_t v : valid) {
        out.emplace_back(level, v);
        if (level > 0) pte_tree(v, static_cast<uint8_t>(level - 1), out);
    }
}

}  // namespace

// Returns -1 when the base for the key type is 0 or the entry's state is rejected. The translation
// queue fields come from entry->index, which the caller must set beforehand, not from the index
// argument.
int32_t lif_key_table_entry_decode(uint64_t index, const lif_key_table_get_req_s& req, uint8_t key_type,
                                   lif_key_table_entry_s* entry) {
    const bool xlate = key_type == RDMA_KEY_XLATE;
    const uint64_t base = xlate ? req.xlate_table_base : req.mr_table_base;
    if (base == 0) return -1;
    uint8_t e[RDMA_KEY_ENTRY_SIZE];
    entry_read(base, index, e);
    const uint64_t state = rdma_key_get(e, k_state);
    // Translation entries must be valid, while memory-region entries may be either free or valid.
    if (xlate ? state != RDMA_KEY_STATE_VALID : state != RDMA_KEY_STATE_FREE && state != RDMA_KEY_STATE_VALID) {
        return -1;
    }
    entry->override_lif = static_cast<uint32_t>(rdma_key_get(e, k_override_lif));
    entry->pt_type = pt_type_text(rdma_key_get(e, k_pt_type));
    entry->state = state_text(state);
    entry->page_size = page_size_text(rdma_key_get(e, k_page_size));
    entry->base_addr = rdma_key_get(e, k_base_addr);
    entry->va_offset = rdma_key_get(e, k_va_offset);
    entry->va_length = rdma_key_get(e, k_va_length);
    entry->va_base = rdma_key_get(e, k_va_base);
    if (xlate) {
        entry->host_presence = static_cast<uint8_t>(rdma_key_get(e, k_host_presence));
        // The entries of the completion queues come first, then the send
        // queues', then the receive queues'; counts summed without a wrap.
        const uint64_t i = entry->index, cq = req.num_cq, sq = cq + req.num_sq, rq = sq + req.num_rq;
        if (i < cq) {
            entry->queue_type = "CQ";
            entry->qid = static_cast<uint32_t>(i);
        } else if (i < sq) {
            entry->queue_type = "SQ";
            entry->qid = static_cast<uint32_t>(i - cq);
        } else if (i < rq) {
            entry->queue_type = "RQ";
            entry->qid = static_cast<uint32_t>(i - sq);
        } else {
            entry->queue_type = "U";
        }
        return 0;
    }
    entry->qid = static_cast<uint32_t>(rdma_key_get(e, k_qid));
    entry->ro_offset = static_cast<uint32_t>(rdma_key_get(e, k_ro_offset));
    entry->flags.clear();
    // One character per k_flags entry, in order: the letter when its bit is set, otherwise '-'.
    // This gives nine characters, for example "LW-------".
    for (const auto& f : k_flags) entry->flags.push_back(rdma_key_get(e, f.field) ? f.letter : '-');
    entry->reg_type = reg_type_text(rdma_key_get(e, k_reg_type));
    entry->local_key = rdma_key_get(e, k_local_key);
    entry->remote_key = rdma_key_get(e, k_remote_key);
    return 0;
}

// A zero base for the requested key type returns with rsp untouched. Entries 0 to table_entries
// minus 1 are tried, and only those that decode are appended, in index order.
void lif_key_table_info_get(lif_key_table_get_req_s req, lif_key_table_get_rsp_s* rsp) {
    if ((req.key_type == RDMA_KEY_XLATE && req.xlate_table_base == 0) ||
        (req.key_type == RDMA_KEY_MR && req.mr_table_base == 0)) {
        return;
    }
    for (uint64_t i = 0; i < req.table_entries; i++) {
        lif_key_table_entry_s entry;
        // This is set before decoding because a translation entry's queue type and qid are derived
        // from it.
        entry.index = static_cast<uint32_t>(i);
        if (lif_key_table_entry_decode(i, req, req.key_type, &entry) == 0) rsp->entries.push_back(std::move(entry));
    }
}

// Only valid entries are appended, in table order, so the positions of the entries are lost. The
// output is appended to and is never cleared.
void read_pte(uint64_t addr, uint32_t count, std::vector<uint64_t>& out) {
    // Entry by entry: a table that runs past the mapped memory still gives
    // the entries that lie inside it (one read of the whole table would come
    // back as all ones).
    for (uint32_t i = 0; i < count; i++) {
        uint64_t v = 0;
        sdk::lib::pal_mem_read(addr + static_cast<uint64_t>(i) * RDMA_PT_ENTRY_SIZE, reinterpret_cast<uint8_t*>(&v),
                               sizeof(v), 0);
        if (rdma_pte_valid(v)) out.push_back(v);
    }
}

// Returns the value of the last valid entry, or 0 once a table address is 0 or an entry is
// invalid. The page-size code is the inverse of page_size_text. For example, with 2 levels the
// first step shifts by the page-size-dependent first shift and the second step shifts by
// RDMA_PT_LEVEL_SHIFT.
uint64_t key_table_xlate_walk(const lif_key_table_entry_s& entry, uint64_t a, uint8_t levels) {
    const uint64_t page_size = entry.page_size == "2MB" ? 1 : entry.page_size == "1GB" ? 2 : 0;
    uint64_t table = entry.base_addr;
    // The shifts add up from level to level, and the shifted address's low
    // bits are a byte offset into the table: the card's walk, which its
    // tables are laid out for.
    for (uint8_t n = levels; n != 0 && table != 0; n--) {
        a >>= n == levels ? rdma_pt_first_shift(page_size) : RDMA_PT_LEVEL_SHIFT;
        uint64_t v = 0;
        sdk::lib::pal_mem_read(table + (a & RDMA_PT_OFFSET_MASK), reinterpret_cast<uint8_t*>(&v), sizeof(v), 0);
        table = rdma_pte_valid(v) ? v : 0;
    }
    return table;
}

uint8_t lif_get_max_page_table_level() { return RDMA_KEY_PT_LEVELS_MAX; }

// With xlate_addr 0 the query lists the entry's tree starting at level levels minus 1 and leaves
// status unchanged. Otherwise it translates one address.
void lif_key_table_xlate_info_get(lif_key_table_xlate_get_req_s req, lif_key_table_xlate_get_rsp_s* rsp) {
    rsp->entry.index = static_cast<uint32_t>(req.key_index);
    if (lif_key_table_entry_decode(req.key_index, req, req.key_type, &rsp->entry) != 0) {
        rsp->status = -1;
        rsp->error = "Failed to find key table entry for index " + std::to_string(req.key_index);
        return;
    }
    const lif_key_table_entry_s& e = rsp->entry;
    const uint8_t levels = pt_levels(e.pt_type);
    if (req.xlate_addr == 0) {
        if (levels > 0) pte_tree(e.base_addr, static_cast<uint8_t>(levels - 1), rsp->ptes);
        return;
    }
    if (levels == 0) {
        rsp->status = -1;
        rsp->error = "Failed to get translated address  - unsupported level (" + e.pt_type + ")";
        return;
    }
    // Memory-region addresses are made relative to the region. For example, va_base 0x1000,
    // va_offset 0x200 and address 0x1800 give 0xA00.
    const uint64_t a = req.key_type == RDMA_KEY_XLATE ? req.xlate_addr : e.va_offset + req.xlate_addr - e.va_base;
    const uint64_t page = key_table_xlate_walk(e, a, levels);
    if (page == 0) {
        // A failure the caller shows only by the status.
        rsp->status = -1;
        rsp->error = "Failed to get translated address - no valid entry found";
    }
    // The page is appended as a level-0 pair even when the walk failed, in which case its value is
    // 0.
    rsp->ptes.emplace_back(0, page);
}

// Reads the entry without a state check. A nonzero page-table type makes the ring paged, with
// base_addr as its base. Otherwise the host-presence field is the ring type and va_offset is the
// base. Returns -1 only when table_base is 0.
int32_t rdma_ring_xlate_entry_get(uint64_t table_base, uint32_t index, uint64_t* ring_base, uint32_t* ring_type) {
    if (table_base == 0) return -1;
    uint8_t e[RDMA_KEY_ENTRY_SIZE];
    entry_read(table_base, index, e);
    if (rdma_key_get(e, k_pt_type) != 0) {
        *ring_type = RDMA_RING_PAGED;
        *ring_base = rdma_key_get(e, k_base_addr);
    } else {
        *ring_type = static_cast<uint32_t>(rdma_key_get(e, k_host_presence));
        *ring_base = rdma_key_get(e, k_va_offset);
    }
    return 0;
}
