// The packet-buffer queue map: decoding of hand-made replies, and the read
// against the emulated card.
#include <gtest/gtest.h>

#include "api/jvx_qos_queue_map.h"
#include "cardmsg/jvx_device_msg.h"
#include "tests/api_qos/qos_fixture.h"

namespace {

using qostest::ETH1_1;
using qostest::QosApi;

// "priority: block iq/oq, ..." per priority entry, "|" between entries.
std::string describe(const jvx_qos_pb_queue_map_get_rsp_s& rsp) {
    // Starts with the count, then lists each priority with its queues; a zero count gives "0 -"
    // with nothing after it.
    std::string s = std::to_string(rsp.count) + " -";
    for (const auto& p : rsp.priorities) {
        s += " " + std::to_string(p.priority) + ":";
        for (const auto& q : p.queues) {
            // Each queue prints its block name and its input/output queue numbers; an empty block
            // name still leaves its spaces.
            s += " " + q.block + " " + std::to_string(q.input_queue) + "/" + std::to_string(q.output_queue) + ",";
        }
        s += " |";
    }
    return s;
}

// The block name comes from the first two queue fields. Block 0 gives uplink_pf when the second
// field is 1 and uplink_pb when it is 0. Blocks 1, 2 and 3 give p4_ig, p4_eg and dma whatever the
// second field is, and block 7 gives an empty name.
TEST(QueueMapDecode, BlockNamesAndEmptyEntries) {
    zipc_qos_queue_map_get_msg_u msg{};
    jvx_qos_pb_queue_map_get_rsp_s rsp;
    // A zeroed reply decodes to no priorities.
    jvx_queue_map_populate_response({}, &msg, &rsp);
    EXPECT_EQ(describe(rsp), "0 -");

    msg.rsp.count = 2;
    msg.rsp.entries[0] = {4, 6, {{0, 1, 1, 2}, {0, 0, 3, 4}, {1, 0, 5, 6}, {2, 9, 7, 8}, {3, 0, 9, 10}, {7, 0, 11, 12}}};
    msg.rsp.entries[1] = {6, 0, {{3, 0, 1, 1}}};  // a priority without queues is still listed
    // Entry 1's count of 0 hides the queue stored in its first slot, so only the priority is
    // printed.
    jvx_queue_map_populate_response({}, &msg, &rsp);
    EXPECT_EQ(describe(rsp), "2 - 4: uplink_pf 1/2, uplink_pb 3/4, p4_ig 5/6, p4_eg 7/8, dma 9/10,  11/12, | 6: |");
}

TEST(QueueMapDecode, CountsBeyondTheReplyAreCut) {
    zipc_qos_queue_map_get_msg_u msg{};
    msg.rsp.count = 0x109;  // low byte 9
    // Every entry claims 200 queues, far more than the eight slots each one holds.
    for (auto& e : msg.rsp.entries) e.count = 200;
    msg.rsp.entries[7].priority = 7;
    msg.rsp.entries[7].queues[7] = {3, 0, 31, 30};
    jvx_qos_pb_queue_map_get_rsp_s rsp;
    jvx_queue_map_populate_response({}, &msg, &rsp);
    // The count's low byte 9 is cut to 8, the number of entries the reply holds.
    EXPECT_EQ(rsp.count, 8);
    ASSERT_EQ(rsp.priorities.size(), 8u);
    for (const auto& p : rsp.priorities) EXPECT_EQ(p.queues.size(), 8u);
    // Block 3 in the last slot of the last entry decodes as dma, so the cut keeps slot 7.
    EXPECT_EQ(rsp.priorities[7].queues[7].block, "dma");
    EXPECT_EQ(rsp.priorities[7].queues[7].input_queue, 31);
}

TEST_F(QosApi, QueueMapOfAPort) {
    jvx_qos_pb_queue_map_get_rsp_s rsp;
    ASSERT_EQ(jvx_qos_pb_queue_map_get({handle, port_uuid(ETH1_1)}, &rsp), JVX_STATUS_OK) << rsp.error;
    ASSERT_EQ(rsp.count, 8);
    ASSERT_EQ(rsp.priorities.size(), 8u);
    // The emulated card's entry for priority 2; find lets it sit among the other entries.
    std::string want = "2: uplink_pb 2/2, uplink_pf 2/2, p4_ig 2/2, p4_eg 2/10, dma 10/2, |";
    EXPECT_NE(describe(rsp).find(want), std::string::npos) << describe(rsp);
    EXPECT_EQ(sent(21), std::vector<std::string>{"op=0x10015 data=00000111"});

    // A card claiming more than the reply holds.
    emu::ctl("set 0 qos_count_claim 200");
    jvx_qos_pb_queue_map_get_rsp_s big;
    ASSERT_EQ(jvx_qos_pb_queue_map_get({handle, port_uuid(ETH1_1)}, &big), JVX_STATUS_OK) << big.error;
    // A claimed count of 200 is cut to 8 entries of 8 queues, as in the decode test.
    EXPECT_EQ(big.count, 8);
    ASSERT_EQ(big.priorities.size(), 8u);
    EXPECT_EQ(big.priorities[0].queues.size(), 8u);

    // No device role, no queue map request.
    emu::ctl("log clear");
    emu::ctl(emu::fault(0, k_device_role_get_msg, "errno 5"));
    jvx_qos_pb_queue_map_get_rsp_s failed;
    EXPECT_EQ(jvx_qos_pb_queue_map_get({handle, port_uuid(ETH1_1)}, &failed), JVX_STATUS_IPC_OP_ERR);
    EXPECT_EQ(failed.error, prefix() + "ERROR - Failed to get device role, err : 5\n");
    EXPECT_TRUE(sent(21).empty());
    // On this failure the response carries no priorities.
    EXPECT_TRUE(failed.priorities.empty());

    emu::ctl("fault clear");
    // With the fault cleared, a malformed port uuid is refused as invalid input.
    EXPECT_EQ(jvx_qos_pb_queue_map_get({handle, "024b56a0-0100"}, &failed), JVX_STATUS_INVALID_INPUT);
    EXPECT_EQ(failed.error, prefix() + "ERROR - Invalid port uuid 024b56a0-0100\n");
}

}  // namespace
