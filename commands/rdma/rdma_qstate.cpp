/*
 * Locates a LIF's RDMA queue records in card memory and reads them. lif_qstate_map_entry_read
 * fetches the LIF's map entry from chip registers and unpacks its fields. rdma_get_lif_qstate
 * turns the entry's codes into each queue type's base address, record size and record count.
 * rdma_record_read then reads one record and reverses it, which is the form the field decoders
 * start from.
 */
#include "commands/rdma/rdma_qstate.h"

#include "sdk/lib/pal/card_sdk.h"

int32_t lif_qstate_map_entry_read(uint16_t lif_id, lif_qstate_map_entry_s* out) {
    // Ids beyond the map would read other chip registers.
    if (lif_id > RDMA_QSTATE_MAP_LIF_MAX) return RDMA_QSTATE_BAD_LIF;
    uint32_t words[RDMA_QSTATE_MAP_WORDS];
    pal_reg_rd32w(RDMA_QSTATE_MAP_BASE + static_cast<uint64_t>(lif_id) * RDMA_QSTATE_MAP_ENTRY_SIZE, words,
                  RDMA_QSTATE_MAP_WORDS);
    // A register window that cannot be mapped reads as all ones: that is no
    // entry, not a region of 2^31 records per type.
    bool all_ones = true;
    // Byte 4w+b holds bits 8b..8b+7 of word w, so rdma_bits_get sees the entry's bits in register
    // order.
    uint8_t entry[4 * RDMA_QSTATE_MAP_WORDS];
    for (uint32_t w = 0; w < RDMA_QSTATE_MAP_WORDS; w++) {
        all_ones = all_ones && words[w] == 0xffffffffu;
        for (uint32_t b = 0; b < 4; b++) entry[4 * w + b] = static_cast<uint8_t>(words[w] >> (8 * b));
    }
    if (all_ones || !rdma_bits_get(entry, RDMA_QSTATE_MAP_VALID_BIT, 1)) return RDMA_QSTATE_INVALID;

    out->base_page = rdma_bits_get(entry, RDMA_QSTATE_MAP_BASE_PAGE_BIT, RDMA_QSTATE_MAP_BASE_PAGE_WIDTH);
    for (uint32_t t = 0; t < RDMA_QTYPES; t++) {
        out->length_code[t] =
            static_cast<uint32_t>(rdma_bits_get(entry, rdma_qstate_map_length_bit(t), RDMA_QSTATE_MAP_CODE_WIDTH));
        out->size_code[t] =
            static_cast<uint32_t>(rdma_bits_get(entry, rdma_qstate_map_size_bit(t), RDMA_QSTATE_MAP_SIZE_CODE_WIDTH));
        out->ud_span_code[t] =
            static_cast<uint32_t>(rdma_bits_get(entry, rdma_qstate_map_ud_span_bit(t), RDMA_QSTATE_MAP_CODE_WIDTH));
        out->ud_unit_code[t] =
            static_cast<uint32_t>(rdma_bits_get(entry, rdma_qstate_map_ud_unit_bit(t), RDMA_QSTATE_MAP_CODE_WIDTH));
    }
    return RDMA_QSTATE_OK;
}

int32_t rdma_get_lif_qstate(uint16_t lif_id, queue_info_s info[RDMA_QTYPES]) {
    lif_qstate_map_entry_s entry;
    const int32_t rc = lif_qstate_map_entry_read(lif_id, &entry);
    if (rc != RDMA_QSTATE_OK) return rc;
    // The types' regions follow each other without gaps; sums stay in 64 bits.
    uint64_t start = entry.base_page << RDMA_QSTATE_PAGE_SHIFT;
    // The loop stops at the first type whose size code is 0. Any later types stay as the caller
    // cleared them, even if their codes are not 0.
    for (uint32_t t = 0; t < RDMA_QTYPES && entry.size_code[t] != 0; t++) {
        // Records are 32 << size code bytes, and there are 1 << length code of them. For example,
        // size code 5 and length code 10 give 1024 records of 1024 bytes each, so the next type
        // starts 1 MiB later.
        const uint32_t size = 32u << entry.size_code[t];
        const uint32_t count = 1u << entry.length_code[t];
        info[t] = {start, size, count};
        start += static_cast<uint64_t>(size) * count;
    }
    return RDMA_QSTATE_OK;
}

void rdma_record_read(uint64_t addr, uint8_t* buf, uint32_t size) {
    sdk::lib::pal_mem_read(addr, buf, size, 0);
    // The reversal happens after the read because every field decoder works on reversed records.
    rdma_reverse(buf, size);
}
