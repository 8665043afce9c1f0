// Card-memory layouts of a LIF's RDMA queues, shared by the host's decoders
// and dumps and the card emulator's encoder: the queue-state map entry in
// the chip's registers, and the queue records as field tables.
//
// A queue record is read from card memory whole and reversed end to end
// before any field is taken. Its 64-byte blocks keep their names (sqcb0 ...);
// in a block, bit 0 is the most significant bit of the block's first byte in
// card memory, and a field is its bits read most significant first. After the
// reversal the record is one little-endian number, and a field at block bit
// `bit` of width `width` in block k of an N-byte record holds its bits
// 8N - 512k - bit - width up to 8N - 512k - bit - 1: every field, of every
// block and record, is read by rdma_bits_get from there, never from whole
// bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

// --- the queue-state map ---

// One entry of eight 32-bit registers per LIF id, 0 to 2047; the entry is one
// 256-bit little-endian value (bit b is bit b mod 32 of word b / 32).
constexpr uint64_t RDMA_QSTATE_MAP_BASE = 0x21821000;
// Eight 4-byte registers make the 32 bytes of one LIF's entry. Read as RDMA_QSTATE_MAP_WORDS
// words, bit b of the 256-bit value is bit b % 32 of word b / 32, so bit 91, the first UD span
// bit, is bit 27 of word 2.
constexpr uint32_t RDMA_QSTATE_MAP_ENTRY_SIZE = 32;
constexpr uint32_t RDMA_QSTATE_MAP_WORDS = 8;
// This is the largest LIF id with an entry, inclusive. Ids 0 to 2047 give 2048 entries of 32
// bytes, 65536 bytes of registers in all; an id of 2048 or more has no entry.
constexpr uint32_t RDMA_QSTATE_MAP_LIF_MAX = 2047;

// Entry bits: the valid bit and the region's base page (address / 4096),
// then an 8-bit group per queue type t at 27 + 8t (5-bit length code, 3-bit
// size code), then from bit 91 a 10-bit group per type at 91 + 10t (5-bit UD
// span code, 5-bit UD unit code); bits 171-255 are not used.
constexpr uint32_t RDMA_QSTATE_MAP_VALID_BIT = 0;
// The base page takes bits 1 to 26, just above the valid bit at 0. Shifted left by
// RDMA_QSTATE_PAGE_SHIFT it gives a byte address: page 0x12345 is address 0x12345000, and 26 bits
// of page reach addresses below 1 << 38.
constexpr uint32_t RDMA_QSTATE_MAP_BASE_PAGE_BIT = 1;
constexpr uint32_t RDMA_QSTATE_MAP_BASE_PAGE_WIDTH = 26;
// Pages are 4096 bytes: address = base page << 12 and base page = address >> 12, so the region
// always starts on a 4096-byte boundary.
constexpr uint32_t RDMA_QSTATE_PAGE_SHIFT = 12;
// The length code and both UD codes take 5 bits, so each ranges from 0 to 31; the size code beside
// the length code takes 3 bits, 0 to 7.
constexpr uint32_t RDMA_QSTATE_MAP_CODE_WIDTH = 5;  // length, UD span and UD unit codes
constexpr uint32_t RDMA_QSTATE_MAP_SIZE_CODE_WIDTH = 3;
// The length code of type t is at 27 + 8t and its size code 5 bits higher, at 32 + 8t. Type 3 has
// length bits 51-55 and size bits 56-58; type 7, the last, ends at bit 90, just below the first UD
// group.
constexpr uint32_t rdma_qstate_map_length_bit(uint32_t type) { return 27 + 8 * type; }
constexpr uint32_t rdma_qstate_map_size_bit(uint32_t type) { return 32 + 8 * type; }
// The UD span code of type t is at 91 + 10t and the UD unit code 5 bits higher, at 96 + 10t. Type
// 7 takes bits 161-170, which leaves 171 to 255 unused.
constexpr uint32_t rdma_qstate_map_ud_span_bit(uint32_t type) { return 91 + 10 * type; }
constexpr uint32_t rdma_qstate_map_ud_unit_bit(uint32_t type) { return 96 + 10 * type; }

// Queue types of a LIF: the index of every per-type array. A size code of 0
// marks a type absent; 32 << size code bytes per record, 1 << length code
// records.
constexpr uint32_t RDMA_QTYPES = 8;
// The values are the per-type array indices that the map groups use; indices 0, 1, 6 and 7 have no
// name here. RDMA_QTYPE_ALL equals RDMA_QTYPES, one past the last index, so it must be handled
// before any per-type array is indexed. Worked: size code 4 gives 32 << 4 = 512 bytes, one
// receive-queue record, and length code 10 gives 1 << 10 = 1024 records.
enum rdma_qtype_e : uint8_t {
    // Type 2: map bits 43 to 50 (length and size codes) and UD bits 111 to 120.
    RDMA_QTYPE_ADMIN = 2,
    // Type 3: map bits 51 to 58 and UD bits 121 to 130.
    RDMA_QTYPE_SEND = 3,
    // Type 4: map bits 59 to 66 and UD bits 131 to 140.
    RDMA_QTYPE_RECV = 4,
    // Type 5: map bits 67 to 74 and UD bits 141 to 150.
    RDMA_QTYPE_COMPLETION = 5,
    RDMA_QTYPE_ALL = 8,  // callers' "every type"
};

// --- records ---

constexpr uint32_t RDMA_SQ_RECORD_SIZE = 960;
// Eight 64-byte blocks, rqcb0 to rqcb7, exactly 32 << 4 bytes. For the 960-byte send record, 32 <<
// 5 = 1024 is the smallest slot at least that large.
constexpr uint32_t RDMA_RQ_RECORD_SIZE = 512;
// Two blocks, aqcb0 and aqcb1.
constexpr uint32_t RDMA_AQ_RECORD_SIZE = 128;
// One block, unnamed in its field table.
constexpr uint32_t RDMA_CQ_RECORD_SIZE = 64;
constexpr uint32_t RDMA_BLOCK_SIZE = 64;
// This is the 512-bit count that rdma_field_get subtracts a field's position and width from to
// find its least significant bit.
constexpr uint32_t RDMA_BLOCK_BITS = 512;

// Bits [lsb, lsb + width) of buf, read as one little-endian number; width 1
// to 64.
inline uint64_t rdma_bits_get(const uint8_t* buf, uint32_t lsb, uint32_t width) {
    // p is the byte that holds bit lsb, and shift is where the field starts inside it. Worked: lsb
    // 13, width 16 gives p = buf + 1, shift 5 and nbytes (5 + 16 + 7) / 8 = 3, so bytes 1 to 3 are
    // read and shifted right by 5. Exactly nbytes bytes from p are read, so buf must hold them.
    const uint8_t* p = buf + lsb / 8;
    const uint32_t shift = lsb % 8;
    // A 64-bit field that does not start on a byte boundary spans 9 bytes: shift 3 with width 64
    // gives (3 + 64 + 7) / 8 = 9. With shift 0 the count is 8, so a ninth byte is needed only when
    // shift is not 0.
    const uint32_t nbytes = (shift + width + 7) / 8;  // 9 at most
    uint64_t v = 0;
    // Up to the first 8 bytes fill the 64-bit accumulator, least significant first. The loop stops
    // at 8 so that no byte is shifted by 64.
    for (uint32_t i = 0; i < nbytes && i < 8; i++) v |= static_cast<uint64_t>(p[i]) << (8 * i);
    v >>= shift;
    // The ninth byte supplies the top shift bits that the right shift emptied: with shift 3, its
    // low bits land at 61 to 63. shift is at least 1 on this path, so 64 - shift stays below 64, a
    // defined shift.
    if (nbytes > 8) v |= static_cast<uint64_t>(p[8]) << (64 - shift);
    // Width 64 keeps every bit, because 1 << 64 is undefined for a 64-bit value. Smaller widths
    // mask off the bits above the field, such as the rest of byte 3 in the lsb-13 example.
    return width >= 64 ? v : v & ((static_cast<uint64_t>(1) << width) - 1);
}

// The low width bits of value into bits [lsb, lsb + width) of buf.
inline void rdma_bits_set(uint8_t* buf, uint32_t lsb, uint32_t width, uint64_t value) {
    // Writing one bit at a time handles any lsb and any width up to 64 without alignment cases.
    // Bits of buf outside the range, and bits of value at or above width, are left alone; width 0
    // changes nothing. Reading back the same lsb and width with rdma_bits_get returns value masked
    // to width.
    for (uint32_t i = 0; i < width; i++) {
        const uint32_t b = lsb + i;
        // Bit b is bit b % 8 of byte b / 8, the same little-endian numbering that rdma_bits_get
        // reads.
        const auto mask = static_cast<uint8_t>(1u << (b % 8));
        if ((value >> i) & 1) {
            buf[b / 8] |= mask;
        } else {
            // Zero bits are cleared as well as one bits set, so whatever the buffer held before,
            // the field ends up exactly equal to the new value.
            buf[b / 8] &= static_cast<uint8_t>(~mask);
        }
    }
}

// The end-to-end reversal every record read ends with.
inline void rdma_reverse(uint8_t* buf, size_t size) { std::reverse(buf, buf + size); }

// One field of a block: its dotted path below the block (groups first,
// "q.cos_sel", "svc.rc.np_cnp_sent"), first block bit and width.
struct rdma_qstate_field_s {
    // This is the path as a record lookup compares it, without the block name. Group prefixes such
    // as "q." or "svc.rc." are part of the text, not nested tables.
    const char* path;
    // The bit is counted from the most significant bit of the block's first byte in card memory, 0
    // to 511.
    uint16_t bit;
    // The field's size in bits, 1 to 64, the range that rdma_bits_get accepts.
    uint16_t width;
};

// A block's fields in bit order; a group's fields stand together.
struct rdma_qstate_block_s {
    // rdma_field_find requires a full name to start with this name and a dot; when it is empty,
    // the path alone is the name.
    const char* name;  // "sqcb0"; empty for a record of one unnamed block
    // Blocks with the same layout can share one table, as sqcb6 to sqcb14 and rqcb6 share the pad
    // table.
    const rdma_qstate_field_s* fields;
    uint32_t count;
};

// The blocks are listed in record order: entry k is the k-th 64-byte block counted from the
// record's first byte in card memory.
struct rdma_qstate_record_s {
    // This is the byte count read and reversed as a whole; bit 0 of block 0 falls at reversed bit
    // 8 * size - 1. It need not be a multiple of 64, as the 58-byte DCQCN control block shows.
    uint32_t size;  // bytes
    const rdma_qstate_block_s* blocks;
    uint32_t count;
};

// Block k of a reversed record of size bytes (64-byte blocks only).
inline const uint8_t* rdma_block(const uint8_t* rev, uint32_t size, uint32_t k) {
    // The reversal puts a record's first block last: for the 960-byte send record, block 0 starts
    // at rev + 896 and block 14 at rev + 0. size must be a whole number of blocks and k below size
    // / 64, or the pointer lands outside the buffer; the 58-byte control block is read through
    // field refs instead.
    return rev + size - RDMA_BLOCK_SIZE * (k + 1);
}
// This writable twin fills a block of a reversed record in place. std::reverse undoes itself, so
// reversing the filled buffer again gives card-memory order.
inline uint8_t* rdma_block(uint8_t* rev, uint32_t size, uint32_t k) { return rev + size - RDMA_BLOCK_SIZE * (k + 1); }

// A field of a reversed 64-byte block.
inline uint64_t rdma_field_get(const uint8_t* block, const rdma_qstate_field_s& f) {
    // In one reversed block, block bit b of width w is little-endian bits 512 - b - w to 511 - b.
    // Worked: sqcb0 "pc" (bit 0, width 8) has lsb 504, the block's last byte after reversal, and
    // "q.pid" (48, 16) has lsb 448. It holds only for full 512-bit blocks.
    return rdma_bits_get(block, RDMA_BLOCK_BITS - f.bit - f.width, f.width);
}

// A field of a whole reversed record, where rdma_bits_get finds it.
struct rdma_field_ref_s {
    // The reversed-record bit that holds the field's least significant bit, as rdma_field_find
    // computes it.
    uint32_t lsb;
    // The field's width, copied from its table entry.
    uint32_t width;
};

// rev must be the whole reversed record that the ref was resolved against, not a single block. A
// ref for one record type read from another record gives the bits of a different field.
inline uint64_t rdma_get(const uint8_t* rev, rdma_field_ref_s f) { return rdma_bits_get(rev, f.lsb, f.width); }

// The field of a record by its full dotted name ("sqcb2.dst_qp"; the field's
// path alone in a record of one unnamed block); false when there is none.
constexpr bool rdma_field_find(const rdma_qstate_record_s& rec, std::string_view name, rdma_field_ref_s* out) {
    // Blocks are tried in table order and the first matching block and path win. The same path in
    // two blocks ("pc" in sqcb0 and sqcb1) is told apart only by its block name.
    for (uint32_t k = 0; k < rec.count; k++) {
        const rdma_qstate_block_s& b = rec.blocks[k];
        // rest starts again as the full name for each block, so a prefix that fails in one block
        // does not affect the next.
        std::string_view rest = name;
        const std::string_view block(b.name);
        // With an empty block name the whole name is compared as a path, as the completion-queue
        // and DCQCN records need.
        if (!block.empty()) {
            // The name must be longer than the block name, start with it and have a dot right
            // after it. "sqcb10.pad_0" passes "sqcb1" on the prefix but fails the dot test at its
            // "0", so it goes on to block 10; "sqcb1" alone is too short to match any field.
            if (rest.size() <= block.size() || rest.substr(0, block.size()) != block || rest[block.size()] != '.') {
                continue;
            }
            // Dropping the block name and the dot leaves the path, "dst_qp" from "sqcb2.dst_qp".
            rest.remove_prefix(block.size() + 1);
        }
        // The comparison is exact and takes the whole path, so a group prefix alone, such as "q"
        // or "svc.rc", matches nothing.
        for (uint32_t i = 0; i < b.count; i++) {
            if (rest == std::string_view(b.fields[i].path)) {
                // Bit 0 of block k is bit 8 * size - 512k - 1 of the reversed record.
                const uint32_t top = 8 * rec.size - RDMA_BLOCK_BITS * k;
                *out = {top - b.fields[i].bit - b.fields[i].width, b.fields[i].width};
                // Worked: "sqcb2.dst_qp" in the 960-byte record has k 2, top 7680 - 1024 = 6656
                // and lsb 6656 - 0 - 24 = 6632. "ring0.pi" in the 64-byte completion record has
                // top 512 and lsb 432.
                return true;
            }
        }
    }
    // When nothing matches, *out is left as it was.
    return false;
}

// The same, resolved while compiling: a name of no field does not compile.
consteval rdma_field_ref_s rdma_field(const rdma_qstate_record_s& rec, std::string_view name) {
    rdma_field_ref_s ref{};
    // A throw reached during constant evaluation is not a constant expression, so a misspelt name
    // stops the build instead of yielding a ref. rec and name must themselves be constants, such
    // as k_rdma_sq_record and a string literal.
    if (!rdma_field_find(rec, name, &ref)) throw "no such field";
    return ref;
}

// Ring pair i of a queue header, at the same place in every record whatever
// the tables name: pi in record bits 64 + 32i to 79 + 32i (counted across
// blocks from the record's first bit), ci in the 16 bits after it. Pairs past
// the named rings run on into the words that follow (pair 14 lies in block
// 1); a record of size bytes holds pairs while 96 + 32i <= 8 x size. Values
// as the field tables read them (the big-endian reading of the two bytes).
struct rdma_ring_pair_s {
    uint16_t pi;
    uint16_t ci;
};
// The pair count follows from 96 + 32i <= 8 x size: the largest i is (8 x size - 96) / 32, and the
// count is one more. 64 bytes give (512 - 64) / 32 = 14, pairs 0 to 13; the 960-byte send record
// gives 238.
constexpr uint32_t rdma_ring_pairs(uint32_t size) { return (8 * size - 64) / 32; }
// i must be below rdma_ring_pairs(size), and rev must be the whole reversed record.
inline rdma_ring_pair_s rdma_ring_pair(const uint8_t* rev, uint32_t size, uint32_t i) {
    // Record bit 64 + 32i, pair i's first bit, sits at reversed bit 8 x size - 65 - 32i, so top is
    // one past it; pi is the 16 bits below top and ci the 16 below those. For size 64 and i 0: top
    // 448, pi at lsb 432 and ci at 416, the same refs rdma_field_find gives for "ring0.pi" and
    // "ring0.ci".
    const uint32_t top = 8 * size - 64 - 32 * i;
    return {static_cast<uint16_t>(rdma_bits_get(rev, top - 16, 16)),
            static_cast<uint16_t>(rdma_bits_get(rev, top - 32, 16))};
}

// Blocks sqcb6 to sqcb14 and rqcb6: eight 64-bit words, pad_0 first.
inline constexpr rdma_qstate_field_s k_rdma_pad_fields[] = {
    {"pad_0", 0, 64},   {"pad_1", 64, 64},  {"pad_2", 128, 64}, {"pad_3", 192, 64},
    {"pad_4", 256, 64}, {"pad_5", 320, 64}, {"pad_6", 384, 64}, {"pad_7", 448, 64},
};

// Send-queue record: 960 bytes, blocks sqcb0 to sqcb14.
inline constexpr rdma_qstate_field_s k_sqcb0_fields[] = {
    {"pc", 0, 8},
    {"q.rsvd", 8, 8},
    {"q.cosB", 16, 4},
    {"q.cosA", 20, 4},
    {"q.cos_sel", 24, 8},
    {"q.eval_last", 32, 8},
    {"q.total", 40, 4},
    {"q.host", 44, 4},
    {"q.pid", 48, 16},
    {"ring0.pi", 64, 16},
    {"ring0.ci", 80, 16},
    {"ring1.pi", 96, 16},
    {"ring1.ci", 112, 16},
    {"ring2.pi", 128, 16},
    {"ring2.ci", 144, 16},
    {"ring3.pi", 160, 16},
    {"ring3.ci", 176, 16},
    {"qkey_or_rsq_base_addr", 192, 32},
    {"pd", 224, 32},
    {"ring_empty_sched_eval_done", 256, 1},
    {"spec_sq_cindex", 257, 15},
    {"spec_msg_psn", 272, 24},
    {"service", 296, 4},
    {"flush_rq", 300, 1},
    {"state", 301, 3},
    {"log_pmtu", 304, 5},
    {"fence", 309, 1},
    {"maybe_retx", 310, 1},
    {"bktrack_active_s6", 311, 1},
    {"bktrack_active_s0", 312, 1},
    {"congestion_mgmt_type", 313, 2},
    {"local_ack_timeout", 315, 5},
    {"wqe_ring_base", 320, 32},
    {"rsvd1", 352, 1},
    {"wqe_entry_size", 353, 2},
    {"wqe_ring_size", 355, 5},
    {"va2pa_key", 360, 24},
    {"log_num_wqes", 384, 5},
    {"tezra", 389, 1},
    {"tezra_data", 390, 1},
    {"reset_spec_s0", 391, 1},
    {"sq_drained", 392, 1},
    {"frpmr_start_s0", 393, 1},
    {"signaled_completion", 394, 1},
    {"spec_color", 395, 1},
    {"tezra_cts_rx_offload", 396, 1},
    {"rsvd_state_flags", 397, 3},
    {"msg_psn", 400, 24},
    {"sqd_cindex", 424, 15},
    {"in_progress", 439, 1},
    {"busy", 440, 1},
    {"li_fence", 441, 1},
    {"priv_oper_enable", 442, 1},
    {"reset_spec_wb", 443, 1},
    {"reset_spec_is_read", 444, 1},
    {"frpmr_start_wb", 445, 1},
    {"frpmr_complete_wb", 446, 1},
    {"sq_c_index_color", 447, 1},
    {"extra_pkts_per_wqe", 448, 12},
    {"log_wqe_size", 460, 5},
    {"tfp_csum_profile", 465, 4},
    {"retx_msg_psn", 469, 24},
    {"crypto_en", 493, 1},
    {"sq_on_host", 494, 1},
    {"sched_auto_clear", 495, 1},
    {"crypto_ext_sa", 496, 1},
    {"tx_pkts_reneged", 497, 4},
    {"payload_dma_bypass", 501, 1},
    {"dcqcn_cfg_id", 502, 4},
    {"rsvd3", 506, 1},
    {"log_rsq_size", 507, 4},
    {"bt_in_prog_first_phv", 511, 1},
};
// This pins the table's entry count, so adding or dropping a field fails the build until the count
// changes with it. The 72 fields tile bits 0 to 511 with no gap or overlap; the first 192 bits,
// the header and ring0 to ring3, lie where rdma_ring_pair reads them.
static_assert(std::size(k_sqcb0_fields) == 72);

// sqcb1 has its own "pc", "state" and "service" at other bits than sqcb0's; only the block name in
// a full name tells them apart.
inline constexpr rdma_qstate_field_s k_sqcb1_fields[] = {
    {"pc", 0, 8},
    {"cq_id", 8, 24},
    {"rrq_spec_cindex", 32, 8},
    {"rrq_pindex", 40, 8},
    {"rrq_cindex", 48, 8},
    {"rsvd1", 56, 8},
    {"rrq_base_addr", 64, 32},
    {"log_rrq_size", 96, 8},
    {"service", 104, 4},
    {"log_pmtu", 108, 5},
    {"reset_spec_s0", 113, 1},
    {"rsvd2", 114, 6},
    {"work_not_done_recirc_cnt", 120, 8},
    {"tx_psn", 128, 24},
    {"ssn", 152, 24},
    {"rsvd3", 176, 16},
    {"log_sqwqe_size", 192, 5},
    {"signaled_send_completion", 197, 1},
    {"reset_spec_wb", 198, 1},
    {"rsvd4", 199, 1},
    {"header_template_addr", 200, 32},
    {"header_template_size", 232, 8},
    {"nxt_to_go_token_id", 240, 8},
    {"token_id", 248, 8},
    {"max_tx_signal_ssn", 256, 16},
    {"rsvd5", 272, 8},
    {"rexmit_psn", 280, 24},
    {"msn", 304, 24},
    {"credits", 328, 5},
    {"congestion_mgmt_type", 333, 2},
    {"rsvd6", 335, 1},
    {"max_tx_psn", 336, 24},
    {"max_ssn", 360, 24},
    {"rsvd8", 384, 24},
    {"cur_read_req_psn", 408, 24},
    {"state", 432, 3},
    {"priv_oper_enable", 435, 1},
    {"sq_drained", 436, 1},
    {"sqd_async_notify_enable", 437, 1},
    {"signaled_completion", 438, 1},
    {"rsvd7", 439, 1},
    {"bktrack_in_progress", 440, 8},
    {"pd", 448, 32},
    {"e_psn", 480, 24},
    {"drop_ooo_read_resps", 504, 8},
};
static_assert(std::size(k_sqcb1_fields) == 45);

// Unlike sqcb0 and sqcb1, sqcb2 starts with dst_qp at bit 0 rather than a pc byte; "sqcb2.dst_qp"
// resolves to record lsb 6632.
inline constexpr rdma_qstate_field_s k_sqcb2_fields[] = {
    {"dst_qp", 0, 24},
    {"header_template_addr", 24, 32},
    {"log_rrq_size", 56, 5},
    {"log_sq_size", 61, 5},
    {"timestamp", 66, 2},
    {"service", 68, 4},
    {"lsn_tx", 72, 24},
    {"tx_psn", 96, 24},
    {"rnr_timeout", 120, 8},
    {"rexmit_psn", 128, 24},
    {"rrq_cindex", 152, 8},
    {"lsn_rx", 160, 24},
    {"lsn_rx_pad", 184, 8},
    {"last_ack_or_req_ts", 192, 48},
    {"rrq_base_addr", 240, 32},
    {"err_retry_max", 272, 4},
    {"rnr_retry_max", 276, 4},
    {"header_template_size", 280, 8},
    {"rsvd1", 288, 1},
    {"loopback", 289, 1},
    {"timer_on", 290, 1},
    {"local_ack_timeout", 291, 5},
    {"ssn", 296, 24},
    {"lsn", 320, 24},
    {"retry_ctr_rexmit_psn", 344, 24},
    {"imm_data", 368, 32},
    {"sq_cindex", 400, 16},
    {"sq_msg_psn", 416, 24},
    {"rrq_pindex", 440, 8},
    {"busy", 448, 1},
    {"need_credits", 449, 1},
    {"spec_awaiting_recover", 450, 1},
    {"dscp_offset", 451, 5},
    {"fence", 456, 1},
    {"li_fence", 457, 1},
    {"fence_done", 458, 1},
    {"rsvd2", 459, 1},
    {"err_retry_ctr", 460, 4},
    {"exp_rsp_psn", 464, 24},
    {"rsvd3", 488, 16},
    {"disable_credits", 504, 1},
    {"bt_done", 505, 1},
    {"is_ipv6", 506, 1},
    {"rnr_timer_fired", 507, 1},
    {"rnr_retry_ctr", 508, 4},
};
static_assert(std::size(k_sqcb2_fields) == 45);

// Every sqcb3 field is in the "cc.dcqcn_cc." group, so a full name reads like
// "sqcb3.cc.dcqcn_cc.target_rate". The 64-bit last_sched_timestamp and last_cnp_timestamp are its
// widest reads.
inline constexpr rdma_qstate_field_s k_sqcb3_fields[] = {
    {"cc.dcqcn_cc.byte_counter_thr", 0, 32},
    {"cc.dcqcn_cc.sq_msg_psn", 32, 24},
    {"cc.dcqcn_cc.num_sched_drop", 56, 8},
    {"cc.dcqcn_cc.rate_enforced", 64, 32},
    {"cc.dcqcn_cc.target_rate", 96, 32},
    {"cc.dcqcn_cc.alpha_value", 128, 16},
    {"cc.dcqcn_cc.cur_byte_counter", 144, 32},
    {"cc.dcqcn_cc.byte_counter_exp_cnt", 176, 16},
    {"cc.dcqcn_cc.timer_exp_cnt", 192, 16},
    {"cc.dcqcn_cc.num_alpha_exp_cnt", 208, 16},
    {"cc.dcqcn_cc.num_cnp_processed", 224, 8},
    {"cc.dcqcn_cc.num_cnp_rcvd", 232, 8},
    {"cc.dcqcn_cc.max_rate_reached", 240, 1},
    {"cc.dcqcn_cc.log_sq_size", 241, 5},
    {"cc.dcqcn_cc.resp_rate_enforce_failure", 246, 1},
    {"cc.dcqcn_cc.cnp_rx_since_last_alpha", 247, 1},
    {"cc.dcqcn_cc.last_sched_timestamp", 248, 64},
    {"cc.dcqcn_cc.delta_ticks_last_sched", 312, 16},
    {"cc.dcqcn_cc.cur_avail_tokens", 328, 48},
    {"cc.dcqcn_cc.token_bucket_size", 376, 48},
    {"cc.dcqcn_cc.sq_cindex", 424, 16},
    {"cc.dcqcn_cc.rsvd1", 440, 4},
    {"cc.dcqcn_cc.rsvd2", 444, 4},
    {"cc.dcqcn_cc.last_cnp_timestamp", 448, 64},
};
static_assert(std::size(k_sqcb3_fields) == 24);

// sqcb4 holds counters and one-bit error flags; its "svc.rc." fields lie in bits 384 to 447.
inline constexpr rdma_qstate_field_s k_sqcb4_fields[] = {
    {"tx_num_bytes", 0, 64},
    {"tx_num_pkts", 64, 32},
    {"tx_num_send_msgs", 96, 16},
    {"tx_num_write_msgs", 112, 16},
    {"tx_num_invalid_wqe_msgs", 128, 16},
    {"tx_num_send_msgs_inv_rkey", 144, 16},
    {"tx_num_send_msgs_imm_data", 160, 16},
    {"tx_num_write_msgs_imm_data", 176, 16},
    {"tx_num_pkts_in_cur_msg", 192, 16},
    {"tx_max_pkts_in_any_msg", 208, 16},
    {"tx_num_npg_req", 224, 32},
    {"tx_num_npg_bindmw_t1_req", 256, 16},
    {"tx_num_npg_bindmw_t2_req", 272, 16},
    {"tx_num_npg_frpmr_req", 288, 16},
    {"tx_num_npg_local_inv_req", 304, 16},
    {"tx_num_inline_req", 320, 16},
    {"tx_num_timeout_local_ack", 336, 16},
    {"tx_num_timeout_rnr", 352, 16},
    {"tx_num_sq_drains", 368, 16},
    {"svc.rc.tx_num_read_req_msgs", 384, 16},
    {"svc.rc.tx_num_atomic_fna_msgs", 400, 16},
    {"svc.rc.tx_num_atomic_cswap_msgs", 416, 16},
    {"svc.rc.np_cnp_sent", 432, 16},
    {"rp_num_byte_threshold_db", 448, 8},
    {"tx_num_invalid_va_msgs", 456, 8},
    {"tx_qp_err_disabled", 464, 1},
    {"qp_err_dis_flush_rq", 465, 1},
    {"qp_err_dis_ud_pmtu", 466, 1},
    {"qp_err_dis_ud_fast_reg", 467, 1},
    {"qp_err_dis_ud_priv", 468, 1},
    {"qp_err_dis_no_dma_cmds", 469, 1},
    {"qp_err_dis_lkey_inv_state", 470, 1},
    {"qp_err_dis_lkey_inv_pd", 471, 1},
    {"qp_err_dis_lkey_rsvd_lkey", 472, 1},
    {"qp_err_dis_lkey_access_violation", 473, 1},
    {"qp_err_dis_bind_mw_len_exceeded", 474, 1},
    {"qp_err_dis_bind_mw_rkey_inv_pd", 475, 1},
    {"qp_err_dis_bind_mw_rkey_inv_zbva", 476, 1},
    {"qp_err_dis_bind_mw_rkey_inv_len", 477, 1},
    {"qp_err_dis_bind_mw_rkey_inv_mw_state", 478, 1},
    {"qp_err_dis_bind_mw_rkey_type_disallowed", 479, 1},
    {"qp_err_dis_bind_mw_lkey_state_valid", 480, 1},
    {"qp_err_dis_bind_mw_lkey_no_bind", 481, 1},
    {"qp_err_dis_bind_mw_lkey_zero_based", 482, 1},
    {"qp_err_dis_bind_mw_lkey_invalid_acc_ctrl", 483, 1},
    {"qp_err_dis_bind_mw_lkey_invalid_va", 484, 1},
    {"qp_err_dis_bktrack_inv_num_sges", 485, 1},
    {"qp_err_dis_bktrack_inv_rexmit_psn", 486, 1},
    {"qp_err_dis_frpmr_fast_reg_not_enabled", 487, 1},
    {"qp_err_dis_frpmr_invalid_pd", 488, 1},
    {"qp_err_dis_frpmr_invalid_state", 489, 1},
    {"qp_err_dis_frpmr_invalid_len", 490, 1},
    {"qp_err_dis_frpmr_ukey_not_enabled", 491, 1},
    {"qp_err_dis_inv_lkey_qp_mismatch", 492, 1},
    {"qp_err_dis_inv_lkey_pd_mismatch", 493, 1},
    {"qp_err_dis_inv_lkey_invalid_state", 494, 1},
    {"qp_err_dis_inv_lkey_inv_not_allowed", 495, 1},
    {"qp_err_dis_table_error", 496, 1},
    {"qp_err_dis_phv_intrinsic_error", 497, 1},
    {"qp_err_dis_table_resp_error", 498, 1},
    {"qp_err_dis_inv_optype", 499, 1},
    {"qp_err_dis_err_retry_exceed", 500, 1},
    {"qp_err_dis_rnr_retry_exceed", 501, 1},
    {"qp_err_dis_inv_wqe_format", 502, 1},
    {"qp_err_dis_inv_sge", 503, 1},
    {"qp_err_dis_va_no_page", 504, 1},
    {"qp_err_dis_rsvd", 505, 3},
    {"lif_stats_index", 508, 4},
};
static_assert(std::size(k_sqcb4_fields) == 68);

// sqcb5's "lif_stats_index" (bit 357, width 4) covers different bits from sqcb4's (508, 4), so the
// two must be named with their blocks.
inline constexpr rdma_qstate_field_s k_sqcb5_fields[] = {
    {"rx_num_bytes", 0, 64},
    {"rx_num_pkts", 64, 32},
    {"rx_num_feedback", 96, 16},
    {"rx_num_ack", 112, 16},
    {"rx_num_atomic_ack", 128, 16},
    {"rx_num_pkts_in_cur_msg", 144, 16},
    {"rx_max_pkts_in_any_msg", 160, 16},
    {"rx_qp_err_disabled", 176, 1},
    {"qp_err_dis_rrqlkey_priv_mismatch", 177, 1},
    {"qp_err_dis_rrqlkey_pd_mismatch", 178, 1},
    {"qp_err_dis_rrqlkey_inv_state", 179, 1},
    {"qp_err_dis_rrqlkey_rsvd_lkey", 180, 1},
    {"qp_err_dis_rrqlkey_acc_no_wr_perm", 181, 1},
    {"qp_err_dis_rrqlkey_acc_len_overrun", 182, 1},
    {"qp_err_dis_rrqsge_insuff_sge_err", 183, 1},
    {"qp_err_dis_rrqsge_insuff_sge_len", 184, 1},
    {"qp_err_dis_rrqsge_insuff_dma_cmds", 185, 1},
    {"qp_err_dis_rrqwqe_remote_inv_req_err_rcvd", 186, 1},
    {"qp_err_dis_rrqwqe_remote_acc_err_rcvd", 187, 1},
    {"qp_err_dis_rrqwqe_remote_oper_err_rcvd", 188, 1},
    {"qp_err_dis_table_error", 189, 1},
    {"qp_err_dis_phv_intrinsic_error", 190, 1},
    {"qp_err_dis_table_resp_error", 191, 1},
    {"qp_err_dis_key_va_err", 192, 1},
    {"qp_err_dis_cq_overrun", 193, 1},
    {"qp_err_dis_rsvd", 194, 14},
    {"svc.rc.rx_num_read_resp_pkts", 208, 32},
    {"svc.rc.rx_num_read_resp_msgs", 240, 16},
    {"svc.rc.np_ecn_marked_packets", 256, 16},
    {"svc.rc.dcqcn_rsvd", 272, 24},
    {"pkt_to_pdma", 296, 24},
    {"recirc_bth_psn", 320, 24},
    {"recirc_bth_opcode", 344, 8},
    {"recirc_reason", 352, 4},
    {"max_recirc_cnt_err", 356, 1},
    {"lif_stats_index", 357, 4},
    {"pad", 361, 7},
    {"num_drop_bt_in_progress", 368, 16},
    {"psn_in_future", 384, 16},
    {"psn_in_past", 400, 16},
    {"all_other_drops_s0", 416, 16},
    {"last_comp_msn", 432, 16},
    {"rx_num_spec_failures", 448, 16},
    {"rx_timer_fb_ignored", 464, 16},
    {"rx_num_seq_err_naks", 480, 16},
    {"rx_num_rnr_naks", 496, 16},
};
static_assert(std::size(k_sqcb5_fields) == 46);

// The order here is record order. sqcb6 to sqcb14 share the pad table: "sqcb9.pad_3" resolves to
// top 7680 - 4608 = 3072 and lsb 3072 - 192 - 64 = 2816.
inline constexpr rdma_qstate_block_s k_rdma_sq_blocks[] = {
    {"sqcb0", k_sqcb0_fields, std::size(k_sqcb0_fields)},
    {"sqcb1", k_sqcb1_fields, std::size(k_sqcb1_fields)},
    {"sqcb2", k_sqcb2_fields, std::size(k_sqcb2_fields)},
    {"sqcb3", k_sqcb3_fields, std::size(k_sqcb3_fields)},
    {"sqcb4", k_sqcb4_fields, std::size(k_sqcb4_fields)},
    {"sqcb5", k_sqcb5_fields, std::size(k_sqcb5_fields)},
    {"sqcb6", k_rdma_pad_fields, std::size(k_rdma_pad_fields)},
    {"sqcb7", k_rdma_pad_fields, std::size(k_rdma_pad_fields)},
    {"sqcb8", k_rdma_pad_fields, std::size(k_rdma_pad_fields)},
    {"sqcb9", k_rdma_pad_fields, std::size(k_rdma_pad_fields)},
    {"sqcb10", k_rdma_pad_fields, std::size(k_rdma_pad_fields)},
    {"sqcb11", k_rdma_pad_fields, std::size(k_rdma_pad_fields)},
    {"sqcb12", k_rdma_pad_fields, std::size(k_rdma_pad_fields)},
    {"sqcb13", k_rdma_pad_fields, std::size(k_rdma_pad_fields)},
    {"sqcb14", k_rdma_pad_fields, std::size(k_rdma_pad_fields)},
};
// This ties the 960-byte size to the 15 blocks; rdma_field and rdma_field_find take it as rec.
inline constexpr rdma_qstate_record_s k_rdma_sq_record = {RDMA_SQ_RECORD_SIZE, k_rdma_sq_blocks,
                                                          std::size(k_rdma_sq_blocks)};
// 15 x 64 = 960, so a block added or dropped without a change of size fails the build.
static_assert(std::size(k_rdma_sq_blocks) * RDMA_BLOCK_SIZE == RDMA_SQ_RECORD_SIZE);

// Receive-queue record: 512 bytes, blocks rqcb0 to rqcb7.
inline constexpr rdma_qstate_field_s k_rqcb0_fields[] = {
    {"pc", 0, 8},
    {"q.rsvd", 8, 8},
    {"q.cosB", 16, 4},
    {"q.cosA", 20, 4},
    {"q.cos_sel", 24, 8},
    {"q.eval_last", 32, 8},
    {"q.total", 40, 4},
    {"q.host", 44, 4},
    {"q.pid", 48, 16},
    {"ring0.pi", 64, 16},
    {"ring0.ci", 80, 16},
    {"ring1.pi", 96, 16},
    {"ring1.ci", 112, 16},
    {"ring2.pi", 128, 16},
    {"ring2.ci", 144, 16},
    {"ring3.pi", 160, 16},
    {"ring3.ci", 176, 16},
    {"ring4.pi", 192, 16},
    {"ring4.ci", 208, 16},
    {"ring5.pi", 224, 16},
    {"ring5.ci", 240, 16},
    {"rsvd", 256, 4},
    {"bt_s3_done", 260, 1},
    {"log_wqe_size", 261, 5},
    {"log_num_wqes", 266, 5},
    {"va2pa_error", 271, 1},
    {"state", 272, 3},
    {"log_rsq_size", 275, 5},
    {"l3_start_offset", 280, 5},
    {"bt_in_progress_s0", 285, 1},
    {"rd_atomic_resp_sent", 286, 8},
    {"rsvd1", 294, 8},
    {"crypto_en", 302, 1},
    {"crypto_ext_sa", 303, 1},
    {"bt_end_index", 304, 16},
    {"qkey_or_rsq_base_addr", 320, 32},
    {"spec_read_rsp_psn_offset", 352, 24},
    {"spec_color", 376, 1},
    {"ring_empty_sched_eval_done", 377, 1},
    {"congestion_mgmt_type", 378, 2},
    {"tfp_csum_profile", 380, 4},
    {"header_template_addr", 384, 32},
    {"dst_qp", 416, 24},
    {"bt_state", 440, 2},
    {"loopback", 442, 1},
    {"sched_auto_clear", 443, 1},
    {"dcqcn_cfg_id", 444, 4},
    {"bt_rsq_cindex", 448, 16},
    {"curr_read_rsp_psn_offset", 464, 24},
    {"header_template_size", 488, 8},
    {"serv_type", 496, 3},
    {"curr_color", 499, 1},
    {"log_pmtu", 500, 5},
    {"rsvd2a", 505, 1},
    {"rsvd2", 506, 6},
};
// Like sqcb0, rqcb0 starts with the same 64-bit header, but it then has six ring pairs instead of
// four, up to bit 255.
static_assert(std::size(k_rqcb0_fields) == 55);

// rqcb1's "s0.rc." group lies in bits 88 to 127.
inline constexpr rdma_qstate_field_s k_rqcb1_fields[] = {
    {"pc", 0, 8},
    {"qkey_or_rsq_base_addr", 8, 32},
    {"va2pa_key", 40, 24},
    {"e_psn", 64, 24},
    {"s0.rc.pad", 88, 8},
    {"s0.rc.spec_cindex", 96, 16},
    {"s0.rc.rsq_pindex", 112, 8},
    {"s0.rc.rd_atomic_req_rcvd", 120, 8},
    {"msn", 128, 24},
    {"ack_nak_ctr", 152, 8},
    {"rsvd0", 160, 16},
    {"state", 176, 3},
    {"log_rsq_size", 179, 5},
    {"rsvd1", 184, 8},
    {"log_wqe_size", 192, 5},
    {"rsvd", 197, 1},
    {"prefetch_en", 198, 1},
    {"bt_in_progress", 199, 1},
    {"log_num_wqes", 200, 5},
    {"srq_enabled", 205, 1},
    {"nak_prune", 206, 1},
    {"priv_oper_enable", 207, 1},
    {"pad1", 208, 4},
    {"dcqcn_cfg_id", 212, 4},
    {"rd_fence_en", 216, 1},
    {"rnr_check_disable", 217, 1},
    {"deferred_err", 218, 9},
    {"rsvd2", 227, 29},
    {"cq_id", 256, 24},
    {"pad2", 280, 5},
    {"payload_dma_bypass", 285, 1},
    {"congestion_mgmt_type", 286, 2},
    {"pd", 288, 32},
    {"ud_wqe_recycling_in_progress", 320, 1},
    {"next_op_type", 321, 2},
    {"next_pkt_type", 323, 1},
    {"srq_rnr_cb_fields_restored", 324, 1},
    {"access_flags", 325, 3},
    {"service", 328, 3},
    {"log_pmtu", 331, 5},
    {"cts_rsq_pindex", 336, 16},
    {"rsvd3", 352, 8},
    {"spec_psn", 360, 24},
    {"proxy_pindex", 384, 16},
    {"pad3", 400, 48},
    {"tezra", 448, 1},
    {"tezra_data", 449, 1},
    {"tezra_cts_rx_offload", 450, 1},
    {"sq_log_num_wqes", 451, 5},
    {"srqcb_base_addr_hi", 456, 28},
    {"srq_rnr_nak_sent", 484, 1},
    {"pad", 485, 27},
};
static_assert(std::size(k_rqcb1_fields) == 52);

// pad0_0 to pad0_2 fill bits 64 to 232; the last is only 41 bits wide.
inline constexpr rdma_qstate_field_s k_rqcb2_fields[] = {
    {"ack_nak_psn", 0, 24},
    {"aeth_msn", 24, 24},
    {"syndrome", 48, 8},
    {"ack_nak_ctr", 56, 8},
    {"pad0_0", 64, 64},
    {"pad0_1", 128, 64},
    {"pad0_2", 192, 41},
    {"spare_for_bt_info", 233, 2},
    {"rnr_timeout", 235, 5},
    {"pd", 240, 32},
    {"proxy_cindex", 272, 16},
    {"bt_r_key", 288, 32},
    {"bt_va", 320, 64},
    {"bt_len", 384, 32},
    {"bt_psn", 416, 24},
    {"pad2", 440, 16},
    {"bt_read_or_atomic", 456, 1},
    {"pad1", 457, 7},
    {"last_ack_nak_ctr", 464, 8},
    {"rd_atomic_req_rcvd", 472, 8},
    {"tx_timestamp", 480, 16},
    {"ack_raced_with_rd_atomic", 496, 1},
    {"rsvd15", 497, 15},
};
static_assert(std::size(k_rqcb2_fields) == 23);

// Every rqcb3 field is in the "rc." group, so names read like "rqcb3.rc.va".
inline constexpr rdma_qstate_field_s k_rqcb3_fields[] = {
    {"rc.wrid", 0, 64},
    {"rc.va", 64, 64},
    {"rc.len", 128, 32},
    {"rc.r_key", 160, 32},
    {"rc.rsvd_0", 192, 64},
    {"rc.rsvd_1", 256, 48},
    {"rc.spec_cindex", 304, 16},
    {"rc.num_pkts_in_curr_msg", 320, 32},
    {"rc.dma_len", 352, 32},
    {"rc.resp_tx_timestamp", 384, 64},
    {"rc.resp_rx_timestamp", 448, 64},
};
static_assert(std::size(k_rqcb3_fields) == 11);

// rqcb4's "lif_stats_index" takes bits 496 to 499.
inline constexpr rdma_qstate_field_s k_rqcb4_fields[] = {
    {"tx_num_bytes", 0, 64},
    {"tx_num_pkts", 64, 32},
    {"tx_num_read_resp_pkts", 96, 32},
    {"tx_num_acks", 128, 32},
    {"tx_num_read_resp_msgs", 160, 16},
    {"tx_num_atomic_resp_msgs", 176, 16},
    {"tx_num_pkts_in_cur_msg", 192, 16},
    {"tx_max_pkts_in_any_msg", 208, 16},
    {"tx_num_prefetch", 224, 16},
    {"tx_num_rnrs", 240, 32},
    {"tx_num_seq_errs", 272, 32},
    {"tx_last_psn", 304, 24},
    {"tx_last_syndrome", 328, 8},
    {"tx_last_msn", 336, 24},
    {"tx_qp_err_disabled", 360, 1},
    {"tx_qp_err_dis_rkey_state_err", 361, 1},
    {"tx_qp_err_dis_rkey_pd_mismatch", 362, 1},
    {"tx_qp_err_dis_rkey_acc_ctrl_err", 363, 1},
    {"tx_qp_err_dis_rkey_va_err", 364, 1},
    {"tx_qp_err_dis_user_key_err", 365, 1},
    {"tx_qp_err_dis_type2a_mw_qp_mismatch", 366, 1},
    {"tx_qp_err_dis_resp_rx", 367, 1},
    {"svc.rc.rp_num_additive_increase", 368, 16},
    {"svc.rc.rp_num_fast_recovery", 384, 16},
    {"svc.rc.rp_num_hyper_increase", 400, 16},
    {"svc.rc.rp_num_byte_threshold_db", 416, 16},
    {"svc.rc.rp_num_alpha_timer_expiry", 432, 16},
    {"svc.rc.rp_num_timer_T_expiry", 448, 16},
    {"svc.rc.rp_num_max_rate_reached", 464, 16},
    {"tx_num_rnrs_prune", 480, 16},
    {"lif_stats_index", 496, 4},
    {"pad", 500, 12},
};
static_assert(std::size(k_rqcb4_fields) == 32);

// rqcb5 has 31 one-bit error flags from bit 400 to 430, then a 28-bit reserved run up to 458.
inline constexpr rdma_qstate_field_s k_rqcb5_fields[] = {
    {"num_bytes", 0, 64},
    {"num_pkts", 64, 32},
    {"num_send_msgs", 96, 16},
    {"num_write_msgs", 112, 16},
    {"num_atomic_fna_msgs", 128, 16},
    {"num_atomic_cswap_msgs", 144, 16},
    {"num_send_msgs_inv_rkey", 160, 16},
    {"num_send_msgs_imm_data", 176, 16},
    {"num_write_msgs_imm_data", 192, 16},
    {"num_ack_requested", 208, 16},
    {"num_ring_dbell", 224, 16},
    {"num_pkts_in_cur_msg", 240, 16},
    {"max_pkts_in_any_msg", 256, 16},
    {"num_recirc_drop_pkts", 272, 16},
    {"num_mem_window_inv", 288, 16},
    {"num_dup_wr_send_pkts", 304, 16},
    {"svc.rc.num_read_req_msgs", 320, 16},
    {"svc.rc.num_dup_rd_atomic_bt_pkts", 336, 16},
    {"svc.rc.num_dup_rd_atomic_drop_pkts", 352, 16},
    {"svc.rc.np_ecn_marked_packets", 368, 16},
    {"svc.rc.rp_cnp_processed", 384, 16},
    {"qp_err_disabled", 400, 1},
    {"qp_err_dis_svc_type_err", 401, 1},
    {"qp_err_dis_pyld_len_err", 402, 1},
    {"qp_err_dis_last_pkt_len_err", 403, 1},
    {"qp_err_dis_pmtu_err", 404, 1},
    {"qp_err_dis_opcode_err", 405, 1},
    {"qp_err_dis_access_err", 406, 1},
    {"qp_err_dis_wr_only_zero_len_err", 407, 1},
    {"qp_err_dis_unaligned_atomic_va_err", 408, 1},
    {"qp_err_dis_dma_len_err", 409, 1},
    {"qp_err_dis_insuff_sge_err", 410, 1},
    {"qp_err_dis_max_sge_err", 411, 1},
    {"qp_err_dis_rsvd_key_err", 412, 1},
    {"qp_err_dis_key_state_err", 413, 1},
    {"qp_err_dis_key_pd_mismatch", 414, 1},
    {"qp_err_dis_key_acc_ctrl_err", 415, 1},
    {"qp_err_dis_user_key_err", 416, 1},
    {"qp_err_dis_key_va_err", 417, 1},
    {"qp_err_dis_inv_rkey_rsvd_key_err", 418, 1},
    {"qp_err_dis_ineligible_mr_err", 419, 1},
    {"qp_err_dis_inv_rkey_state_err", 420, 1},
    {"qp_err_dis_type1_mw_inv_err", 421, 1},
    {"qp_err_dis_type2a_mw_qp_mismatch", 422, 1},
    {"qp_err_dis_mr_mw_pd_mismatch", 423, 1},
    {"qp_err_dis_mr_state_invalid", 424, 1},
    {"qp_err_dis_mr_cookie_mismatch", 425, 1},
    {"qp_err_dis_feedback", 426, 1},
    {"qp_err_dis_table_error", 427, 1},
    {"qp_err_dis_phv_intrinsic_error", 428, 1},
    {"qp_err_dis_table_resp_error", 429, 1},
    {"qp_err_dis_atomics_exhausted", 430, 1},
    {"qp_err_dis_rsvd", 431, 28},
    {"last_bth_opcode", 459, 8},
    {"max_recirc_cnt_err", 467, 1},
    {"lif_stats_index", 468, 4},
    {"num_rx_cts_rsq_overflow", 472, 8},
    {"num_rnr", 480, 16},
    {"num_drop_after_err_dis", 496, 16},
};
static_assert(std::size(k_rqcb5_fields) == 59);

// Every rqcb7 field is in the "dcqcn_rq_cb." group; pad_7 is 56 bits wide so that the block ends
// at bit 511.
inline constexpr rdma_qstate_field_s k_rqcb7_fields[] = {
    {"dcqcn_rq_cb.num_cnp_rcvd", 0, 8}, {"dcqcn_rq_cb.pad_0", 8, 64},   {"dcqcn_rq_cb.pad_1", 72, 64},
    {"dcqcn_rq_cb.pad_2", 136, 64},     {"dcqcn_rq_cb.pad_3", 200, 64}, {"dcqcn_rq_cb.pad_4", 264, 64},
    {"dcqcn_rq_cb.pad_5", 328, 64},     {"dcqcn_rq_cb.pad_6", 392, 64}, {"dcqcn_rq_cb.pad_7", 456, 56},
};
static_assert(std::size(k_rqcb7_fields) == 9);

// The eight entries are in record order: rqcb6 uses the shared pad table and rqcb7 its own. Block
// k's bit 0 lies at reversed bit 4095 - 512k.
inline constexpr rdma_qstate_block_s k_rdma_rq_blocks[] = {
    {"rqcb0", k_rqcb0_fields, std::size(k_rqcb0_fields)},       {"rqcb1", k_rqcb1_fields, std::size(k_rqcb1_fields)},
    {"rqcb2", k_rqcb2_fields, std::size(k_rqcb2_fields)},       {"rqcb3", k_rqcb3_fields, std::size(k_rqcb3_fields)},
    {"rqcb4", k_rqcb4_fields, std::size(k_rqcb4_fields)},       {"rqcb5", k_rqcb5_fields, std::size(k_rqcb5_fields)},
    {"rqcb6", k_rdma_pad_fields, std::size(k_rdma_pad_fields)}, {"rqcb7", k_rqcb7_fields, std::size(k_rqcb7_fields)},
};
inline constexpr rdma_qstate_record_s k_rdma_rq_record = {RDMA_RQ_RECORD_SIZE, k_rdma_rq_blocks,
                                                          std::size(k_rdma_rq_blocks)};
// 8 x 64 = 512, so the block table and the size cannot drift apart without the build failing.
static_assert(std::size(k_rdma_rq_blocks) * RDMA_BLOCK_SIZE == RDMA_RQ_RECORD_SIZE);

// Admin-queue record: 128 bytes, blocks aqcb0 and aqcb1.
inline constexpr rdma_qstate_field_s k_aqcb0_fields[] = {
    {"pc", 0, 8},
    {"q.rsvd", 8, 8},
    {"q.cosB", 16, 4},
    {"q.cosA", 20, 4},
    {"q.cos_sel", 24, 8},
    {"q.eval_last", 32, 8},
    {"q.total", 40, 4},
    {"q.host", 44, 4},
    {"q.pid", 48, 16},
    {"ring0.pi", 64, 16},
    {"ring0.ci", 80, 16},
    {"map_count_completed", 96, 32},
    {"first_pass", 128, 8},
    {"token_id", 136, 8},
    {"rsvd1", 144, 16},
    {"uplink_num", 160, 8},
    {"debug", 168, 8},
    {"log_wqe_size", 176, 5},
    {"log_num_wqes", 181, 5},
    {"ring_empty_sched_eval_done", 186, 1},
    {"rsvd2", 187, 5},
    {"phy_base_addr", 192, 64},
    {"next_token_id", 256, 8},
    {"aq_id", 264, 24},
    {"cq_id", 288, 24},
    {"err", 312, 8},
    {"cqcb_addr", 320, 64},
    {"pad_0", 384, 64},
    {"pad_1", 448, 64},
};
// aqcb0 has the same 64-bit header as the send and receive records, but ring0 is its only named
// pair.
static_assert(std::size(k_aqcb0_fields) == 29);

// aqcb1 holds 16-bit counters, one per admin command name, then a 64-bit "num_any" at bit 256.
inline constexpr rdma_qstate_field_s k_aqcb1_fields[] = {
    {"num_nop", 0, 16},          {"num_create_cq", 16, 16},  {"num_create_qp", 32, 16}, {"num_reg_mr", 48, 16},
    {"num_stats_hdrs", 64, 16},  {"num_stats_vals", 80, 16}, {"num_dereg_mr", 96, 16},  {"num_resize_cq", 112, 16},
    {"num_destroy_cq", 128, 16}, {"num_modify_qp", 144, 16}, {"num_query_qp", 160, 16}, {"num_destroy_qp", 176, 16},
    {"num_stats_dump", 192, 16}, {"num_create_ah", 208, 16}, {"num_query_ah", 224, 16}, {"num_destroy_ah", 240, 16},
    {"num_any", 256, 64},        {"pad_0", 320, 64},         {"pad_1", 384, 64},        {"pad_2", 448, 64},
};
static_assert(std::size(k_aqcb1_fields) == 20);

inline constexpr rdma_qstate_block_s k_rdma_aq_blocks[] = {
    {"aqcb0", k_aqcb0_fields, std::size(k_aqcb0_fields)},
    {"aqcb1", k_aqcb1_fields, std::size(k_aqcb1_fields)},
};
// Two blocks, 128 bytes. Worked: "aqcb1.num_nop" resolves to top 1024 - 512 = 512 and lsb 512 - 0
// - 16 = 496.
inline constexpr rdma_qstate_record_s k_rdma_aq_record = {RDMA_AQ_RECORD_SIZE, k_rdma_aq_blocks,
                                                          std::size(k_rdma_aq_blocks)};

// Completion-queue record: 64 bytes, one unnamed block; only the fields the
// host reads (the bits between them are read by nothing).
inline constexpr rdma_qstate_field_s k_rdma_cq_fields[] = {
    {"total", 40, 4},
    {"host", 44, 4},
    {"ring0.pi", 64, 16},
    {"ring0.ci", 80, 16},
    {"ring1.pi", 96, 16},
    {"ring1.ci", 112, 16},
    {"ring2.pi", 128, 16},
    {"ring2.ci", 144, 16},
    {"va2pa_key", 224, 24},
    {"cq_active", 248, 8},
    {"log_wqe_size", 261, 5},
    {"log_num_wqes", 266, 5},
    {"event_queue_id", 296, 24},
    {"wake_up_datapath_thread", 322, 1},
    {"wake_up_lif_id", 324, 12},
    {"wake_up_queue_id", 339, 24},
    {"wake_up_ring_id", 363, 3},
    {"queue_full", 367, 1},
};
// With an empty block name, names are bare paths such as "ring0.pi" or "total", which here has no
// "q." prefix.
inline constexpr rdma_qstate_block_s k_rdma_cq_blocks[] = {{"", k_rdma_cq_fields, std::size(k_rdma_cq_fields)}};
// The record is 64 bytes in one block, so block 0 is the whole reversed buffer, and rdma_field_get
// on it and rdma_get with a ref read the same bits.
inline constexpr rdma_qstate_record_s k_rdma_cq_record = {RDMA_CQ_RECORD_SIZE, k_rdma_cq_blocks,
                                                          std::size(k_rdma_cq_blocks)};

// --- DCQCN ---

// A LIF's DCQCN profile table: 64-byte entries indexed by a queue's
// dcqcn_cfg_id (0: the queue has no profile). An entry is read whole and
// reversed like a record; one unnamed block.
constexpr uint32_t RDMA_DCQCN_PROFILE_SIZE = 64;
// A 4-bit dcqcn_cfg_id takes 16 values, 0 to 15; 0 marks no profile, so 1 to 15 select one.
constexpr uint32_t RDMA_DCQCN_PROFILES = 16;  // what a 4-bit dcqcn_cfg_id reaches

// Bits 0 to 63 and 288 to 293 have no field; the first named field, cnp_pcp_priority, is at block
// bit 64.
inline constexpr rdma_qstate_field_s k_rdma_dcqcn_profile_fields[] = {
    {"cnp_pcp_priority", 64, 8},
    {"cnp_dscp", 72, 8},
    {"min_target_rate", 80, 32},
    {"alpha_update_g", 112, 16},
    {"alpha_update_interval", 128, 32},
    {"rate_reduce_interval", 160, 32},
    {"rate_on_first_cnp", 192, 32},
    {"min_rate", 224, 32},
    {"initial_alpha_value", 256, 16},
    {"gradient", 272, 8},
    {"min_decrease_factor", 280, 8},
    {"clamp_target_rate_alpha_time_increase_enable", 294, 1},
    {"clamp_target_rate_enable", 295, 1},
    {"target_rate_threshold", 296, 8},
    {"reset_interval", 304, 16},
    {"queue_pair_rate", 320, 32},
    {"bytes_before_reset", 352, 32},
    {"additive_increase_rate", 384, 32},
    {"hyper_additive_increase_rate", 416, 32},
    {"token_bucket_size", 448, 64},
};
inline constexpr rdma_qstate_block_s k_rdma_dcqcn_profile_blocks[] = {
    {"", k_rdma_dcqcn_profile_fields, std::size(k_rdma_dcqcn_profile_fields)}};
// A profile is read like a 64-byte record with top 512, so token_bucket_size (448, 64) has lsb 0,
// the first 8 bytes of the reversed entry.
inline constexpr rdma_qstate_record_s k_rdma_dcqcn_profile_record = {
    RDMA_DCQCN_PROFILE_SIZE, k_rdma_dcqcn_profile_blocks, std::size(k_rdma_dcqcn_profile_blocks)};

// A queue pair's DCQCN control block: 58 bytes that the card keeps next to
// the queue pair's packet header template, at header_template_addr (8-byte
// units, sqcb1 or rqcb0) x 8 + 0xC0; read whole and reversed, bits counted
// from the most significant bit of its first byte.
constexpr uint32_t RDMA_DCQCN_CB_SIZE = 58;
// Worked: a header_template_addr of 0x1000 from sqcb1 or rqcb0 is byte 0x1000 x 8 = 0x8000, so the
// control block starts at 0x8000 + 0xC0 = 0x80C0.
constexpr uint64_t RDMA_DCQCN_CB_OFFSET = 0xC0;
// header_template_addr counts 8-byte units, so it is multiplied by this before the offset is
// added.
constexpr uint64_t RDMA_HEADER_TEMPLATE_UNIT = 8;

// With its 58-byte record, rdma_field_find gives top 464, so byte_counter_threshold (0, 32) has
// lsb 432. rdma_field_get and rdma_block assume 512-bit blocks and do not apply here. Bits 32 to
// 63, 241 to 245 and 408 to 463 have no field.
inline constexpr rdma_qstate_field_s k_rdma_dcqcn_cb_fields[] = {
    {"byte_counter_threshold", 0, 32},
    {"rate_enforced", 64, 32},
    {"target_rate", 96, 32},
    {"rate_reduction_factor_alpha_value", 128, 16},
    {"curr_byte_counter", 144, 32},
    {"num_byte_counter_expired", 176, 16},
    {"num_timer_expired", 192, 16},
    {"num_alpha_timer_expired", 208, 16},
    {"num_cnp_rcvd", 224, 8},
    {"num_cnp_processed", 232, 8},
    {"max_rate_reached", 240, 1},
    {"response_rate_limiter_failure", 246, 1},
    {"last_scheduled_timestamp", 248, 48},
    {"delta_ticks_last_scheduled", 296, 16},
    {"curr_available_tokens", 312, 48},
    {"token_bucket_size", 360, 48},
};
inline constexpr rdma_qstate_block_s k_rdma_dcqcn_cb_blocks[] = {
    {"", k_rdma_dcqcn_cb_fields, std::size(k_rdma_dcqcn_cb_fields)}};
// This record's 58-byte size, not 64, is what places every field's lsb in the reversed buffer.
inline constexpr rdma_qstate_record_s k_rdma_dcqcn_cb_record = {RDMA_DCQCN_CB_SIZE, k_rdma_dcqcn_cb_blocks,
                                                                std::size(k_rdma_dcqcn_cb_blocks)};
