// The serdes replies and requests as bytes at the offsets of their tables,
// read through the shared wire records: the host and the emulator share the
// records, so a field moved in one would pass every test against the
// emulator; it fails here.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "cardmsg/jvx_serdes_msg.h"

namespace {

void put32(uint8_t* buf, size_t offset, uint32_t v) {
    for (int b = 0; b < 4; b++) buf[offset + b] = static_cast<uint8_t>(v >> (8 * b));
}

template <class T, size_t N>
T record_of(const uint8_t (&bytes)[N]) {
    static_assert(sizeof(T) == N);
    T r;
    memcpy(&r, bytes, N);
    return r;
}

TEST(SerdesRecords, LaneFlags) {
    const uint8_t bytes[16] = {0x0b, 0, 0, 0, 4, 3, 1, 0, 1, 0, 0, 0, 0, 1, 0xee, 0xee};
    const auto f = record_of<port_serdes_lane_flags_rsp_s>(bytes);
    EXPECT_EQ(f.status, 11u);
    EXPECT_EQ(f.first_lane, 4);
    EXPECT_EQ(f.lane_count, 3);
    EXPECT_EQ(std::vector<uint8_t>(f.flags, f.flags + 8), (std::vector<uint8_t>{1, 0, 1, 0, 0, 0, 0, 1}));
}

// Word w of the reply holds w: each lane's ten words from offset 4 + 40 L.
TEST(SerdesRecords, HardwareConfig) {
    uint8_t bytes[324] = {};
    for (uint32_t w = 0; w < 81; w++) put32(bytes, 4 * w, w);
    const auto h = record_of<port_serdes_hw_config_get_rsp_s>(bytes);
    const port_serdes_lane_hw_config_s& l0 = h.lanes[0];
    EXPECT_EQ(std::vector<uint32_t>({l0.txfir_tx_eq_pre3, l0.txfir_tx_eq_pre2, l0.txfir_tx_eq_pre1,
                                     l0.txfir_tx_eq_main, l0.txfir_tx_eq_post, l0.tx_rate, l0.tx_width, l0.tx_pstate,
                                     l0.rx_polarity, l0.tx_polarity}),
              std::vector<uint32_t>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(h.lanes[7].txfir_tx_eq_pre3, 71u);
    EXPECT_EQ(h.lanes[7].tx_polarity, 80u);
}

// The ratio of lane record i is the double at reply offset 8 + 72 i + 8.
TEST(SerdesRecords, EyeInfo) {
    uint8_t bytes[584] = {};
    put32(bytes, 4, 9);
    const double snr[2] = {12.5, -0.25};
    memcpy(bytes + 8 + 8, &snr[0], 8);
    memcpy(bytes + 8 + 7 * 72 + 8, &snr[1], 8);
    const auto e = record_of<serdes_eye_info_get_rsp_s>(bytes);
    EXPECT_EQ(e.count, 9u);
    EXPECT_EQ(e.lanes[0].snr, 12.5);
    EXPECT_EQ(e.lanes[7].snr, -0.25);
}

// The lane request: ifindex, then the lane byte at offset 4.
TEST(SerdesRecords, LaneRequest) {
    port_serdes_lane_req_s r{};
    r.ifindex = 0x11020000;
    r.lane = 5;
    uint8_t bytes[8];
    memcpy(bytes, &r, sizeof(bytes));
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8), (std::vector<uint8_t>{0, 0, 2, 0x11, 5, 0, 0, 0}));
}

// The dumps' words follow the status word: offset o is word (o - 4) / 4.
TEST(SerdesRecords, DumpWords) {
    uint8_t pma[368] = {};
    put32(pma, 0, 11);
    put32(pma, 348, 0xfffffffd);
    put32(pma, 364, 7);
    const auto p = record_of<port_serdes_pma_dump_rsp_s>(pma);
    EXPECT_EQ(p.status, 11u);
    EXPECT_EQ(p.words[86], 0xfffffffdu);
    EXPECT_EQ(p.words[90], 7u);

    uint8_t ffe[440] = {};
    put32(ffe, 4, 0xffffffff);
    put32(ffe, 436, 3);
    const auto f = record_of<port_serdes_ffe_dump_rsp_s>(ffe);
    EXPECT_EQ(f.words[0], -1);
    EXPECT_EQ(f.words[108], 3);
}

}  // namespace
