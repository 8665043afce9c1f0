// The traffic-manager part of the chip layer against the recording back-end:
// every register access it makes, in order, with reads answered from a model.
#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include "asicpd_ostrel/ostrel_tm.h"
#include "asicpd_ostrel/tm/ostrel_tm_internal.h"
#include "tests/api/api_test_util.h"
#include "tests/chip/chip_test_util.h"
#include "tests/support/pal_record.h"

namespace {

using namespace chiptest;
using paltest::pal_recorder;

// Input block registers of PB port p.
uint64_t in_reg(uint64_t pb0_addr, uint32_t pb) { return pb0_addr + 0x400 * pb; }
constexpr uint64_t R20 = 0x41e40320, R40 = 0x41e40340, R60 = 0x41e40360, R80 = 0x41e40380, R90 = 0x41e40390,
                   RA0 = 0x41e403a0, RB0 = 0x41e403b0;
constexpr uint64_t RX[6] = {0x41c00540, 0x41c00900, 0x41c00cb0, 0x41c010b0, 0x41c014b0, 0x41c018f0};

std::vector<uint32_t> words_of(const sdk::qos::tm_debug_stats_s& s) {
    std::vector<uint32_t> out(37);
    memcpy(out.data(), &s, sizeof(s));
    return out;
}

class Tm : public ::testing::Test {
  protected:
    void SetUp() override { ostrel_tm_utils_init(); }
};

TEST_F(Tm, PortTable) {
    struct {
        uint32_t port;
        bool valid;
        uint32_t type;
    } cases[] = {
        {0, true, 0},  {7, true, 0},  {8, false, 2}, {9, true, 3},           {10, true, 3},
        {11, true, 1}, {12, true, 2}, {13, false, 2}, {0xffffffff, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        EXPECT_EQ(ostrel_tm_is_valid_port(c.port), c.valid);
        EXPECT_EQ(asic_tm_port_type(c.port), c.type);
        EXPECT_EQ(asic_tm_to_pb_port_type(asic_tm_port_type(c.port)), c.type);
    }
    EXPECT_EQ(asic_tm_to_pb_port_type(static_cast<tm_port_type_e>(4)), 255u);
    const uint32_t pb[13] = {0, 0, 0, 0, 0, 0, 0, 0, 8, 2, 3, 4, 5};
    for (uint32_t p = 0; p < 13; p++) EXPECT_EQ(ostrel_tm_port_to_pb_port(p), pb[p]) << p;
}

// The windows' select writes replace their field and keep every other bit.
TEST_F(Tm, InputQueueSelectsKeepTheOtherBits) {
    struct {
        uint32_t port, queue;
        std::vector<std::string> writes;
    } cases[] = {
        {10, 5, {w(0x41e43118, 0xffffffef), w(0x41e43108, 0xffff8025), w(0x41e42e28, 0xfffe922b)}},
        {11, 5, {w(0x41e43118, 0xfffffff7), w(0x41e43108, 0xffff8005), w(0x41e42e28, 0xfffeea2d)}},
        // A DMA queue above 31 selects no occupancy group.
        {9, 40, {w(0x41e43118, 0xffffffef), w(0x41e43108, 0xffff8028), w(0x41e42e28, 0xfffe0143)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        pal_recorder rec;
        rec.fill = 0xffffffff;
        ostrel_queue_req_s iq[32] = {}, oq[32] = {};
        iq[0] = {1, c.queue};
        tm_queue_stats_s stats = {};
        EXPECT_EQ(ostrel_populate_queue_stats(c.port, iq, oq, &stats), 0u);
        EXPECT_EQ(rec.writes(), c.writes);
        EXPECT_EQ(stats.iq[0].port_monitor, 0xffffffffffull);  // 40 bits of the data window
        EXPECT_EQ(stats.iq[0].queue_id, c.queue);
    }
}

TEST_F(Tm, NotAPortTouchesNothing) {
    pal_recorder rec;
    trace_capture traces;
    tm_queue_stats_s stats;
    memset(&stats, 0x5a, sizeof(stats));
    const tm_queue_stats_s before = stats;
    EXPECT_EQ(ostrel_queue_stats_get(8, &stats), 2u);
    EXPECT_EQ(memcmp(&stats, &before, sizeof(stats)), 0);
    sdk::qos::tm_debug_stats_s d{};
    EXPECT_EQ(ostrel_tm_debug_stats_get(8, &d, false), 2u);
    EXPECT_EQ(ostrel_tm_debug_stats_get(13, nullptr, true), 2u);
    EXPECT_EQ(ostrel_tm_debug_stats_get(9, nullptr, false), 2u);
    EXPECT_EQ(ostrel_tm_clear_iq_stats(8, 0), 2u);
    EXPECT_EQ(ostrel_queue_stats_clear(13), 0u);
    EXPECT_EQ(rec.seen, std::vector<std::string>{});
    const auto t = traces.get();
    ASSERT_GE(t.size(), 5u);
    EXPECT_EQ(t[0], "1 8 is not a valid TM port");
    EXPECT_EQ(t[1], "1 Failed to get iq stats for port 8 queue 0, err 2");
    EXPECT_EQ(count_of(t, "1 Failed to get oq stats for port 8 queue 31, err 2"), 1u);
    EXPECT_EQ(count_of(t, "1 Debug stats struct is NULL but reset is not issued"), 1u);
    EXPECT_EQ(traces.raw()[0].rfind("1 [ostrel_tm_queue_stats.cpp:", 0), 0u) << traces.raw()[0];
}

// One PF port with eight queues (a process without breakout programming):
// port 0 owns flattened queues 0 to 7, the other PF ports none.
TEST_F(Tm, PfPortsFollowThePfQueueMapping) {
    {
        pal_recorder rec;
        tm_queue_stats_s stats = {};
        EXPECT_EQ(ostrel_queue_stats_get(0, &stats), 0u);
        for (uint32_t q = 0; q < 8; q++) {
            EXPECT_EQ(count_of(rec.seen, w(0x41e43108, q)), 1u) << q;        // IQ index = flattened queue
            EXPECT_EQ(count_of(rec.seen, r(0x41e40280 + 4 * q)), 1u) << q;  // its input peak
            EXPECT_EQ(count_of(rec.seen, r(0x41c00580 + 4 * q)), 1u) << q;  // its output peak
        }
        EXPECT_EQ(stats.iq[8].valid, 0);
        uint8_t first = 0, last = 0;
        EXPECT_EQ(ostrel_tm_get_pf_stats_range_q_range(0, &first, &last), 0u);
        EXPECT_EQ(first, 0);
        EXPECT_EQ(last, 7);
        EXPECT_EQ(ostrel_tm_get_pf_stats_range_q_range(3, &first, &last), 2u);
    }
    pal_recorder rec;
    trace_capture traces;
    tm_queue_stats_s stats = {};
    EXPECT_EQ(ostrel_queue_stats_get(3, &stats), 0u);
    EXPECT_EQ(rec.seen, std::vector<std::string>{});
    for (uint32_t q = 0; q < 8; q++) {
        EXPECT_EQ(stats.iq[q].valid, 1);
        EXPECT_EQ(stats.iq[q].queue_id, q);
        EXPECT_EQ(stats.oq[q].valid, 1);
        EXPECT_EQ(stats.oq[q].queue_id, q);
    }
    // Each of the three input reads reports the failed mapping.
    EXPECT_EQ(count_of(traces.get(), "5 Failed to get PF to PB iq mapping for port 3 iq 2, err 2"), 3u);
    EXPECT_EQ(count_of(traces.get(), "5 Failed to get PF to PB oq mapping for port 3 oq 2"), 1u);
}

TEST_F(Tm, QueueValuesAndScaling) {
    pal_recorder rec;
    rec.set(0x41e40a80 + 4 * 3, {10});  // input peak, PB port 2 queue 3: cells
    rec.set(0x41c00d00 + 4 * 3, {10});  // output peak: as counted
    rec.set(0x41e42e70, {0x00030002, 0x00000004});
    rec.set(0x41c0a280, {0xffff8007});  // depth: bits 0-14
    ostrel_queue_req_s iq[32] = {}, oq[32] = {};
    iq[0] = oq[0] = {1, 3};
    tm_queue_stats_s stats = {};
    EXPECT_EQ(ostrel_populate_queue_stats(9, iq, oq, &stats), 0u);
    const tm_iq_stats_s& i = stats.iq[0];
    EXPECT_EQ(i.buffer_occupancy, 2u * 384);
    EXPECT_EQ(i.per_queue_shared_occupancy, 3u * 384);
    EXPECT_EQ(i.accounting_group_occupancy, 4u * 384);
    EXPECT_EQ(i.buffer_peak_occupancy, 3840u);
    EXPECT_EQ(i.peak_per_queue_shared_occupancy, 3840u);
    EXPECT_EQ(i.peak_accounting_group_occupancy, 0u);
    const tm_oq_stats_s& o = stats.oq[0];
    EXPECT_EQ(o.peak_occupancy, 10u);
    EXPECT_EQ(o.depth, 7u);
    EXPECT_EQ(count_of(rec.seen, w(0x41c0a27c, 3 << 3 | 2)), 1u);  // depth select: queue 3, PB port 2
}

TEST_F(Tm, QueueClearsPerPortClass) {
    struct {
        uint32_t port;
        size_t iq_clears, oq_clears;
    } cases[] = {{11, 32, 32}, {0, 8, 8}, {3, 0, 0}, {8, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        pal_recorder rec;
        EXPECT_EQ(ostrel_queue_stats_clear(c.port), 0u);
        EXPECT_EQ(count_of(rec.seen, w(0x41e43110, 0)), c.iq_clears);
        EXPECT_EQ(count_of(rec.seen, w(0x41c0a1b0, 0)), c.oq_clears);
    }
    // A TM port 10 clear puts the queue's offset into the IQ index and
    // zero-writes the queue's peak registers.
    pal_recorder rec;
    EXPECT_EQ(ostrel_tm_clear_iq_stats(10, 5), 0u);
    EXPECT_EQ(ostrel_tm_clear_oq_stats(10, 5), 0u);
    EXPECT_EQ(rec.writes(), (std::vector<std::string>{w(0x41e43118, 1 << 3), w(0x41e43108, 37), w(0x41e43110, 0),
                                                      w(0x41e43114, 0), w(0x41e40e80 + 20, 0), w(0x41c0a1b8, 3 << 2),
                                                      w(0x41c0a1a4, 5), w(0x41c0a1b0, 0), w(0x41c0a1b4, 0),
                                                      w(0x41c01100 + 20, 0)}));
}

TEST_F(Tm, DebugStatisticsWords) {
    pal_recorder rec;
    rec.set_counter40(in_reg(R20, 2), 0, 0x100000005);
    rec.set_counter40(in_reg(R90, 2), 0, 1);
    rec.set_counter40(in_reg(R90, 2), 1, 2);
    rec.set_counter40(in_reg(R90, 4), 0, 1);
    rec.set_counter40(in_reg(R90, 4), 2, 3);
    rec.set_counter40(in_reg(R90, 0), 2, 4);
    rec.set_counter40(RA0, 1, 6);
    // RB0: SOP 16 bits, then a 40-bit EOP counter cut to 32 bits.
    rec.set(in_reg(RB0, 2), {0x0005abcd, 0x00000001, 0});
    rec.set(RX[2], {0x00070009, 0, 0});

    sdk::qos::tm_debug_stats_s s;
    EXPECT_EQ(ostrel_tm_debug_stats_get(9, &s, false), 0u);
    auto w9 = words_of(s);
    EXPECT_EQ(w9[0], 0xabcdu);
    EXPECT_EQ(w9[1], 0x00010005u);
    EXPECT_EQ(w9[2], 9u);
    EXPECT_EQ(w9[3], 7u);
    EXPECT_EQ(w9[5], 5u);
    EXPECT_EQ(w9[24], 1u);
    EXPECT_EQ(w9[25], 2u);
    EXPECT_EQ(w9[26], 0u);
    EXPECT_EQ(count_of(rec.seen, r(in_reg(R90, 2) + 12)), 0u);  // PB port 2's R90 is 3 words

    EXPECT_EQ(ostrel_tm_debug_stats_get(11, &s, false), 0u);
    auto w11 = words_of(s);
    EXPECT_EQ(std::vector<uint32_t>(w11.begin() + 21, w11.begin() + 27), (std::vector<uint32_t>{0, 0, 0, 1, 0, 3}));

    EXPECT_EQ(ostrel_tm_debug_stats_get(0, &s, false), 0u);
    auto w0 = words_of(s);
    EXPECT_EQ(w0[23], 4u);
    EXPECT_EQ(w0[25], 6u);

    uint64_t drops = 0;
    ostrel_tm_get_pb_drops(&drops);
    EXPECT_EQ(drops, 0x100000005ull + 1 + 2 + 1 + 3 + 4 + 6);
}

TEST_F(Tm, DebugStatisticsReset) {
    {
        // TM ports 1 to 7 stand for nothing of their own.
        pal_recorder rec;
        sdk::qos::tm_debug_stats_s s;
        memset(&s, 0x5a, sizeof(s));
        EXPECT_EQ(ostrel_tm_debug_stats_get(3, &s, true), 0u);
        EXPECT_EQ(words_of(s), std::vector<uint32_t>(37, 0x5a5a5a5a));
        EXPECT_EQ(rec.seen, std::vector<std::string>{});
    }
    pal_recorder rec;
    EXPECT_EQ(ostrel_tm_debug_stats_get(9, nullptr, true), 0u);
    std::vector<std::string> want;
    zero_words(&want, in_reg(RB0, 2), 3);
    zero_words(&want, RX[2], 3);
    zero_words(&want, in_reg(R20, 2), 5);
    zero_words(&want, in_reg(R40, 2), 5);
    zero_words(&want, in_reg(R60, 2), 5);
    zero_words(&want, in_reg(R80, 2), 4);
    zero_words(&want, in_reg(R90, 2), 3);
    EXPECT_EQ(rec.seen, want);
}

TEST_F(Tm, SummaryAndItsReset) {
    pal_recorder rec;
    rec.set_counter40(in_reg(R60, 5), 3, 11);
    rec.set(0x324d0550, {7});
    rec.set(0x32490550, {8});
    rec.set(0x325504e0, {100, 0x1, 0});  // 40 bits: 0x1_00000064
    rec.set(0x325104e0, {1, 0, 0});
    rec.set(0x324d0530, {20, 0, 0});
    rec.set(0x32490530, {30, 0, 0});
    rec.set(RB0, {0x00640000, 0, 0});    // EOP-in 100
    rec.set(RX[0], {0x005a0000, 0, 0});  // EOP-out 90
    sdk::qos::tm_debug_stats_summary_s sum;
    memset(&sum, 0xff, sizeof(sum));
    EXPECT_EQ(ostrel_tm_stats_summary_get(&sum), 0u);
    EXPECT_EQ(sum.uplink_in, 100u);
    EXPECT_EQ(sum.uplink_out, 90u);
    EXPECT_EQ(sum.pt_tx_in, 0x100000065u);
    EXPECT_EQ(sum.pr_rx_out, 50u);
    EXPECT_EQ(sum.pb_drops, 11u);
    EXPECT_EQ(sum.prd_drops, 15u);
    EXPECT_EQ(sum.pf_drops, 0u);  // no breakout mode programmed: no PF port enabled

    rec.clear_seen();
    EXPECT_EQ(ostrel_tm_stats_summary_reset(), 0u);
    // The uplink clear writes its own address list, three words each.
    std::vector<std::string> uplink;
    for (uint64_t reg : {0x41e403b0, 0x41c00540, 0x41e407a0, 0x41c00900, 0x41e40ba0, 0x41c00cb0, 0x41e40fa0,
                         0x41c010b0, 0x41e413a0, 0x41c014b0, 0x41e417a0, 0x41c018f0}) {
        zero_words(&uplink, reg, 3);
    }
    const auto writes = rec.writes();
    EXPECT_NE(std::search(writes.begin(), writes.end(), uplink.begin(), uplink.end()), writes.end());
    rec.set(0x32490550, {2});
    EXPECT_EQ(ostrel_tm_stats_summary_get(&sum), 0u);
    EXPECT_EQ(sum.prd_drops, 2u);
    EXPECT_EQ(sum.pb_drops + sum.uplink_in + sum.uplink_out + sum.pt_tx_in + sum.pr_rx_out, 0u);
}

TEST_F(Tm, XoffView) {
    pal_recorder rec;
    // Both sides of PB port 0 hold queue 0 in XOFF: still queue 0.
    rec.set(0x41e43420, {0x1, 0x10, 0x2, 0x20, 0, 0});
    rec.set(0x41c0a720, {0x1, 0x4, 0x40, 0x8, 0x9});
    // Headroom map of PB port 0: queues 0 to 3 in group 5, queue 3 not enabled.
    rec.set(0x41e42440, {0x7, 5 | 5 << 3 | 5 << 6 | 5 << 9, 0, 0});
    // PB port 2 (words 0-3): queue 1 in XOFF shares group 2 with queue 31; PB
    // port 3 (words 4-7): queue 10's group 4 crosses a word boundary and
    // brings queue 0.
    rec.set(0x41e42a40, {0x80000002, 2u << 3, 0, 2u << 29, 1u << 10 | 1, 4, 1, 0});
    rec.set(0x41e43428, {0x2, 0x400});
    // The PFC queue blocks' XOFF counters: the last block's stay.
    rec.set(0x60249824, {0x99});
    rec.set(0x60268824, {0x11, 0x102});
    rec.set(0x60268410, {0x22, 0x3});
    ostrel_pb_pf_xoff_s x;
    memset(&x, 0xff, sizeof(x));
    EXPECT_EQ(ostrel_get_pb_pf_xoff(&x), 0u);
    EXPECT_EQ(x.pf_xoff_rx, 0x200000011ull);
    EXPECT_EQ(x.pf_xoff_tx, 0x300000022ull);
    EXPECT_EQ(x.rxdma_acc_q_xoff, 0u);
    const uint64_t live[6] = {0x1, 0x10, 0x2 | 0x4, 0x400 | 0x40, 0x8, 0x9};
    for (int p = 0; p < 6; p++) EXPECT_EQ(x.pb_live_xoff[p], live[p]) << p;
    EXPECT_EQ(x.pf0_xoff, live[0]);
    EXPECT_EQ(x.udma0_xoff, live[2]);
    EXPECT_EQ(x.udma1_xoff, live[3]);
    EXPECT_EQ(x.pf0_class_xoff, 0x7u);  // queue 3 is not enabled
    EXPECT_EQ(x.udma0_class_xoff, 0x80000006ull);
    EXPECT_EQ(x.udma1_class_xoff, 0x441ull);
    EXPECT_EQ(x.rxdma_to_pb2_xoff + x.rxdma_to_pb3_xoff + x.pb0_port_xoff, 0u);
}

// The lock is set up once per process: a second set-up while a worker holds
// it leaves it held; a forked child (whose copy may be held) sets it up anew.
TEST_F(Tm, LockSetUpOncePerProcessAndAgainInAForkedChild) {
    ostrel_tm_utils_init();
    ASSERT_NE(g_tm_ctx, nullptr);
    ASSERT_EQ(pthread_spin_lock(g_tm_ctx), 0);
    ostrel_tm_utils_init();
    EXPECT_EQ(pthread_spin_trylock(g_tm_ctx), EBUSY);
    auto child = apitest::in_child([] {
        ostrel_tm_utils_init();
        const int rc = pthread_spin_trylock(g_tm_ctx);
        if (rc == 0) pthread_spin_unlock(g_tm_ctx);
        return std::to_string(rc);
    });
    EXPECT_EQ(child.out, "0");
    pthread_spin_unlock(g_tm_ctx);
}

}  // namespace
