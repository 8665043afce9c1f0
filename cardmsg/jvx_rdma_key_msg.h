// A LIF's RDMA key tables in card memory, shared by the host's decoder and
// the card emulator's encoder: the memory-region table (registrations and
// memory windows) and the translation table (where the rings of the LIF's
// completion, send and receive queues lie, in that order), both of 64-byte
// entries, and the page tables an entry may point to.
//
// An entry's fields by byte offset within the entry as it lies in card
// memory: a field of a few bits takes them from one byte (bit 0 its least
// significant), a wider one whole bytes, most significant first unless
// marked little-endian. Page-table entries are 8 bytes, little-endian.
#pragma once

#include <cstdint>
#include <string_view>

constexpr uint32_t RDMA_KEY_ENTRY_SIZE = 64;

enum rdma_key_type_e : uint8_t {
    RDMA_KEY_MR = 0,     // memory-region table
    RDMA_KEY_XLATE = 1,  // translation table
};

// state
constexpr uint8_t RDMA_KEY_STATE_FREE = 1;   // "F"
constexpr uint8_t RDMA_KEY_STATE_VALID = 2;  // "V"

// pt_type: 0 contiguous, 1 to 3 that many levels of page tables.
constexpr uint8_t RDMA_KEY_PT_LEVELS_MAX = 3;

enum rdma_key_order_e : uint8_t {
    RDMA_KEY_BITS = 0,  // bits shift .. shift + width - 1 of one byte
    RDMA_KEY_BE = 1,    // width / 8 bytes, most significant first
    RDMA_KEY_LE = 2,    // width / 8 bytes, least significant first
};

struct rdma_key_field_s {
    const char* name;
    uint8_t byte;
    uint8_t shift;
    uint8_t width;  // bits
    uint8_t order;  // rdma_key_order_e
};

// Both tables' entries; a table decodes only the fields it has.
inline constexpr rdma_key_field_s k_rdma_key_fields[] = {
    {"state", 0, 0, 4, RDMA_KEY_BITS},
    {"reg_type", 0, 4, 3, RDMA_KEY_BITS},       // memory-region
    {"host_presence", 0, 7, 1, RDMA_KEY_BITS},  // translation
    {"pt_type", 1, 0, 3, RDMA_KEY_BITS},
    {"page_size", 1, 3, 2, RDMA_KEY_BITS},  // 1 2 MB, 2 1 GB, else 4 KB
    {"override_lif", 4, 0, 16, RDMA_KEY_LE},
    {"flag_l", 6, 0, 1, RDMA_KEY_BITS},  // local write
    {"flag_w", 6, 1, 1, RDMA_KEY_BITS},  // remote write
    {"flag_r", 6, 2, 1, RDMA_KEY_BITS},  // remote read
    {"flag_a", 6, 3, 1, RDMA_KEY_BITS},  // remote atomic
    {"flag_b", 6, 4, 1, RDMA_KEY_BITS},  // memory-window bind
    {"flag_z", 6, 5, 1, RDMA_KEY_BITS},  // zero based
    {"flag_p", 7, 0, 1, RDMA_KEY_BITS},  // privileged
    {"flag_d", 7, 1, 1, RDMA_KEY_BITS},  // window
    {"flag_i", 7, 2, 1, RDMA_KEY_BITS},  // invalidated
    {"ro_offset", 7, 3, 5, RDMA_KEY_BITS},
    {"remote_key", 12, 0, 8, RDMA_KEY_BE},
    {"qid", 13, 0, 24, RDMA_KEY_BE},
    {"local_key", 16, 0, 32, RDMA_KEY_BE},
    {"va_base", 32, 0, 64, RDMA_KEY_LE},
    {"va_length", 40, 0, 64, RDMA_KEY_LE},
    {"va_offset", 48, 0, 64, RDMA_KEY_LE},
    {"base_addr", 56, 0, 64, RDMA_KEY_LE},  // the region's start, or the top page table
};

// The field of that name; false when there is none.
constexpr bool rdma_key_field_find(std::string_view name, rdma_key_field_s* out) {
    for (const rdma_key_field_s& f : k_rdma_key_fields) {
        if (name == f.name) {
            *out = f;
            return true;
        }
    }
    return false;
}

// A field by name while compiling: a name of no field does not compile.
consteval rdma_key_field_s rdma_key_field(std::string_view name) {
    rdma_key_field_s f{};
    if (!rdma_key_field_find(name, &f)) throw "no such key-table field";
    return f;
}

inline uint64_t rdma_key_get(const uint8_t* entry, const rdma_key_field_s& f) {
    if (f.order == RDMA_KEY_BITS) return (entry[f.byte] >> f.shift) & ((1u << f.width) - 1);
    uint64_t v = 0;
    for (uint32_t i = 0; i < f.width / 8u; i++) {
        const uint8_t b = entry[f.byte + (f.order == RDMA_KEY_BE ? i : f.width / 8u - 1 - i)];
        v = v << 8 | b;
    }
    return v;
}

inline void rdma_key_set(uint8_t* entry, const rdma_key_field_s& f, uint64_t v) {
    if (f.order == RDMA_KEY_BITS) {
        const auto mask = static_cast<uint8_t>(((1u << f.width) - 1) << f.shift);
        entry[f.byte] = static_cast<uint8_t>((entry[f.byte] & ~mask) | ((v << f.shift) & mask));
        return;
    }
    const uint32_t n = f.width / 8u;
    for (uint32_t i = 0; i < n; i++) {
        entry[f.byte + (f.order == RDMA_KEY_BE ? n - 1 - i : i)] = static_cast<uint8_t>(v >> (8 * i));
    }
}

// Page tables: 512 entries of 8 bytes. An entry is valid when it is not 0
// and its low 12 bits are 0x666 or its low 3 bits 5; a valid entry's whole
// value, low bits included, is the address of the next table (or, at the
// last level, the page).
constexpr uint32_t RDMA_PT_ENTRIES = 512;
constexpr uint32_t RDMA_PT_ENTRY_SIZE = 8;
constexpr bool rdma_pte_valid(uint64_t v) { return v != 0 && ((v & 0xfff) == 0x666 || (v & 7) == 5); }

// A walk takes the table's entry at table + (shifted address & 0xfff): the
// low 12 bits of the address as shifted so far are a byte offset.
constexpr uint64_t RDMA_PT_OFFSET_MASK = 0xfff;
constexpr uint32_t RDMA_PT_LEVEL_SHIFT = 12;
// First level's shift by page size code: 4 KB, 2 MB, 1 GB.
constexpr uint32_t rdma_pt_first_shift(uint64_t page_size) { return page_size == 1 ? 21 : page_size == 2 ? 30 : 12; }
