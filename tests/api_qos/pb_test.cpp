// The packet-buffer register views and the packet-buffer statistics clear
// against the emulated card's register window.
#include <gtest/gtest.h>

#include "api/jvx_qos_pb.h"
#include "tests/api_qos/qos_fixture.h"

namespace {

using qostest::QosApi;

// Address and value go to the emulator's control command in decimal.
void reg_write(uint64_t pa, uint32_t value) {
    emu::ctl("reg 0 write " + std::to_string(pa) + " " + std::to_string(value));
}
// The emulator answers a register read in hex; stoul throws if the reply is not a number.
uint32_t reg_read(uint64_t pa) { return std::stoul(emu::ctl("reg 0 read " + std::to_string(pa)), nullptr, 16); }

using PbViews = QosApi;

TEST_F(PbViews, AccountingGroupsAndSharedPools) {
    // As the expectations read a group word, bits 0-12 are the max threshold in units of 4, bits
    // 13-15 the alpha and the bits from 16 the pool. So all ones gives 8191*4 = 32764, alpha 7 and
    // pool 7.
    reg_write(0x41e42480, 0xffffffff);
    // Group 31's word sits 31*4 bytes past group 0's: pool 3, alpha 2 and 100*4 = 400.
    reg_write(0x41e42480 + 4 * 31, 3 << 16 | 2 << 13 | 100);
    jvx_qos_pb_acc_group_get_rsp_s rsp;
    // Group 32 is out of range. The call reports it and returns GENERIC_ERR, keeping the groups
    // read before it, while group 1, listed after it, is never read.
    EXPECT_EQ(jvx_qos_pb_acc_group_get({handle, {0, 31, 32, 1}}, &rsp), JVX_STATUS_GENERIC_ERR);
    ASSERT_EQ(rsp.groups.size(), 2u);
    EXPECT_EQ(rsp.groups[0].group, 0);
    EXPECT_EQ(rsp.groups[0].pool, 7);
    EXPECT_EQ(rsp.groups[0].alpha, 7);
    EXPECT_EQ(rsp.groups[0].max_threshold, 32764u);
    EXPECT_EQ(rsp.groups[1].group, 31);
    EXPECT_EQ(rsp.groups[1].pool, 3);
    EXPECT_EQ(rsp.groups[1].alpha, 2);
    EXPECT_EQ(rsp.groups[1].max_threshold, 400u);
    EXPECT_EQ(rsp.error,
              prefix() + "ERROR - Invalid accounting group value 32, please specify values between 0 and 31\n");

    jvx_qos_pb_acc_group_get_rsp_s all;
    // An empty group list means all 32 groups.
    EXPECT_EQ(jvx_qos_pb_acc_group_get({handle, {}}, &all), JVX_STATUS_OK);
    EXPECT_EQ(all.groups.size(), 32u);
    EXPECT_EQ(all.error, "");

    reg_write(0x41e42660, 0x12345);  // bits 0-12: 0x345
    jvx_qos_pb_sp_get_rsp_s sp;
    // The same rule holds for pools: 9 stops the list after pool 0, whose threshold is 0x345*4 =
    // 3348.
    EXPECT_EQ(jvx_qos_pb_sp_get({handle, {0, 9}}, &sp), JVX_STATUS_GENERIC_ERR);
    ASSERT_EQ(sp.pools.size(), 1u);
    EXPECT_EQ(sp.pools[0].max_threshold, 0x345u * 4);
    EXPECT_EQ(sp.error, prefix() + "ERROR - Invalid pool value 9, please specify values between 0 and 7\n");
}

// Every view checks its handle before it maps the card, the buffer
// configuration too.
TEST_F(PbViews, HandleChecks) {
    // The UUID's last character is not hex, so the handle is refused; with an empty BDF, the error
    // text shows "()".
    const jvx_card_handle_s bad{"0a1b2c3d-0000-4242-aaaa-00000000000x", ""};
    const std::string text = "NIC " + bad.uuid + " () : ERROR - Invalid card handle\n";
    jvx_qos_pb_config_get_rsp_s config;
    EXPECT_EQ(jvx_qos_pb_config_get({bad, {}}, &config), JVX_STATUS_INVALID_INPUT);
    EXPECT_EQ(config.error, text);
    EXPECT_TRUE(config.configs.empty());
    jvx_qos_pb_config_get_rsp_s empty;
    // A fully empty handle is refused the same way, and nothing is filled in.
    EXPECT_EQ(jvx_qos_pb_config_get({{}, {}}, &empty), JVX_STATUS_INVALID_INPUT);
    EXPECT_TRUE(empty.configs.empty());
    jvx_qos_pb_acc_group_get_rsp_s groups;
    EXPECT_EQ(jvx_qos_pb_acc_group_get({bad, {}}, &groups), JVX_STATUS_INVALID_INPUT);
    EXPECT_EQ(groups.error, text);
    EXPECT_TRUE(groups.groups.empty());
    jvx_qos_pb_xoff_get_rsp_s xoff;
    EXPECT_EQ(jvx_qos_pb_xoff_get({bad}, &xoff), JVX_STATUS_INVALID_INPUT);
    EXPECT_TRUE(xoff.live_xoff.empty());
    // The statistics clear refuses the same handle with the same text.
    jvx_card_pb_stats_clear_req_s clear{bad, 1, 1, 1};
    jvx_card_pb_stats_clear_rsp_s cleared;
    EXPECT_EQ(jvx_card_pb_stats_clear(&clear, &cleared), JVX_STATUS_INVALID_INPUT);
    EXPECT_EQ(cleared.error, text);
}

TEST_F(PbViews, BufferConfiguration) {
    // PB port 1, queue 0: 0x41e42c00 + 8 x ((-3 x 32 + 0) mod 256) = 0x41e43100.
    const uint64_t lo = 10 | 20ull << 13 | 30ull << 26 | 0x1234ull << 39 | 5ull << 54 | 17ull << 57;
    // The 64-bit word goes in as two writes: the low half at the address, the high half 4 bytes
    // on.
    reg_write(0x41e43100, static_cast<uint32_t>(lo));
    reg_write(0x41e43104, static_cast<uint32_t>(lo >> 32));
    jvx_qos_pb_config_get_rsp_s one;
    EXPECT_EQ(jvx_qos_pb_config_get({handle, {1}}, &one), JVX_STATUS_OK);
    // One port gives 32 entries, one per input queue, so configs[0] is queue 0.
    ASSERT_EQ(one.configs.size(), 32u);
    const jvx_qos_pb_buf_config_s& c = one.configs[0];
    EXPECT_EQ(c.port, 1);
    EXPECT_EQ(c.iq, 0);
    EXPECT_EQ(c.max_threshold, 40u);
    EXPECT_EQ(c.sp_threshold, 80u);
    EXPECT_EQ(c.xoff_threshold, 120u);
    EXPECT_EQ(c.admit_offset, 0x1234u);
    EXPECT_EQ(c.alpha, 5);
    EXPECT_EQ(c.acc_group, 17);

    jvx_qos_pb_config_get_rsp_s all;
    EXPECT_EQ(jvx_qos_pb_config_get({handle, {}}, &all), JVX_STATUS_OK);
    // With no ports listed, PB ports 0 and 2 to 5 are read and port 1 is left out: 5 x 32 = 160.
    // So entry 32 is port 2's queue 0, and the last entry is port 5's queue 31.
    ASSERT_EQ(all.configs.size(), 160u);
    for (const auto& e : all.configs) EXPECT_NE(e.port, 1);
    EXPECT_EQ(all.configs[32].port, 2);
    EXPECT_EQ(all.configs[159].iq, 31);

    jvx_qos_pb_config_get_rsp_s bad;
    // Port 0's 32 entries are kept; port 6 then stops the list with an error.
    EXPECT_EQ(jvx_qos_pb_config_get({handle, {0, 6}}, &bad), JVX_STATUS_GENERIC_ERR);
    EXPECT_EQ(bad.configs.size(), 32u);
    EXPECT_EQ(bad.error,
              prefix() + "ERROR - Invalid packet-buffer port value 6, please specify values between 0 and 5\n");
}

TEST_F(PbViews, HeadroomMap) {
    // PB port 3 (words 4-7 of 0x41e42a40): queue 5 enabled in group 6.
    reg_write(0x41e42a40 + 16, 1 << 5);
    reg_write(0x41e42a40 + 20, 6 << 15);
    jvx_qos_pb_headroom_get_rsp_s one;
    // Entries come back in the order asked: queue 5 enabled in group 6, then queue 6 disabled.
    EXPECT_EQ(jvx_qos_pb_headroom_map_get({handle, {3}, {5, 6}}, &one), JVX_STATUS_OK);
    ASSERT_EQ(one.entries.size(), 2u);
    EXPECT_EQ(one.entries[0].enabled, 1);
    EXPECT_EQ(one.entries[0].group, 6);
    EXPECT_EQ(one.entries[1].enabled, 0);

    jvx_qos_pb_headroom_get_rsp_s all;
    // With no ports listed, the queue list is ignored and every queue of ports 0, 2 and 3 is
    // listed: 3 x 32 = 96.
    EXPECT_EQ(jvx_qos_pb_headroom_map_get({handle, {}, {40}}, &all), JVX_STATUS_OK);  // queues unused
    EXPECT_EQ(all.entries.size(), 96u);

    jvx_qos_pb_headroom_get_rsp_s range;
    // Queue 5 is read, then queue 40 stops the list.
    EXPECT_EQ(jvx_qos_pb_headroom_map_get({handle, {2}, {5, 40}}, &range), JVX_STATUS_GENERIC_ERR);
    EXPECT_EQ(range.entries.size(), 1u);
    EXPECT_EQ(range.error,
              prefix() + "ERROR - Invalid packet-buffer port input queue 40, please specify values between 0 and 31\n");

    // PB port 1 passes the range check and has no map: one text per queue.
    jvx_qos_pb_headroom_get_rsp_s port1;
    // Each failing queue adds its own line, no entry is kept, and the status is INVALID_INPUT
    // rather than GENERIC_ERR.
    EXPECT_EQ(jvx_qos_pb_headroom_map_get({handle, {1}, {0, 7}}, &port1), JVX_STATUS_INVALID_INPUT);
    EXPECT_TRUE(port1.entries.empty());
    EXPECT_EQ(port1.error, prefix() + "ERROR - Failed to get headroom-map for packet-buffer port 1 with iq 0\n" +
                               prefix() + "ERROR - Failed to get headroom-map for packet-buffer port 1 with iq 7\n");

    jvx_qos_pb_headroom_get_rsp_s high;
    // The headroom map accepts only PB ports 0 to 3, a narrower range than the buffer
    // configuration's 0 to 5.
    EXPECT_EQ(jvx_qos_pb_headroom_map_get({handle, {4}, {}}, &high), JVX_STATUS_GENERIC_ERR);
    EXPECT_EQ(high.error,
              prefix() + "ERROR - Invalid packet-buffer port value 4, please specify values between 0 and 3\n");
}

TEST_F(PbViews, Xoff) {
    reg_write(0x41e43420, 0x1);
    reg_write(0x41c0a720, 0x1);
    reg_write(0x41e43428, 0x4);  // PB port 2, queue 2 in XOFF ...
    reg_write(0x41e42a40, 0x5);  // ... shares enabled group 0 with queue 0
    jvx_qos_pb_xoff_get_rsp_s rsp;
    EXPECT_EQ(jvx_qos_pb_xoff_get({handle}, &rsp), JVX_STATUS_OK);
    EXPECT_EQ(rsp.error, "");
    // There is one live entry per PB port index; index 1 is the PB port without a TM port.
    const char* names[] = {"PF 0", "Unknown", "UDMA 0", "UDMA 1", "P4 Port 0", "P4 Port 1"};
    // Only PB ports 0 and 2 show live XOFF, from the values written at 0x41e43420 and 0x41e43428,
    // 4 bytes apart per port.
    const uint64_t live[] = {0x1, 0, 0x4, 0, 0, 0};
    ASSERT_EQ(rsp.live_xoff.size(), 6u);
    for (int p = 0; p < 6; p++) {
        EXPECT_EQ(rsp.live_xoff[p].port, names[p]);
        EXPECT_EQ(rsp.live_xoff[p].xoff, live[p]) << p;
    }
    EXPECT_EQ(rsp.num_pb_port_queues, 32);
    EXPECT_EQ(rsp.num_txdma_queues, 32);
    EXPECT_EQ(rsp.headroom_pb_port0_xoff, 0x1u);
    // 0x5 is the mask written at 0x41e42a40: queues 0 and 2.
    EXPECT_EQ(rsp.headroom_txdma0_queue_xoff, 0x5u);
    EXPECT_EQ(rsp.headroom_txdma1_queue_xoff, 0u);
}

// The debug registers of PB ports 0 and 2 to 5 (TM ports 0, 9 to 12); PB
// port 1 has no TM port. Words 0 of RB0, RX, R20 and R90.
std::vector<uint64_t> debug_regs(uint32_t pb) {
    const uint64_t rx[6] = {0x41c00540, 0x41c00900, 0x41c00cb0, 0x41c010b0, 0x41c014b0, 0x41c018f0};
    // RB0 and R20 step 0x400 per PB port, and R90's word sits 8 bytes into its block; RX addresses
    // come from the table because they share no single stride. For PB port 2 the four are
    // 0x41e40bb0, 0x41c00cb0, 0x41e40b20 and 0x41e40b98.
    return {0x41e403b0 + 0x400 * pb, rx[pb], 0x41e40320 + 0x400 * pb, 0x41e40390 + 0x400 * pb + 8};
}

TEST_F(PbViews, StatisticsClear) {
    for (uint32_t pb = 0; pb < 6; pb++) {
        // All 24 registers, PB port 1's included, start at 0x77 so that a clear shows as 0.
        for (uint64_t reg : debug_regs(pb)) reg_write(reg, 0x77);
    }
    jvx_card_pb_stats_clear_req_s nothing{handle, 0, 0, 0};
    jvx_card_pb_stats_clear_rsp_s rsp;
    // With every flag 0, nothing is cleared: the register still reads 0x77.
    EXPECT_EQ(jvx_card_pb_stats_clear(&nothing, &rsp), JVX_STATUS_OK);
    EXPECT_EQ(reg_read(debug_regs(0)[0]), 0x77u);

    // Drops and queues; TM port 8's 2 counts as success.
    jvx_card_pb_stats_clear_req_s req{handle, 1, 0, 1};
    EXPECT_EQ(jvx_card_pb_stats_clear(&req, &rsp), JVX_STATUS_OK);
    EXPECT_EQ(rsp.error, "");
    for (uint32_t pb = 0; pb < 6; pb++) {
        // PB port 1 has no TM port, so its registers keep 0x77; all four registers of every other
        // port read 0.
        for (uint64_t reg : debug_regs(pb)) EXPECT_EQ(reg_read(reg), pb == 1 ? 0x77u : 0u) << pb << " " << reg;
    }
}

}  // namespace
