/*
 * Forwards the asicpd traffic-manager, queue and per-PF statistics calls to their ostrel
 * implementations, and sets three chip behaviours by read-modify-write of registers. A packet drop
 * is a 64-bit constant inside a 9-word table entry. Invalidate coalescing is a value and an enable
 * written into each of 16 instances. The data-cache update is one bit in each of a fixed list of
 * registers.
 */
#include "asicpd_ostrel/asicpd.h"

#include <cstdio>

#include "asicpd_ostrel/tm/ostrel_tm_internal.h"
#include "sdk/lib/pal/card_sdk.h"

namespace sdk::asic::pd {

// These wrappers return the ostrel result unchanged and add no checks of their own.
uint32_t asicpd_tm_debug_stats_get(uint32_t tm_port, sdk::qos::tm_debug_stats_s* stats, bool reset) {
    return ostrel_tm_debug_stats_get(tm_port, stats, reset);
}

uint32_t asicpd_tm_debug_stats_summary_get(sdk::qos::tm_debug_stats_summary_s* summary) {
    return ostrel_tm_stats_summary_get(summary);
}

uint32_t asicpd_tm_debug_stats_summary_reset() { return ostrel_tm_stats_summary_reset(); }

uint32_t asicpd_queue_stats_get(uint32_t tm_port, void* stats) {
    // The caller must pass a tm_queue_stats_s, since the pointer is cast without any check.
    return ostrel_queue_stats_get(tm_port, static_cast<tm_queue_stats_s*>(stats));
}

uint32_t asicpd_queue_stats_clear(uint32_t tm_port) { return ostrel_queue_stats_clear(tm_port); }

bool asicpd_tm_port_valid(uint32_t tm_port) { return ostrel_tm_is_valid_port(tm_port); }

uint32_t asicpd_pf_stats_get(uint32_t port, sdk::qos::pf_stats_s* stats, bool clear) {
    // Only the low 8 bits of the port are kept, so port 300 selects PF 44.
    const uint8_t pf = static_cast<uint8_t>(port % 256);
    if (stats) ostrel_xrpfc_get_queue_stats(pf, stats);
    // The statistics are read before they are cleared, so a call with both gets the final counts.
    // The function returns 0 whatever the two calls do.
    if (clear) ostrel_xrpfc_clear_queue_stats(pf);
    return 0;
}

}  // namespace sdk::asic::pd

namespace {

// Table constant: 9 words; register bits 12-75 hold a 64-bit constant whose
// bit 0 enables the drop and whose bits 47-58 hold the drop value.
constexpr uint64_t TABLE_CONSTANT = 0x41950080;
// The 288 bits span bits 12-31 of word 0, all of word 1 and bits 0-11 of word 2, so all 9 words
// are read and written back to change them.
constexpr uint32_t TABLE_CONSTANT_WORDS = 9;
constexpr uint32_t CONSTANT_FIRST_BIT = 12;

// Invalidate coalescing, 16 instances 0x100000 apart. Each instance's 16-bit
// value field lies at byte 0x31420819 + 0x100000 x k: bits 8-23 of the
// aligned word below it.
constexpr uint32_t COALESCE_INSTANCES = 16;
constexpr uint64_t COALESCE_STRIDE = 0x100000;
constexpr uint64_t COALESCE_VALUE_REG = 0x31420818;
constexpr uint32_t COALESCE_VALUE_SHIFT = 8;
constexpr uint64_t COALESCE_ENABLE_REG = 0x31482058;  // bits 4-5

constexpr uint64_t DCACHE_REGS[] = {0x55880800, 0x55880804, 0x55880808, 0x22680804, 0x22680808,
                                    0x3130083c, 0x3140083c, 0x31100840, 0x31200840, 0x30c8083c,
                                    0x30c80840, 0x30480840, 0x30480844};

}  // namespace

uint32_t asic_set_packet_drop(bool enable, uint32_t value) {
    uint32_t words[TABLE_CONSTANT_WORDS];
    // If the read fails, nothing is written and the function returns 1.
    sdk::lib::pal_ret_t rv = sdk::lib::pal_reg_read(TABLE_CONSTANT, words, TABLE_CONSTANT_WORDS);
    if (rv != sdk::lib::PAL_RET_OK) {
        fprintf(stderr, "Failed to read table constant:ret-%d\n", static_cast<int>(rv));
        return 1;
    }
    uint64_t constant = ostrel_bits(words, CONSTANT_FIRST_BIT, 64);
    if (enable) {
        constant |= 1;
        // Only the low 12 bits of value are kept: 0x1234 stores 0x234 in bits 47-58.
        constant = (constant & ~(uint64_t{0xfff} << 47)) | uint64_t{value & 0xfff} << 47;
    } else {
        // Disabling clears only bit 0, so the stored drop value stays in place for a later enable.
        constant &= ~uint64_t{1};
    }
    ostrel_set_bits(words, CONSTANT_FIRST_BIT, 64, constant);
    rv = sdk::lib::pal_reg_write(TABLE_CONSTANT, words, TABLE_CONSTANT_WORDS);
    if (rv != sdk::lib::PAL_RET_OK) {
        fprintf(stderr, "Failed to update table constant:ret-%d\n", static_cast<int>(rv));
        return 1;
    }
    return 0;
}

uint32_t asic_set_invalidate_coalesce(bool enable, uint32_t value) {
    // The register holds half the value, wrapped to 16 bits: 1000 stores 500, and 131074 stores 1.
    const uint32_t field = (value / 2) % 65536;
    uint32_t failed = 0;
    for (uint32_t k = 0; k < COALESCE_INSTANCES; k++) {
        const uint64_t reg = COALESCE_VALUE_REG + COALESCE_STRIDE * k;
        // All 16 value fields are written before any enable, and a failed write does not stop the
        // loop, so failed ends as 1 if any write failed.
        failed |= ostrel_reg_field_write(reg, COALESCE_VALUE_SHIFT, 16, field) != 0;
    }
    for (uint32_t k = 0; k < COALESCE_INSTANCES; k++) {
        // The enable is both bits 4 and 5 at once, so it writes 3 or 0.
        failed |= ostrel_reg_field_write(COALESCE_ENABLE_REG + COALESCE_STRIDE * k, 4, 2, enable ? 3 : 0) != 0;
    }
    return failed;
}

uint32_t asic_set_dcache_update(bool enable) {
    uint32_t failed = 0;
    // Bit 3 of each of the 13 registers is written, and the result is 1 if any write failed.
    for (uint64_t reg : DCACHE_REGS) failed |= ostrel_reg_field_write(reg, 3, 1, enable ? 1 : 0) != 0;
    return failed;
}
