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

void put64(uint8_t* buf, size_t offset, uint64_t v) {
    for (int b = 0; b < 8; b++) buf[offset + b] = static_cast<uint8_t>(v >> (8 * b));
}

template <class T>
std::vector<uint8_t> bytes_of(const T& r) {
    std::vector<uint8_t> b(sizeof(T));
    memcpy(b.data(), &r, sizeof(T));
    return b;
}

// The PRBS reply: the state first, the status word at 280.
TEST(SerdesRecords, PrbsReply) {
    uint8_t bytes[288] = {};
    bytes[2] = 5;
    bytes[3] = 1;   // CDR lock of lane 0
    bytes[10] = 1;  // of lane 7
    bytes[11] = 1;  // PRBS lock of lane 0
    bytes[18] = 1;  // of lane 7
    put64(bytes, 24, 77);
    put64(bytes, 24 + 7 * 8, 78);
    const double ber = 1.5e-9;
    memcpy(bytes + 88 + 7 * 8, &ber, 8);
    put32(bytes, 152 + 30 * 4, 30);
    put32(bytes, 280, 11);
    const auto r = record_of<port_prbs_rsp_s>(bytes);
    EXPECT_EQ(r.stats.lane_count, 5);
    EXPECT_EQ(r.stats.cdr_lock[0] + r.stats.cdr_lock[7] + r.stats.prbs_lock[0] + r.stats.prbs_lock[7], 4);
    EXPECT_EQ(r.stats.cdr_lock[1] + r.stats.prbs_lock[6], 0);
    EXPECT_EQ(r.stats.err_count[0], 77u);
    EXPECT_EQ(r.stats.err_count[7], 78u);
    EXPECT_EQ(r.stats.ber[7], 1.5e-9);
    EXPECT_EQ(r.stats.pre_fec_hist[30], 30u);
    EXPECT_EQ(r.status, 11u);
    EXPECT_EQ(k_port_debug_prbs_status_get_msg.status_offset, 280u);
}

TEST(SerdesRecords, CaptureRequests) {
    port_prbs_req_s prbs{};
    prbs.ifindex = 0x11010000;
    prbs.pattern = 2;
    prbs.ber_timer = 3;
    EXPECT_EQ(bytes_of(prbs), (std::vector<uint8_t>{0, 0, 1, 0x11, 2, 0, 0, 0, 3, 0, 0, 0}));

    port_serdes_gta_log_get_req_s gta{};
    gta.ifindex = 0x11010000;
    gta.kind = 2;
    gta.section = 3;
    gta.first = 0x1000000fa;
    EXPECT_EQ(bytes_of(gta), (std::vector<uint8_t>{0, 0, 1, 0x11, 2, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0xfa, 0, 0, 0,
                                                   1, 0, 0, 0}));

    port_serdes_yk_scan_get_req_s yk{};
    yk.ifindex = 0x11010000;
    yk.lane = 1;
    yk.first = 200;
    yk.wanted = 300;
    EXPECT_EQ(bytes_of(yk), (std::vector<uint8_t>{0, 0, 1, 0x11, 1, 0, 0, 0, 200, 0, 0, 0, 0x2c, 1, 0, 0}));

    port_serdes_adc_info_get_req_s adc{};
    adc.ifindex = 0x11010000;
    adc.lane = 7;
    adc.first = 600;
    EXPECT_EQ(bytes_of(adc), (std::vector<uint8_t>{0, 0, 1, 0x11, 7, 0, 0, 0, 0x58, 2, 0, 0}));
}

// Count, entries or samples and the more byte at their tables' offsets.
TEST(SerdesRecords, CaptureReplies) {
    uint8_t gta[1012] = {};
    put32(gta, 0, 11);
    gta[4] = 0xfa;
    put32(gta, 8, 0xd600);
    put32(gta, 1004, 0xd6f9);
    gta[1008] = 1;
    const auto g = record_of<port_serdes_gta_log_get_rsp_s>(gta);
    EXPECT_EQ(g.count, 250);
    EXPECT_EQ(g.entries[0], 0xd600u);
    EXPECT_EQ(g.entries[249], 0xd6f9u);
    EXPECT_EQ(g.more, 1);

    uint8_t anlt[332] = {};
    put32(anlt, 4, 1);
    put32(anlt, 328, 82);
    const auto a = record_of<port_serdes_anlt_get_rsp_s>(anlt);
    EXPECT_EQ(a.words[0], 1u);
    EXPECT_EQ(a.words[81], 82u);

    uint8_t yk[424] = {};
    yk[4] = 1;
    yk[8] = 0x34;
    yk[406] = 0x12;
    put64(yk, 408, 200);
    const auto y = record_of<port_serdes_yk_scan_get_rsp_s>(yk);
    EXPECT_EQ(y.more, 1);
    EXPECT_EQ(y.samples[0], 0x34);
    EXPECT_EQ(y.samples[199], 0x12);
    EXPECT_EQ(y.count, 200u);

    uint8_t adc[1216] = {};
    adc[4] = 1;
    put64(adc, 8, 600);
    adc[16] = 0x34;
    adc[1215] = 0x12;
    const auto d = record_of<port_serdes_adc_info_get_rsp_s>(adc);
    EXPECT_EQ(d.more, 1);
    EXPECT_EQ(d.count, 600u);
    EXPECT_EQ(d.samples[0], 0x34);
    EXPECT_EQ(d.samples[599], 0x1200);
}

}  // namespace
