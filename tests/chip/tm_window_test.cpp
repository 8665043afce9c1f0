// The traffic manager's select/data windows through the emulated card's
// console (the telnet back-end): each window answers by the selection its
// select registers hold, and a clear zeroes that selection only.
#include <cstdlib>

#include <gtest/gtest.h>

#include "api/jvx_util.h"
#include "asicpd_ostrel/ostrel_tm.h"
#include "sdk/lib/pal/card_sdk.h"
#include "tests/api/api_test_util.h"
#include "tests/support/emu_ctl.h"

namespace {

class TmWindows : public ::testing::Test {
  protected:
    // The dispatch layer picks its back-end once per process.
    static void SetUpTestSuite() {
        std::string port = emu::ctl("telnet 0");
        while (!port.empty() && port.back() == '\n') port.pop_back();
        setenv("PAL_TELNET_IPADDR", "127.0.0.1", 1);
        setenv("PAL_TELNET_PORT", port.c_str(), 1);
    }
    void SetUp() override {
        emu::reset();
        auto cards = emu::cards();
        ASSERT_EQ(cards.size(), 1u);
        jvx_card_handle_s handle{apitest::card_uuid(cards[0].serial), ""};
        std::string err;
        ASSERT_EQ(jvx_card_sdk_init(&handle, err), JVX_STATUS_OK) << err;
        ostrel_tm_utils_init();
    }

    // What the chip counts for one selection, written as the chip's own
    // register interface would: select fields, then the data words.
    static void seed(std::initializer_list<std::pair<uint64_t, uint32_t>> selects, uint64_t data,
                     std::initializer_list<uint32_t> words) {
        for (const auto& [reg, value] : selects) pal_reg_wr32(reg, value);
        for (uint32_t w : words) {
            pal_reg_wr32(data, w);
            data += 4;
        }
    }
};

TEST_F(TmWindows, InputQueueCountersBySelection) {
    seed({{0x41e43118, 1 << 3}, {0x41e43108, 37}}, 0x41e43110, {0x1234, 0x5});  // TM port 10, queue 5
    seed({{0x41e43108, 5}}, 0x41e43110, {0x99, 0});                             // TM port 9, queue 5
    uint64_t v = 0;
    EXPECT_EQ(ostrel_tm_get_input_port_monitor(10, 5, &v), 0u);
    EXPECT_EQ(v, 0x500001234ull);
    EXPECT_EQ(ostrel_tm_get_input_port_monitor(9, 5, &v), 0u);
    EXPECT_EQ(v, 0x99u);
    EXPECT_EQ(ostrel_tm_get_input_port_monitor(11, 5, &v), 0u);  // group 2: nothing counted
    EXPECT_EQ(v, 0u);

    EXPECT_EQ(ostrel_tm_clear_iq_stats(10, 5), 0u);
    EXPECT_EQ(ostrel_tm_get_input_port_monitor(10, 5, &v), 0u);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(ostrel_tm_get_input_port_monitor(9, 5, &v), 0u);
    EXPECT_EQ(v, 0x99u);
}

TEST_F(TmWindows, QueueStatisticsOfAPort) {
    // TM port 12 (PB port 5), queue 3.
    seed({{0x41c0a1b8, 5 << 2}, {0x41c0a1a4, 3}}, 0x41c0a1b0, {0x42, 0});
    seed({{0x41c0a27c, 3 << 3 | 5}}, 0x41c0a280, {0x11, 0, 0});
    // Occupancy select word of TM port 12 queue 3: 1 | 2 << 1 | 3 << 3 | 19 << 9 | 3 << 14.
    seed({{0x41e42e28, 1 | 2 << 1 | 3 << 3 | 19 << 9 | 3 << 14}}, 0x41e42e70, {0x00020001, 0, 0});
    pal_reg_wr32(0x41e41680 + 12, 10);  // input peak, PB port 5 queue 3
    tm_queue_stats_s stats = {};
    EXPECT_EQ(ostrel_queue_stats_get(12, &stats), 0u);
    EXPECT_EQ(stats.oq[3].port_monitor, 0x42u);
    EXPECT_EQ(stats.oq[3].depth, 0x11u);
    EXPECT_EQ(stats.oq[2].port_monitor, 0u);
    EXPECT_EQ(stats.oq[2].depth, 0u);
    EXPECT_EQ(stats.iq[3].buffer_occupancy, 384u);
    EXPECT_EQ(stats.iq[3].per_queue_shared_occupancy, 2u * 384);
    EXPECT_EQ(stats.iq[3].buffer_peak_occupancy, 3840u);
    EXPECT_EQ(stats.iq[4].buffer_occupancy, 0u);

    EXPECT_EQ(ostrel_queue_stats_clear(12), 0u);
    tm_queue_stats_s after = {};
    EXPECT_EQ(ostrel_queue_stats_get(12, &after), 0u);
    EXPECT_EQ(after.oq[3].port_monitor, 0u);
    EXPECT_EQ(after.iq[3].buffer_peak_occupancy, 0u);
    EXPECT_EQ(after.oq[3].depth, 0x11u);  // a depth is state, not a counter
}

}  // namespace
