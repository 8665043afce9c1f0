// The direct chip knobs against the recording back-end.
#include <gtest/gtest.h>

#include "asicpd_ostrel/asicpd.h"
#include "tests/chip/chip_test_util.h"
#include "tests/support/pal_record.h"

namespace {

using namespace chiptest;
using paltest::pal_recorder;

constexpr uint64_t TABLE_CONSTANT = 0x41950080;

TEST(Knobs, PacketDropPutsOnlyItsBits) {
    pal_recorder rec;
    EXPECT_EQ(asic_set_packet_drop(true, 0x1abc), 0u);
    // Bit 12 and bits 59 to 70 (0xabc): word 0 bit 12, word 1 bits 27-31
    // and word 2 bits 0-6.
    std::vector<std::string> want;
    const uint32_t words[9] = {1u << 12, 0x1cu << 27, 0xabcu >> 5};
    for (uint32_t i = 0; i < 9; i++) want.push_back(w(TABLE_CONSTANT + 4 * i, words[i]));
    EXPECT_EQ(rec.writes(), want);

    rec.clear_seen();
    EXPECT_EQ(asic_set_packet_drop(false, 0), 0u);
    want[0] = w(TABLE_CONSTANT, 0);
    EXPECT_EQ(rec.writes(), want);

    // Every other bit is kept.
    rec.fill = 0xffffffff;
    rec.regs.clear();
    rec.clear_seen();
    asic_set_packet_drop(false, 0);
    EXPECT_EQ(rec.writes()[0], w(TABLE_CONSTANT, 0xffffefff));
    EXPECT_EQ(rec.writes()[8], w(TABLE_CONSTANT + 32, 0xffffffff));
}

// A register the knob cannot read is left alone, and the knob says it failed.
TEST(Knobs, PacketDropLeavesAnUnreadableRegisterAlone) {
    pal_recorder rec;
    sdk::lib::gl_pal_info.reg_read = [](uint64_t, uint32_t*, uint32_t) { return sdk::lib::PAL_RET_NOK; };
    testing::internal::CaptureStderr();
    EXPECT_NE(asic_set_packet_drop(true, 1), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to read table constant:ret-1\n");
    EXPECT_TRUE(rec.writes().empty());
}

// A write that fails fails the knob, whichever knob: a caller must not report
// a datapath setting it did not make.
TEST(Knobs, AFailedWriteFailsTheKnob) {
    pal_recorder rec;
    sdk::lib::gl_pal_info.reg_write = [](uint64_t, uint32_t*, uint32_t) { return sdk::lib::PAL_RET_NOK; };
    testing::internal::CaptureStderr();
    EXPECT_NE(asic_set_packet_drop(true, 1), 0u);
    EXPECT_NE(asic_set_packet_drop(false, 0), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Failed to update table constant:ret-1\nFailed to update table constant:ret-1\n");
    EXPECT_NE(asic_set_invalidate_coalesce(true, 100), 0u);
    EXPECT_NE(asic_set_dcache_update(true), 0u);
}

// Only the last of the dcache registers failing still fails the knob, after
// the others were written.
TEST(Knobs, DcacheUpdateFailsOnItsLastRegister) {
    pal_recorder rec;
    static const auto write = sdk::lib::gl_pal_info.reg_write;
    sdk::lib::gl_pal_info.reg_write = [](uint64_t pa, uint32_t* data, uint32_t n) {
        if (pa == 0x30480844) return sdk::lib::PAL_RET_NOK;
        return write(pa, data, n);
    };
    EXPECT_NE(asic_set_dcache_update(false), 0u);
    EXPECT_EQ(rec.writes().size(), 12u);
}

TEST(Knobs, InvalidateCoalesceWritesEveryValueFieldBeforeTheEnables) {
    pal_recorder rec;
    rec.fill = 0xffffffff;
    EXPECT_EQ(asic_set_invalidate_coalesce(false, 1000), 0u);
    std::vector<std::string> want;
    for (uint64_t k = 0; k < 16; k++) want.push_back(w(0x31420818 + 0x100000 * k, 0xff01f4ff));  // 500 in bits 8-23
    for (uint64_t k = 0; k < 16; k++) want.push_back(w(0x31482058 + 0x100000 * k, 0xffffffcf));
    EXPECT_EQ(rec.writes(), want);
    rec.clear_seen();
    rec.fill = 0;
    rec.regs.clear();
    asic_set_invalidate_coalesce(true, 0x3ffff);  // (value / 2) mod 65536
    EXPECT_EQ(rec.writes()[0], w(0x31420818, 0xffff00));
    EXPECT_EQ(rec.writes()[16], w(0x31482058, 0x30));
}

TEST(Knobs, DcacheUpdateChangesBit3OfItsRegistersOnly) {
    pal_recorder rec;
    rec.fill = 0xffffffff;
    EXPECT_EQ(asic_set_dcache_update(false), 0u);
    const uint64_t regs[] = {0x55880800, 0x55880804, 0x55880808, 0x22680804, 0x22680808, 0x3130083c, 0x3140083c,
                             0x31100840, 0x31200840, 0x30c8083c, 0x30c80840, 0x30480840, 0x30480844};
    std::vector<std::string> want;
    for (uint64_t reg : regs) want.push_back(w(reg, 0xfffffff7));
    EXPECT_EQ(rec.writes(), want);
    rec.clear_seen();
    rec.regs.clear();
    rec.fill = 0;
    asic_set_dcache_update(true);
    EXPECT_EQ(rec.writes().size(), 13u);
    EXPECT_EQ(rec.writes()[12], w(0x30480844, 0x8));
}

}  // namespace
