// QoS reads and the QoS reset: the emulator's default configuration, replies
// larger than their records, and the port and handle checks every QoS
// operation makes before it talks to the card.
#include <functional>

#include <gtest/gtest.h>

#include "api/jvx_port.h"
#include "api/jvx_qos.h"
#include "api/jvx_qos_queue_map.h"
#include "cardmsg/jvx_qos_msg.h"
#include "tests/api_qos/qos_fixture.h"

namespace {

using qostest::ETH1_1;
using qostest::ETH1_2;
using qostest::QosApi;

// Reads one port of a freshly reset emulator and checks each QoS read's default values.
TEST_F(QosApi, ReadsShowTheDefaultConfiguration) {
    // Every per-port read uses ETH1_2; its request data is checked at the end.
    const std::string port = port_uuid(ETH1_2);

    jvx_qos_capability_get_req_s cap_req{handle};
    jvx_qos_capability_get_rsp_s cap;
    ASSERT_EQ(jvx_qos_capability_get(&cap_req, &cap), JVX_STATUS_OK) << cap.error;
    // The card, not the port, reports 8 priorities, 2 of them no-drop.
    EXPECT_EQ(cap.max_priorities, 8);
    EXPECT_EQ(cap.max_no_drop_priorities, 2);

    jvx_qos_classification_type_get_req_s type_req{handle, port};
    jvx_qos_classification_type_get_rsp_s type;
    ASSERT_EQ(jvx_qos_classification_type_get(&type_req, &type), JVX_STATUS_OK) << type.error;
    EXPECT_EQ(type.classification_type, JVX_QOS_CLASSIFICATION_DSCP);

    jvx_dscp_to_prio_mapping_get_req_s dscp_req{handle, port};
    jvx_dscp_to_prio_mapping_get_rsp_s dscp;
    ASSERT_EQ(jvx_dscp_to_prio_mapping_get(&dscp_req, &dscp), JVX_STATUS_OK) << dscp.error;
    ASSERT_EQ(dscp.count, 64);
    for (int d = 0; d < 64; d++) {
        EXPECT_EQ(dscp.pairs[d].value, d);
        // DSCP d maps to priority d/8: values 0-7 go to 0 and 56-63 go to 7.
        EXPECT_EQ(dscp.pairs[d].priority, d / 8);
    }

    jvx_pcp_to_prio_mapping_get_req_s pcp_req{handle, port};
    jvx_pcp_to_prio_mapping_get_rsp_s pcp;
    ASSERT_EQ(jvx_pcp_to_prio_mapping_get(&pcp_req, &pcp), JVX_STATUS_OK) << pcp.error;
    ASSERT_EQ(pcp.count, 8);
    // value*10 + priority equals p*11 only when both equal p, since both are below 10. For
    // example, p=5 gives 55 = 5*10+5, so PCP p maps to priority p.
    for (int p = 0; p < 8; p++) EXPECT_EQ(pcp.pairs[p].value * 10 + pcp.pairs[p].priority, p * 11);

    jvx_qos_pfc_priority_get_req_s pfc_req{handle, port};
    jvx_qos_pfc_priority_get_rsp_s pfc;
    ASSERT_EQ(jvx_qos_pfc_priority_get(&pfc_req, &pfc), JVX_STATUS_OK) << pfc.error;
    // By default one priority, 3, is PFC-enabled, and its copy field also reads 3.
    ASSERT_EQ(pfc.count, 1);
    EXPECT_EQ(pfc.priorities[0].priority, 3);
    EXPECT_EQ(pfc.priorities[0].priority_copy, 3);

    jvx_qos_headroom_get_req_s head_req{handle, port};
    jvx_qos_headroom_get_rsp_s head;
    ASSERT_EQ(jvx_qos_headroom_get(&head_req, &head), JVX_STATUS_OK) << head.error;
    // These headroom defaults are what the reset test expects back after its update.
    EXPECT_EQ(head.headroom_size, 73728u);
    EXPECT_EQ(head.cable_length, 5);

    jvx_qos_priority_scheduling_get_req_s sched_req{handle, port};
    jvx_qos_priority_scheduling_get_rsp_s sched;
    ASSERT_EQ(jvx_qos_priority_scheduling_get(&sched_req, &sched), JVX_STATUS_OK) << sched.error;
    ASSERT_EQ(sched.count, 8);
    uint64_t total = 0;
    for (int p = 0; p < 8; p++) {
        EXPECT_EQ(sched.entries[p].priority, p);
        EXPECT_EQ(sched.entries[p].type, JVX_QOS_SCHED_DWRR);
        total += sched.entries[p].value;
    }
    // Every priority is DWRR, and the weights total 100.
    EXPECT_EQ(total, 100u);
    EXPECT_EQ(sched.entries[3].value, 30u);

    jvx_dscp_to_purpose_get_req_s dp_req{handle, port};
    jvx_dscp_to_purpose_get_rsp_s dp;
    ASSERT_EQ(jvx_dscp_to_purpose_get(&dp_req, &dp), JVX_STATUS_OK) << dp.error;
    // By default there are only two DSCP purpose pairs: 26 for data and 48 for RDMA ack.
    ASSERT_EQ(dp.count, 2);
    EXPECT_EQ(dp.pairs[0].value, 26);
    EXPECT_EQ(dp.pairs[0].purpose, QOS_PURPOSE_DATA);
    EXPECT_EQ(dp.pairs[1].value, 48);
    EXPECT_EQ(dp.pairs[1].purpose, QOS_PURPOSE_RDMA_ACK);

    jvx_pcp_to_purpose_get_req_s pp_req{handle, port};
    jvx_pcp_to_purpose_get_rsp_s pp;
    ASSERT_EQ(jvx_pcp_to_purpose_get(&pp_req, &pp), JVX_STATUS_OK) << pp.error;
    ASSERT_EQ(pp.count, 2);
    EXPECT_EQ(pp.pairs[0].value, 3);
    EXPECT_EQ(pp.pairs[1].value, 6);

    // QOS_PRIORITY_ALL asks for every priority: 8 entries, with the default purpose only on
    // priority 0.
    jvx_priority_get_req_s prio_req{handle, port, QOS_PRIORITY_ALL};
    jvx_priority_get_rsp_s prio;
    ASSERT_EQ(jvx_priority_get(&prio_req, &prio), JVX_STATUS_OK) << prio.error;
    ASSERT_EQ(prio.count, 8);
    for (int p = 0; p < 8; p++) {
        EXPECT_EQ(prio.entries[p].priority, p);
        EXPECT_EQ(prio.entries[p].purpose, p == 0 ? QOS_PRIORITY_PURPOSE_DEFAULT : 0);
        EXPECT_EQ(prio.entries[p].oversubscribed, 0);
        EXPECT_EQ(prio.entries[p].max_threshold, 2048u);
        EXPECT_EQ(prio.entries[p].alpha, 3);
    }

    // Every per-port request names the port by its ifindex.
    for (const auto& line : sent(21)) {
        if (line.rfind("op=0x10000 ", 0) == 0) continue;  // the capability is the card's
        // The data starts with ifindex 0x11020000 in little-endian byte order: 00 00 02 11.
        EXPECT_NE(line.find("data=00000211"), std::string::npos) << line;
    }
}

TEST_F(QosApi, PriorityReadOfOnePriority) {
    // Asks for priority 3 alone on ETH1_1.
    jvx_priority_get_req_s req{handle, port_uuid(ETH1_1), 3};
    jvx_priority_get_rsp_s rsp;
    // Every entry is preset to alpha 99 so the check below can tell which entries the call writes.
    for (auto& e : rsp.entries) e.alpha = 99;
    ASSERT_EQ(jvx_priority_get(&req, &rsp), JVX_STATUS_OK) << rsp.error;
    EXPECT_EQ(rsp.count, 8) << "the card's count, whichever priority was asked for";
    // Only entry 3 is overwritten; every other entry keeps 99.
    for (int p = 0; p < 8; p++) EXPECT_EQ(rsp.entries[p].alpha, p == 3 ? 3 : 99) << p;
    // The request is ifindex 0x11010000 in little-endian order (00000111), the priority byte 03,
    // then zero bytes.
    EXPECT_EQ(sent(21), std::vector<std::string>{"op=0x10011 data=0000011103000000"});

    // Neither an entry nor a bit of eight: refused before the card is asked.
    emu::ctl("log clear");
    for (uint8_t p : {8, 254}) {
        req.priority = p;
        EXPECT_EQ(jvx_priority_get(&req, &rsp), JVX_STATUS_INVALID_INPUT);
        // Each refused value gets the same error text with its own number.
        EXPECT_EQ(rsp.error, prefix() + "ERROR - Invalid priority " + std::to_string(p) + " specified\n");
    }
    EXPECT_TRUE(nothing_sent());
}

// A card that claims more entries than its reply holds: every read stops at
// the room of its record (and of the reply).
TEST_F(QosApi, ReadsStayWithinTheirRecords) {
    // The emulator claims 200 entries in every QoS reply.
    emu::ctl("set 0 qos_count_claim 200");
    const std::string port = port_uuid(ETH1_1);

    jvx_dscp_to_prio_mapping_get_req_s dscp_req{handle, port};
    jvx_dscp_to_prio_mapping_get_rsp_s dscp;
    ASSERT_EQ(jvx_dscp_to_prio_mapping_get(&dscp_req, &dscp), JVX_STATUS_OK) << dscp.error;
    // The DSCP reads stop at 64 entries; every other read stops at 8.
    EXPECT_EQ(dscp.count, 64);
    // The last kept pair holds real data, value 63.
    EXPECT_EQ(dscp.pairs[63].value, 63);

    jvx_pcp_to_prio_mapping_get_req_s pcp_req{handle, port};
    jvx_pcp_to_prio_mapping_get_rsp_s pcp;
    ASSERT_EQ(jvx_pcp_to_prio_mapping_get(&pcp_req, &pcp), JVX_STATUS_OK) << pcp.error;
    EXPECT_EQ(pcp.count, 8);

    jvx_qos_pfc_priority_get_req_s pfc_req{handle, port};
    jvx_qos_pfc_priority_get_rsp_s pfc;
    ASSERT_EQ(jvx_qos_pfc_priority_get(&pfc_req, &pfc), JVX_STATUS_OK) << pfc.error;
    EXPECT_EQ(pfc.count, 8);

    jvx_qos_priority_scheduling_get_req_s sched_req{handle, port};
    jvx_qos_priority_scheduling_get_rsp_s sched;
    ASSERT_EQ(jvx_qos_priority_scheduling_get(&sched_req, &sched), JVX_STATUS_OK) << sched.error;
    EXPECT_EQ(sched.count, 8);

    jvx_dscp_to_purpose_get_req_s dp_req{handle, port};
    jvx_dscp_to_purpose_get_rsp_s dp;
    ASSERT_EQ(jvx_dscp_to_purpose_get(&dp_req, &dp), JVX_STATUS_OK) << dp.error;
    EXPECT_EQ(dp.count, 64);

    jvx_pcp_to_purpose_get_req_s pp_req{handle, port};
    jvx_pcp_to_purpose_get_rsp_s pp;
    ASSERT_EQ(jvx_pcp_to_purpose_get(&pp_req, &pp), JVX_STATUS_OK) << pp.error;
    EXPECT_EQ(pp.count, 8);

    jvx_priority_get_req_s prio_req{handle, port, QOS_PRIORITY_ALL};
    jvx_priority_get_rsp_s prio;
    ASSERT_EQ(jvx_priority_get(&prio_req, &prio), JVX_STATUS_OK) << prio.error;
    EXPECT_EQ(prio.count, 8);

    // A count whose low byte alone would look small is still cut at the room.
    emu::ctl("set 0 qos_count_claim 0x101");
    ASSERT_EQ(jvx_qos_pfc_priority_get(&pfc_req, &pfc), JVX_STATUS_OK) << pfc.error;
    EXPECT_EQ(pfc.count, 8);
}

TEST_F(QosApi, PortChecks) {
    // The first two cases change one group of an otherwise valid UUID (the fourth group becomes
    // 4343, the last starts 0100). All four malformed cases are refused with status 11 before any
    // request. The last case names ifindex 0x11030000, which card 0 lacks, and the card answers
    // with status 8.
    struct {
        std::string port;
        uint32_t status;
        std::string error;  // after the card prefix
    } cases[] = {
        {"024b56a0-0100-4242-4343-000011010000", 11, "ERROR - Invalid port uuid 024b56a0-0100-4242-4343-000011010000"},
        {"024b56a0-0100-4242-4242-010011010000", 11, "ERROR - Invalid port uuid 024b56a0-0100-4242-4242-010011010000"},
        {"eth1/1", 11, "ERROR - Invalid port uuid eth1/1"},
        {"", 11, "ERROR - Invalid port uuid "},
        // Well formed, but no port of the card: the card says so.
        {port_uuid(0x11030000), 8, "ERROR - Failed to get PFC config, status : Entry/Object not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        emu::ctl("log clear");
        jvx_qos_pfc_priority_get_req_s req{handle, c.port};
        jvx_qos_pfc_priority_get_rsp_s rsp;
        // count is preset to 7, so a failure that copies anything into the reply shows up.
        rsp.count = 7;
        EXPECT_EQ(jvx_qos_pfc_priority_get(&req, &rsp), c.status);
        EXPECT_EQ(rsp.error, prefix() + c.error + "\n");
        EXPECT_EQ(rsp.count, 7) << "nothing copied on failure";
        // Only the case the card answers sends a request, exactly one.
        EXPECT_EQ(sent(21).size(), c.status == 8 ? 1u : 0u);
    }
}

// Every operation checks and completes its handle; an empty BDF never
// reaches a card (the transports would pick a default one).
TEST_F(QosApi, EveryOperationValidatesItsHandle) {
    using op_fn = std::function<jvx_status_e(jvx_card_handle_s&, std::string&)>;
    const std::string port = port_uuid(ETH1_1);
    // op turns each generic lambda into an op_fn so all of them fit one array.
    auto op = [](auto call) -> op_fn { return call; };
    // Each entry builds its request from h and calls the operation. It then copies back the
    // request's handle, which the call may have completed, along with the error text.
    const std::pair<const char*, op_fn> ops[] = {
        {"port inventory", op([&](jvx_card_handle_s& h, std::string& e) {
             jvx_port_inventory_get_req_s q{h};
             jvx_port_inventory_get_rsp_s r;
             auto s = jvx_port_inventory_get(&q, &r);
             // The comma expression assigns h and e, then returns s.
             return h = q.handle, e = r.error, s;
         })},
        {"xcvr reset", op([&](jvx_card_handle_s& h, std::string& e) {
             jvx_port_xcvr_reset_req_s q{h, 1};
             jvx_port_xcvr_reset_rsp_s r;
             auto s = jvx_port_xcvr_reset(&q, &r);
             return h = q.handle, e = r.error, s;
         })},
        {"capability", op([&](jvx_card_handle_s& h, std::string& e) {
             jvx_qos_capability_get_req_s q{h};
             jvx_qos_capability_get_rsp_s r;
             auto s = jvx_qos_capability_get(&q, &r);
             return h = q.handle, e = r.error, s;
         })},
        {"headroom", op([&](jvx_card_handle_s& h, std::string& e) {
             jvx_qos_headroom_get_req_s q{h, port};
             jvx_qos_headroom_get_rsp_s r;
             auto s = jvx_qos_headroom_get(&q, &r);
             return h = q.handle, e = r.error, s;
         })},
        {"qos reset", op([&](jvx_card_handle_s& h, std::string& e) {
             jvx_qos_reset_req_s q{h, port};
             jvx_qos_reset_rsp_s r;
             auto s = jvx_qos_reset(&q, &r);
             return h = q.handle, e = r.error, s;
         })},
        {"dscp map update", op([&](jvx_card_handle_s& h, std::string& e) {
             jvx_dscp_to_prio_mapping_upd_req_s q{h, port, 1, {5}, 2};
             jvx_dscp_to_prio_mapping_upd_rsp_s r;
             auto s = jvx_dscp_to_prio_mapping_update(&q, &r);
             return h = q.handle, e = r.error, s;
         })},
        {"pfc update", op([&](jvx_card_handle_s& h, std::string& e) {
             jvx_qos_pfc_priority_upd_req_s q{h, port, 1, 1, {{3, 3}}};
             jvx_qos_pfc_priority_upd_rsp_s r;
             auto s = jvx_qos_pfc_priority_update(&q, &r);
             return h = q.handle, e = r.error, s;
         })},
        {"dscp purpose", op([&](jvx_card_handle_s& h, std::string& e) {
             jvx_dscp_to_purpose_upd_req_s q{h, port, 10, QOS_PURPOSE_DATA};
             jvx_dscp_to_purpose_upd_rsp_s r;
             auto s = jvx_dscp_to_purpose_update(&q, &r);
             return h = q.handle, e = r.error, s;
         })},
        {"pcp purpose", op([&](jvx_card_handle_s& h, std::string& e) {
             jvx_pcp_to_purpose_upd_req_s q{h, port, 1, QOS_PURPOSE_DATA};
             jvx_pcp_to_purpose_upd_rsp_s r;
             auto s = jvx_pcp_to_purpose_update(&q, &r);
             return h = q.handle, e = r.error, s;
         })},
        {"priority purpose", op([&](jvx_card_handle_s& h, std::string& e) {
             jvx_priority_purpose_upd_req_s q{h, port, 1, 1};
             jvx_priority_purpose_upd_rsp_s r;
             auto s = jvx_priority_purpose_update(&q, &r);
             return h = q.handle, e = r.error, s;
         })},
        {"oversubscription", op([&](jvx_card_handle_s& h, std::string& e) {
             jvx_priority_oversubscription_upd_req_s q{h, port, 1, 1};
             jvx_priority_oversubscription_upd_rsp_s r;
             auto s = jvx_priority_oversubscription_update(&q, &r);
             return h = q.handle, e = r.error, s;
         })},
        {"alpha", op([&](jvx_card_handle_s& h, std::string& e) {
             jvx_priority_alpha_upd_req_s q{h, port, 1, 4, QOS_THRESHOLD_UNCHANGED};
             jvx_priority_alpha_upd_rsp_s r;
             auto s = jvx_priority_alpha_update(&q, &r);
             return h = q.handle, e = r.error, s;
         })},
        {"queue map", op([&](jvx_card_handle_s& h, std::string& e) {
             jvx_qos_pb_queue_map_get_rsp_s r;
             // The request is passed by value, so only the error comes back; this entry is not in
             // the UUID-only list below.
             auto s = jvx_qos_pb_queue_map_get({h, port}, &r);
             e = r.error;
             return s;
         })},
    };
    for (const auto& [name, call] : ops) {
        SCOPED_TRACE(name);
        emu::ctl("log clear");
        // A default-constructed handle has an empty UUID and an empty BDF.
        jvx_card_handle_s empty;
        std::string error;
        EXPECT_EQ(call(empty, error), JVX_STATUS_INVALID_INPUT);
        // With both names empty, the prefix reads "NIC  () : ".
        EXPECT_EQ(error, "NIC  () : ERROR - Invalid card handle\n");
        EXPECT_TRUE(nothing_sent());
        // Card 1's log is empty too, so the empty BDF went to no other card.
        EXPECT_EQ(emu::ctl("log 1"), "");
    }
    // A handle named by card UUID alone is completed with the card's BDF
    // (one lookup each, so only for the operations that take no other
    // card read first).
    for (const char* name : {"dscp purpose", "oversubscription", "alpha", "xcvr reset"}) {
        SCOPED_TRACE(name);
        // Finds the operation by name; the names in ops are unique.
        for (const auto& [n, call] : ops) {
            if (std::string(n) != name) continue;
            jvx_card_handle_s uuid_only{handle.uuid, ""};
            std::string error;
            // uuid_only is passed by reference and receives the request's completed handle.
            EXPECT_EQ(call(uuid_only, error), JVX_STATUS_OK) << error;
            // The BDF was filled in from the card lookup.
            EXPECT_EQ(uuid_only.bdf, handle.bdf);
        }
    }
    // Card 1 still received nothing after the UUID-only calls.
    EXPECT_EQ(emu::ctl("log 1"), "");
}

TEST_F(QosApi, ResetPutsBackTheDefaultsOfThatPortOnly) {
    for (uint32_t ifindex : {ETH1_1, ETH1_2}) {
        // Both ports are moved off the defaults, to headroom 131072 and cable length 40.
        jvx_qos_headroom_upd_req_s upd{handle, port_uuid(ifindex), 131072, 40};
        jvx_qos_headroom_upd_rsp_s upd_rsp;
        ASSERT_EQ(jvx_qos_headroom_update(&upd, &upd_rsp), JVX_STATUS_OK) << upd_rsp.error;
    }
    jvx_qos_reset_req_s req{handle, port_uuid(ETH1_2)};
    jvx_qos_reset_rsp_s rsp;
    // The reset names ETH1_2 only.
    ASSERT_EQ(jvx_qos_reset(&req, &rsp), JVX_STATUS_OK) << rsp.error;

    // Formats one port's headroom as "size/cable".
    auto headroom = [&](uint32_t ifindex) {
        jvx_qos_headroom_get_req_s q{handle, port_uuid(ifindex)};
        jvx_qos_headroom_get_rsp_s r;
        EXPECT_EQ(jvx_qos_headroom_get(&q, &r), JVX_STATUS_OK) << r.error;
        return std::to_string(r.headroom_size) + "/" + std::to_string(r.cable_length);
    };
    // ETH1_1 keeps its update, while ETH1_2 is back to the 73728/5 defaults seen in the default
    // read.
    EXPECT_EQ(headroom(ETH1_1), "131072/40");
    EXPECT_EQ(headroom(ETH1_2), "73728/5");

    // The fault makes the card answer the reset with status 1; the call then returns GENERIC_ERR
    // with the card's status text.
    emu::ctl(emu::fault(0, k_qos_reset_msg, "status 1"));
    EXPECT_EQ(jvx_qos_reset(&req, &rsp), JVX_STATUS_GENERIC_ERR);
    EXPECT_EQ(rsp.error, prefix() + "ERROR - Failed to reset QoS rest, status : Generic error\n");
}

}  // namespace
