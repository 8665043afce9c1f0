// The PFC block against the recording back-end. The breakout mode is
// programmed once per process, so each mode runs in a child of its own.
#include <algorithm>
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "asicpd_ostrel/asicpd.h"
#include "asicpd_ostrel/ostrel_qos.h"
#include "asicpd_ostrel/ostrel_xrpfc.h"
#include "tests/api/api_test_util.h"
#include "tests/chip/chip_test_util.h"
#include "tests/support/pal_record.h"

namespace {

using namespace chiptest;
using paltest::pal_recorder;

uint64_t port_reg(uint32_t p, uint64_t off) { return 0x60241000 + 0x1000 * p + off; }
uint64_t queue_reg(uint32_t f, uint64_t off) { return 0x60249000 + 0x1000 * f + off; }

// Runs fn in a child with a fresh breakout state; "" means it passed, else
// the text says what failed.
void in_mode_child(uint32_t mode, const std::function<std::string()>& fn) {
    auto r = apitest::in_child([&] {
        if (mode != ~0u && ostrel_xrpfc_program_breakout_mode(0, mode) != 0) return std::string("breakout refused");
        return fn();
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "") << r.err;
}

#define CHILD_CHECK(cond) \
    if (!(cond)) return std::string("line ") + std::to_string(__LINE__) + ": " #cond

TEST(Xrpfc, QosStartValues) {
    EXPECT_EQ(ostrel_pd_qos_num_pf_ports(), 1u);
    EXPECT_EQ(ostrel_pd_qos_max_pf_qs(), 8u);
    EXPECT_EQ(ostrel_pd_qos_sxdma_cos(), 14u);
    EXPECT_EQ(ostrel_pd_qos_admin_cos(), 15u);
    EXPECT_EQ(ostrel_pd_qos_max_txdma_iqs(), 16u);
}

TEST(Xrpfc, BreakoutModes) {
    in_mode_child(5, [] {
        pal_recorder rec;
        CHILD_CHECK(ostrel_pd_qos_num_pf_ports() == 8);
        CHILD_CHECK(ostrel_pd_qos_max_pf_qs() == 4);
        // Programmed once: a second call changes nothing.
        CHILD_CHECK(ostrel_xrpfc_program_breakout_mode(0, 0) == 0);
        CHILD_CHECK(rec.seen.empty());
        CHILD_CHECK(ostrel_pd_qos_max_pf_qs() == 4);
        return std::string();
    });
    in_mode_child(~0u, [] {
        pal_recorder rec;
        CHILD_CHECK(ostrel_xrpfc_program_breakout_mode(0, 1) == 255);
        CHILD_CHECK(ostrel_xrpfc_program_breakout_mode(0, 11) == 255);
        CHILD_CHECK(rec.seen.empty());
        CHILD_CHECK(ostrel_xrpfc_program_breakout_mode(0, 5) == 0);
        // Four queues per port: both queue-count mode registers 0, then one
        // PFC class word per port and queue, to both class registers.
        CHILD_CHECK(rec.seen.size() == 2 + 2 * 8 * 4);
        CHILD_CHECK(rec.seen[0] == w(0x602400b0, 0) && rec.seen[1] == w(0x602400d8, 0));
        CHILD_CHECK(rec.seen.back() == w(0x602400a8, 1 << 24 | 7 << 16 | 3 << 8));
        return std::string();
    });
}

TEST(Xrpfc, PfDropsAccumulateUntilCleared) {
    {
        // No breakout mode: no enabled port, no access.
        pal_recorder rec;
        uint64_t total = 99;
        ostrel_tm_get_pf_drops(&total);
        EXPECT_EQ(total, 0u);
        EXPECT_TRUE(rec.seen.empty());
    }
    in_mode_child(0, [] {
        pal_recorder rec;
        rec.set(queue_reg(3, 0x818), {5, 0x1});  // RX drops of port 0 queue 3: 47 bits
        uint64_t total = 0;
        ostrel_tm_get_pf_drops(&total);
        CHILD_CHECK(total == 0x100000005ull);
        ostrel_tm_get_pf_drops(&total);
        CHILD_CHECK(total == 2 * 0x100000005ull);
        ostrel_tm_clear_pf_drops();
        rec.set(queue_reg(3, 0x818), {1, 0});
        ostrel_tm_get_pf_drops(&total);
        CHILD_CHECK(total == 1);
        // High word before low word, TX before RX, as the chip latches them.
        CHILD_CHECK(std::find(rec.seen.begin(), rec.seen.end(), r(queue_reg(3, 0x81c))) <
                    std::find(rec.seen.begin(), rec.seen.end(), r(queue_reg(3, 0x818))));
        CHILD_CHECK(std::find(rec.seen.begin(), rec.seen.end(), r(queue_reg(3, 0x400))) <
                    std::find(rec.seen.begin(), rec.seen.end(), r(queue_reg(3, 0x800))));
        return std::string();
    });
}

TEST(Xrpfc, PauseCountersAndTheirSum) {
    pal_recorder rec;
    for (uint32_t i = 0; i <= 8; i++) rec.set(port_reg(2, 0x400 + 8 * i), {i + 1, 0});
    xrpfc_port_stats_s s;
    EXPECT_EQ(ostrel_xrpfc_get_pause_stats(2, &s), 0u);
    EXPECT_EQ(s.words[10], 1u);
    EXPECT_EQ(s.words[11], 2u);
    EXPECT_EQ(s.words[19], 2u + 3 + 4 + 5 + 6 + 7 + 8 + 9);
    EXPECT_EQ(count_of(rec.writes(), w(port_reg(2, 0x000), 1)), 1u);  // TX counters latched
    // The sum is taken afresh, whatever the words held.
    g_xrpfc_port_stats[2].words[11] = 1000;
    EXPECT_EQ(ostrel_xrpfc_get_pause_stats(2, &s), 0u);
    EXPECT_EQ(s.words[19], 1000u + 2 + 3 + 4 + 5 + 6 + 7 + 8 + 9 + 3 + 4 + 5 + 6 + 7 + 8 + 9);
    EXPECT_EQ(ostrel_xrpfc_clear_pause_stats(2), 0u);
    EXPECT_EQ(g_xrpfc_port_stats[2].words[19], 0u);

    trace_capture traces;
    rec.clear_seen();
    ostrel_xrpfc_port_stats_accumulate(9, XRPFC_DIR_TX | XRPFC_DIR_RX);
    EXPECT_TRUE(rec.seen.empty());
    EXPECT_EQ(traces.get(), (std::vector<std::string>{"1 Invalid TM port 9", "1 Invalid TM port 9"}));
}

// The tables hold eight ports and 32 flattened queues: no port or queue
// number reaches past them.
TEST(Xrpfc, PfStatisticsStayInsideTheTables) {
    sdk::qos::pf_stats_s stats;
    memset(&stats, 0x5a, sizeof(stats));
    const sdk::qos::pf_stats_s before = stats;
    pal_recorder rec;
    // Eight queues per port: an odd port's queues are its even neighbour's.
    EXPECT_EQ(ostrel_xrpfc_get_queue_stats(1, &stats), 2u);
    EXPECT_EQ(ostrel_xrpfc_get_queue_stats(7, &stats), 2u);
    EXPECT_EQ(ostrel_xrpfc_get_queue_stats(8, &stats), 2u);
    EXPECT_EQ(ostrel_xrpfc_get_queue_stats(0, nullptr), 255u);
    EXPECT_EQ(ostrel_xrpfc_clear_queue_stats(7), 2u);
    EXPECT_EQ(sdk::asic::pd::asicpd_pf_stats_get(7, &stats, true), 0u);
    EXPECT_EQ(sdk::asic::pd::asicpd_pf_stats_get(300, &stats, true), 0u);  // port 44
    EXPECT_EQ(memcmp(&stats, &before, sizeof(stats)), 0);
    EXPECT_TRUE(rec.seen.empty());

    in_mode_child(5, [] {
        // Four queues per port: port 7 owns flattened queues 28 to 31.
        pal_recorder rec;
        rec.set(queue_reg(31, 0x810), {12, 0});
        rec.set(queue_reg(31, 0xa00), {0xfff3});
        rec.set(queue_reg(31, 0x600), {0xfff2});
        sdk::qos::pf_stats_s s = {};
        CHILD_CHECK(sdk::asic::pd::asicpd_pf_stats_get(7, &s, false) == 0);
        CHILD_CHECK(s.ingress[3].valid == 1 && s.ingress[3].queue == 3 && s.ingress[3].pkt_count == 12);
        CHILD_CHECK(s.ingress[3].queue_size == 0xff3u * 1024);
        CHILD_CHECK(s.egress[3].queue_size == 0x3f2u * 1024);
        CHILD_CHECK(s.ingress[4].valid == 0);
        CHILD_CHECK(sdk::asic::pd::asicpd_pf_stats_get(7, nullptr, true) == 0);
        CHILD_CHECK(g_xrpfc_queue_stats[31].words[XRPFC_Q_RX_PACKETS] == 0);
        // Nothing past queue block 31 (0x60268000).
        for (const auto& s : rec.seen) {
            CHILD_CHECK(s.find("0x60269") == std::string::npos && s.find("0x6026a") == std::string::npos);
        }
        return std::string();
    });
}

TEST(Xrpfc, ConfigurationAccessorsRefuseBadNumbers) {
    pal_recorder rec;
    trace_capture traces;
    uint32_t a = 0, b = 0, c = 0;
    EXPECT_EQ(ostrel_xrpfc_pfc_program(0, 0, 8, true), 8u);
    EXPECT_EQ(ostrel_xrpfc_set_queue_rx_threshold(32, 1, 2, 3), 2u);
    EXPECT_EQ(ostrel_xrpfc_get_port_rx_threshold(8, &a, &b), 2u);
    EXPECT_EQ(ostrel_xrpfc_q_sched_program(32, 0, 1, 0), 2u);
    EXPECT_EQ(ostrel_xrpfc_rx_port_flush_done(8), 0u);
    EXPECT_EQ(ostrel_xrpfc_is_tx_queue_empty(32), 0u);
    EXPECT_EQ(ostrel_xrpfc_headroom_get(40, &c), 2u);
    EXPECT_TRUE(rec.seen.empty());
    EXPECT_EQ(traces.get(), (std::vector<std::string>{
                                "1 PFC program, invalid COS 8",
                                "1 Set queue RX threshold, invalid qid 32",
                                "1 Get port RX threshold, invalid port id 8",
                                "1 Scheduler program, invalid PF Q 32",
                                "1 RX port flush done, invalid port id 8",
                                "1 Get queue RX threshold, invalid qid 40",
                                "1 Failed to get XRPFC headroom for queue 40, err 2",
                            }));
    // Fields are replaced, the rest of the register kept.
    rec.fill = 0xffffffff;
    EXPECT_EQ(ostrel_xrpfc_set_queue_rx_threshold(5, 256, 128, 120), 0u);
    EXPECT_EQ(rec.writes(), (std::vector<std::string>{w(queue_reg(5, 0x200), 0xfffff100),
                                                      w(queue_reg(5, 0x204), 0xff078080)}));
    EXPECT_EQ(ostrel_xrpfc_headroom_get(5, &c), 0u);
    EXPECT_EQ(c, 128u);
    EXPECT_EQ(ostrel_xrpfc_pfc_program(3, 2, 5, true), 0u);
    EXPECT_EQ(rec.writes().back(), w(0x602400a8, 1 << 24 | 3 << 16 | 2 << 8 | 1 << 5));
}

}  // namespace
