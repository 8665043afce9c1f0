// Port inventory and transceiver calls against the emulated cards.
#include <gtest/gtest.h>

#include "api/jvx_port.h"
#include "cardmsg/jvx_port_msg.h"
#include "tests/api_qos/qos_fixture.h"

namespace {

using qostest::ETH1_1;
using qostest::ETH1_2;

class PortApi : public qostest::QosApi {};

TEST_F(PortApi, InventoryListsTheCardsPorts) {
    jvx_port_inventory_get_req_s req{handle};
    jvx_port_inventory_get_rsp_s rsp;
    rsp.port_uuids = {"stale"};
    ASSERT_EQ(jvx_port_inventory_get(&req, &rsp), JVX_STATUS_OK) << rsp.error;
    EXPECT_EQ(rsp.port_uuids, (std::vector<std::string>{port_uuid(ETH1_1), port_uuid(ETH1_2)}));

    jvx_port_inventory_get_req_s req1{{"", cards[1].bdf}};
    ASSERT_EQ(jvx_port_inventory_get(&req1, &rsp), JVX_STATUS_OK) << rsp.error;
    EXPECT_EQ(rsp.port_uuids, (std::vector<std::string>{port_uuid(ETH1_1, 1), port_uuid(ETH1_2, 1)}));

    emu::ctl("set 0 port_count 0");
    ASSERT_EQ(jvx_port_inventory_get(&req, &rsp), JVX_STATUS_OK) << rsp.error;
    EXPECT_TRUE(rsp.port_uuids.empty());

    // More ports than the reply has room for: the first 11, nothing read
    // past the reply.
    emu::ctl("set 0 port_count 20");
    ASSERT_EQ(jvx_port_inventory_get(&req, &rsp), JVX_STATUS_OK) << rsp.error;
    ASSERT_EQ(rsp.port_uuids.size(), 11u);
    EXPECT_EQ(rsp.port_uuids[10], port_uuid(0x110b0000));

    // A failure keeps the caller's list.
    emu::ctl(emu::fault(0, k_port_uuid_get_msg, "errno 19"));
    rsp.port_uuids = {"kept"};
    EXPECT_EQ(jvx_port_inventory_get(&req, &rsp), JVX_STATUS_IPC_OP_ERR);
    EXPECT_EQ(rsp.error, prefix() + "ERROR - Failed to get port list, err : 19\n");
    EXPECT_EQ(rsp.port_uuids, std::vector<std::string>{"kept"});
}

// The read in two halves answers as the whole read does: the same list, the
// same status and text for each way the card can fail it, the caller's list
// kept on a failure, and the channel closed after the reply.
TEST_F(PortApi, InventoryInTwoHalvesAnswersAsTheWholeRead) {
    jvx_port_inventory_get_req_s req{handle};
    struct case_s {
        const char* fault;  // none: the card answers
    };
    for (const case_s c : {case_s{nullptr}, {"errno 19"}, {"status 5"}, {"fail"}}) {
        emu::reset();
        if (c.fault) emu::ctl(emu::fault(0, k_port_uuid_get_msg, std::string(c.fault) + " times=1"));
        jvx_port_inventory_get_rsp_s whole;
        whole.port_uuids = {"kept"};
        const jvx_status_e whole_status = jvx_port_inventory_get(&req, &whole);
        if (c.fault) emu::ctl(emu::fault(0, k_port_uuid_get_msg, std::string(c.fault) + " times=1"));

        jvx_card_channel_s ch;
        ASSERT_TRUE(jvx_port_inventory_send(req, &ch)) << (c.fault ? c.fault : "none");
        jvx_port_inventory_get_rsp_s halves;
        halves.port_uuids = {"kept"};
        EXPECT_EQ(jvx_port_inventory_recv(req, &ch, &halves), whole_status) << (c.fault ? c.fault : "none");
        EXPECT_FALSE(ch.is_open);
        EXPECT_EQ(halves.error, whole.error);
        EXPECT_EQ(halves.port_uuids, whole.port_uuids);
        EXPECT_EQ(whole.port_uuids.size(), c.fault ? 1u : 2u) << whole.error;
    }

    // A handle the whole read would have to look up or refuse: nothing sent.
    jvx_card_channel_s ch;
    emu::ctl("log clear");
    for (const jvx_card_handle_s& h : {jvx_card_handle_s{"", cards[0].bdf}, jvx_card_handle_s{handle.uuid, "x"}}) {
        EXPECT_FALSE(jvx_port_inventory_send({h}, &ch)) << h.bdf;
        EXPECT_FALSE(ch.is_open);
    }
    EXPECT_EQ(emu::ctl("log 0"), "");
}

TEST_F(PortApi, TransceiverResetAndLoopback) {
    struct {
        bool reset;  // else loopback
        uint32_t port;
        const char* mode;
        uint32_t status;
        const char* error;  // after the card prefix
        const char* wire;   // what the card received; "" for nothing
    } cases[] = {
        {true, 1, "", 0, "", "op=0x1002b data=01"},
        {true, 2, "", 0, "", "op=0x1002b data=02"},
        // Sent, and the card has no such port.
        {true, 255, "", 11, "ERROR - Failed to reset port transceiver reset, status : Invalid input",
         "op=0x1002b data=ff"},
        // Never cut to another port's number.
        {true, 256, "", 11, "ERROR - Invalid physical port 256 specified", ""},
        {true, 257, "", 11, "ERROR - Invalid physical port 257 specified", ""},
        {false, 1, "host-input", 0, "", "op=0x1002c data=0104"},
        {false, 2, "host-output", 0, "", "op=0x1002c data=0205"},
        {false, 1, "media-input", 0, "", "op=0x1002c data=0106"},
        {false, 1, "media-output", 0, "", "op=0x1002c data=0107"},
        {false, 1, "none", 0, "", "op=0x1002c data=0100"},
        {false, 1, "Host-Input", 0, "", "op=0x1002c data=0100"},
        {false, 3, "none", 11, "ERROR - Failed to configure port transceiver loopback, status : Invalid input",
         "op=0x1002c data=0300"},
        {false, 0x101, "host-input", 11, "ERROR - Invalid physical port 257 specified", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.port) + " " + c.mode);
        emu::ctl("log clear");
        std::string error;
        jvx_status_e st;
        if (c.reset) {
            jvx_port_xcvr_reset_req_s req{handle, c.port};
            jvx_port_xcvr_reset_rsp_s rsp;
            st = jvx_port_xcvr_reset(&req, &rsp);
            error = rsp.error;
        } else {
            jvx_port_xcvr_loopback_mode_update_req_s req{handle, c.port, c.mode};
            jvx_port_xcvr_loopback_mode_update_rsp_s rsp;
            st = jvx_port_xcvr_loopback_mode_update(&req, &rsp);
            error = rsp.error;
        }
        EXPECT_EQ(st, c.status);
        EXPECT_EQ(error, *c.error ? prefix() + c.error + "\n" : "");
        std::vector<std::string> want;
        if (*c.wire) want.push_back(c.wire);
        EXPECT_EQ(sent(17), want);
    }
}

}  // namespace
