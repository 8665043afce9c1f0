// The PCIe messages' replies laid out byte by byte at their offsets,
// independently of the shared records, and read back through the records:
// the host and the emulator share the records, so a field moved in one
// would pass every end-to-end test.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "cardmsg/jvx_pcie_msg.h"

namespace {

// golden_s lays out an expected record byte by byte: a zero-filled buffer of the declared length,
// with each field written little-endian at an offset given by hand, so the layout comes from the
// test and not from the shared structs.
struct golden_s {
    std::vector<uint8_t> b;
    explicit golden_s(size_t len) : b(len, 0) {}
    // b.at throws std::out_of_range for an offset past the declared length, so a golden write can
    // never grow the buffer; every wider writer ends in u8 calls.
    golden_s& u8(size_t at, uint8_t v) {
        b.at(at) = v;
        return *this;
    }
    // Each wider writer splits the value into low and high halves; for example, u32(0, 0x01020304)
    // writes 04 03 02 01 at offsets 0 to 3.
    golden_s& u16(size_t at, uint16_t v) { return u8(at, v & 0xff).u8(at + 1, v >> 8); }
    golden_s& u32(size_t at, uint32_t v) { return u16(at, v & 0xffff).u16(at + 2, v >> 16); }
    golden_s& u64(size_t at, uint64_t v) { return u32(at, v & 0xffffffffu).u32(at + 4, v >> 32); }
    // as copies the bytes into T with memcpy; the size check ties the golden length to sizeof(T),
    // so added padding or a field added at the end fails the test.
    template <class T>
    T as() const {
        EXPECT_EQ(b.size(), sizeof(T));
        T t;
        memcpy(&t, b.data(), sizeof(T));
        return t;
    }
};

TEST(PcieGolden, AtsSetting) {
    // The status is 4 bytes at offset 0 and the enable flag is one byte at offset 4; the 8-byte
    // length means the record must end 3 bytes after the flag.
    const auto get = golden_s(8).u32(0, 11).u8(4, 0x80).as<pcie_ats_get_rsp_s>();
    EXPECT_EQ(get.status, 11u);
    EXPECT_EQ(get.ats_enabled, 0x80);
    EXPECT_EQ(k_pcie_ats_get_msg.endpoint, 11u);
    EXPECT_EQ(k_pcie_ats_get_msg.opcode, 0x10004u);
    EXPECT_EQ(k_pcie_ats_get_msg.req_size, 1u);
    EXPECT_EQ(k_pcie_ats_update_msg.opcode, 0x10005u);
    EXPECT_EQ(k_pcie_ats_update_msg.rsp_size, 4u);
}

TEST(PcieGolden, AtsEntryPage) {
    // Count is at 4 and flags at 8, and the 16-byte entries (address, then length) start right at
    // offset 9 with no padding, so entry 59 lies at 9 + 16*59 = 953 with its length at 961.
    golden_s g(972);
    g.u32(0, 0).u32(4, 2).u8(8, ATS_ENTRY_GET_MORE);
    g.u64(9, 0x1122334455667788ull).u64(17, 0x1000);
    g.u64(9 + 16 * 59, 0xabc).u64(17 + 16 * 59, 0xdef);
    const auto page = g.as<ats_entry_get_rsp_s>();
    EXPECT_EQ(page.count, 2u);
    EXPECT_EQ(page.flags, ATS_ENTRY_GET_MORE);
    EXPECT_EQ(page.entries[0].address, 0x1122334455667788ull);
    EXPECT_EQ(page.entries[0].length, 0x1000u);
    EXPECT_EQ(page.entries[59].address, 0xabcu);
    EXPECT_EQ(page.entries[59].length, 0xdefu);
    EXPECT_EQ(k_ats_entry_get_msg.endpoint, 18u);
    EXPECT_EQ(k_ats_entry_get_msg.opcode, 0x10017u);
    EXPECT_EQ(k_ats_entry_get_msg.req_size, 2u);
    EXPECT_EQ(k_ats_entry_clear_msg.opcode, 0x1001du);
    EXPECT_EQ(k_ats_entry_clear_msg.req_size, 1u);
}

TEST(PcieGolden, AtsEntryUpdateRequest) {
    // Entries start at offset 4 here, so entry 1's address fills bytes 20 to 27, low byte 0x08
    // first and 0x01 last, and its length starts at 28.
    ats_entry_update_req_s req{};
    req.count = 2;
    req.entries[1] = {0x0102030405060708ull, 0x10};
    const auto* b = reinterpret_cast<const uint8_t*>(&req);
    EXPECT_EQ(b[0], 2);
    EXPECT_EQ(b[4 + 16], 0x08);
    EXPECT_EQ(b[4 + 16 + 7], 0x01);
    EXPECT_EQ(b[4 + 24], 0x10);
    EXPECT_EQ(k_ats_entry_update_msg.endpoint, 18u);
    EXPECT_EQ(k_ats_entry_update_msg.opcode, 0x10018u);
    EXPECT_EQ(k_ats_entry_update_msg.req_size, 964u);
}

TEST(PcieGolden, UpMonitor) {
    // The reply is 12 bytes: a word at 0, the enabled byte at 4 and the timeout at 8.
    const auto rsp = golden_s(12).u32(0, 0).u8(4, 1).u32(8, 1800).as<pcie_up_monitor_rsp_s>();
    EXPECT_EQ(rsp.enabled, 1);
    EXPECT_EQ(rsp.timeout, 1800u);
    pcie_up_monitor_req_s req{};
    req.action = PCIE_UP_MONITOR_RESET;
    req.timeout = 0x01020304;
    const auto* b = reinterpret_cast<const uint8_t*>(&req);
    // The extra parentheses keep the braced list's commas out of the macro arguments; the bytes
    // show the action as a 4-byte little-endian 3, with the timeout after it.
    EXPECT_EQ(std::vector<uint8_t>(b, b + 8), (std::vector<uint8_t>{3, 0, 0, 0, 4, 3, 2, 1}));
    EXPECT_EQ(k_pcie_up_monitor_msg.endpoint, 19u);
    EXPECT_EQ(k_pcie_up_monitor_msg.opcode, 0x10034u);
}

}  // namespace
