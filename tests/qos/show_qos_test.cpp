// show qos: the full report against a golden text, its JSON, the
// classification-type table, failed and late cards, and the selection of
// cards and ports (--port).
#include <chrono>

#include "api/jvx_qos.h"
#include "cardmsg/jvx_port_msg.h"
#include "cardmsg/jvx_qos_msg.h"
#include "tests/qos/qos_cmd_util.h"

namespace qostest {
namespace {

using ShowQos = QosCmd;

// Port 1 of card 0: no-drop 3 and 4, priority 0 DWRR 40, priority 3 strict
// at 25 Gbps (the rest is the emulator's reset state).
void seed_port1(const jvx_card_handle_s& h, const std::string& port) {
    jvx_qos_pfc_priority_upd_req_s pfc{h, port, 1, 1, {{4, 4}}};
    jvx_qos_pfc_priority_upd_rsp_s pfc_rsp;
    ASSERT_EQ(jvx_qos_pfc_priority_update(&pfc, &pfc_rsp), JVX_STATUS_OK) << pfc_rsp.error;
    jvx_qos_priority_scheduling_upd_req_s sched{h, port, 2, {{0, JVX_QOS_SCHED_DWRR, 40}}};
    sched.entries[1] = {3, JVX_QOS_SCHED_STRICT, 25000000000ull};
    jvx_qos_priority_scheduling_upd_rsp_s sched_rsp;
    ASSERT_EQ(jvx_qos_priority_scheduling_update(&sched, &sched_rsp), JVX_STATUS_OK) << sched_rsp.error;
}

TEST_F(ShowQos, ReportOfOneCard) {
    seed_port1(handle(0), port(0, 1));
    auto r = tarvok({"show", "qos", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, golden("show_qos.txt"));
    for (const char* line : {"    DSCP bitmap               : 0x00000000000000ff ==> priority : 0\n",
                             "    PFC priority bitmap       : 0x18\n", "    PFC no-drop priorities    : 3,4\n",
                             "    0         DWRR        40        N/A         \n",
                             "    3         strict      N/A       25          \n"}) {
        EXPECT_NE(r.out.find(line), std::string::npos) << line;
    }
    // Every bitmap line of a port before its first range line.
    EXPECT_LT(r.out.find("DSCP bitmap               : 0xff00"), r.out.find("    DSCP                      : 0-7 ==>"));
}

TEST_F(ShowQos, JsonOfOddReplies) {
    set(0, "qos_dscp_prio_reply", "10:1,10:3,5:2,3:2");
    set(0, "qos_pcp_purpose_reply", "3:0x1b");
    jvx_dscp_to_purpose_upd_req_s purpose{handle(0), port(0, 1), 12, 0x1b};
    jvx_dscp_to_purpose_upd_rsp_s purpose_rsp;
    ASSERT_EQ(jvx_dscp_to_purpose_update(&purpose, &purpose_rsp), JVX_STATUS_OK) << purpose_rsp.error;

    auto r = tarvok({"show", "qos", "-c", uuid(0), "-j"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.out.substr(0, 2), "\n{");
    ASSERT_EQ(r.out.substr(r.out.size() - 3), "}\n\n");
    auto doc = json(r.out);
    auto nic = items(doc.get_child("nic"));
    ASSERT_EQ(nic.size(), 1u);
    EXPECT_EQ(nic[0].get<std::string>("id"), uuid(0));
    auto ports = items(nic[0].get_child("port"));
    ASSERT_EQ(ports.size(), 2u);
    const auto& p1 = ports[0];
    EXPECT_EQ(p1.get<std::string>("id"), port(0, 1));
    EXPECT_EQ(p1.get<std::string>("classification_type"), "DSCP");
    // Sorted by DSCP; 10, listed under priorities 1 and 3, once with 3.
    std::vector<std::pair<std::string, std::string>> dscp;
    for (const auto& e : items(p1.get_child("dscp_priority_mapping"))) {
        dscp.emplace_back(e.get<std::string>("dscp"), e.get<std::string>("priority"));
    }
    EXPECT_EQ(dscp, (std::vector<std::pair<std::string, std::string>>{{"3", "2"}, {"5", "2"}, {"10", "3"}}));
    auto pcp_purpose = items(p1.get_child("pcp_purpose_mapping"));
    ASSERT_EQ(pcp_purpose.size(), 1u);
    EXPECT_EQ(pcp_purpose[0].get<std::string>("pcp"), "3");
    EXPECT_EQ(pcp_purpose[0].get<std::string>("purpose"), "rdma-ack, xccl-cts, rdma-drop");
    bool found = false;
    for (const auto& e : items(p1.get_child("dscp_purpose_mapping"))) {
        if (e.get<std::string>("dscp") != "12") continue;
        found = true;
        EXPECT_EQ(e.get<std::string>("purpose"), "rdma-ack, xccl-cts, rdma-drop, rexmit-data");
    }
    EXPECT_TRUE(found);
    auto sched = items(p1.get_child("scheduling"));
    ASSERT_EQ(sched.size(), 8u);
    EXPECT_EQ(sched[3].get<std::string>("type"), "dwrr");
    EXPECT_EQ(sched[3].get<std::string>("bandwidth"), "30");
    EXPECT_EQ(items(p1.get_child("no_drop_priorities"))[0].get<std::string>("priority"), "3");

    // The text report keeps the card's order within a priority.
    r = tarvok({"show", "qos", "-c", uuid(0)});
    EXPECT_NE(r.out.find("    DSCP                      : 5, 3 ==> priority : 2\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  PCP-to-purpose              : 3 ==> rdma-ack, xccl-cts, rdma-drop\n"),
              std::string::npos);
}

TEST_F(ShowQos, EmptyListsAreEmptyStrings) {
    set(0, "qos_count_claim", "0");
    auto r = tarvok({"show", "qos", "-c", uuid(0), "-j", "-p", port(0, 2)});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* key : {"pcp_priority_mapping", "dscp_priority_mapping", "dscp_purpose_mapping",
                            "pcp_purpose_mapping", "no_drop_priorities", "scheduling"}) {
        EXPECT_NE(r.out.find("\"" + std::string(key) + "\": \"\""), std::string::npos) << key;
    }
    // A card without ports: its id and an empty port list.
    set(0, "port_count", "0");
    r = tarvok({"show", "qos", "-c", uuid(0), "-j"});
    EXPECT_NE(r.out.find("\"port\": \"\""), std::string::npos) << r.out;
    r = tarvok({"show", "qos", "-c", uuid(0)});
    EXPECT_EQ(r.out, "\nNIC  : " + uuid(0) + " (" + cards[0].bdf + ")\n\n");
}

TEST_F(ShowQos, JsonFlagIsHidden) {
    auto r = tarvok({"show", "qos", "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("--json"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  --classification-type "), std::string::npos);
    EXPECT_NE(r.out.find("  --port, -p <port-uuid> "), std::string::npos);
    EXPECT_EQ(r.out.find("pcp-to-purpose"), std::string::npos);
}

TEST_F(ShowQos, FailedCardShowsOnlyItsError) {
    emu::ctl(emu::fault(1, k_qos_pfc_get_msg, "status 5"));
    auto r = tarvok({"show", "qos"});
    EXPECT_EQ(r.status, 255);
    EXPECT_TRUE(cardtest::like(r.err, prefix(1) + "ERROR - Failed to get PFC config, status : *\n")) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1);
    EXPECT_EQ(r.out.rfind("\n\nNIC  : " + uuid(0) + " (", 0), 0u) << r.out;
    EXPECT_EQ(r.out.find(uuid(1)), std::string::npos);
    // Every read of every port was made, also after the failures.
    EXPECT_EQ(qos_sent(1, QOS_PCP_TO_PURPOSE_MAPPING_GET_OPCODE).size(), 2u);

    r = tarvok({"show", "qos", "-j"});
    EXPECT_EQ(r.status, 255);
    auto nic = items(json(r.out.substr(2)).get_child("nic"));
    ASSERT_EQ(nic.size(), 1u);
    EXPECT_EQ(nic[0].get<std::string>("id"), uuid(0));
}

// The card drops its channel on one read: that read fails, and the reads
// after it go out on a fresh channel and are answered.
TEST_F(ShowQos, DroppedChannelFailsOnlyItsRead) {
    emu::ctl("fault add 1 21 0x10009 fail times=1");
    auto r = tarvok({"show", "qos"});
    EXPECT_EQ(r.status, 255);
    EXPECT_TRUE(cardtest::like(r.err, prefix(1) + "ERROR - Failed to send *, err : *\n")) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_EQ(qos_sent(1, QOS_PCP_TO_PURPOSE_MAPPING_GET_OPCODE).size(), 2u);
}

TEST_F(ShowQos, LateCardTimesOut) {
    emu::ctl("fault add 1 21 * delay 30000");
    const auto t0 = std::chrono::steady_clock::now();
    auto r = tarvok({"show", "qos"}, {"TARVOK_CMD_TIMEOUT=1"});
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(r.status, 255);
    EXPECT_LT(secs, 25);  // well short of the card's delay
    EXPECT_EQ(r.err, prefix(1) + "ERROR - Connection timed out\n");
    EXPECT_EQ(r.out.rfind("\n\nNIC  : " + uuid(0) + " (", 0), 0u) << r.out;

    // In JSON, with the late card first: the document holds the card after
    // it, whole.
    emu::reset();
    emu::ctl("fault add 0 21 * delay 30000");
    r = tarvok({"show", "qos", "-j"}, {"TARVOK_CMD_TIMEOUT=1"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Connection timed out\n");
    ASSERT_EQ(r.out.substr(0, 3), "\n\n{") << r.out;
    auto nic = items(json(r.out.substr(2)).get_child("nic"));
    ASSERT_EQ(nic.size(), 1u);
    EXPECT_EQ(nic[0].get<std::string>("id"), uuid(1));
    auto ports = items(nic[0].get_child("port"));
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[1].get<std::string>("id"), port(1, 2));
    EXPECT_EQ(items(ports[1].get_child("dscp_priority_mapping")).size(), 64u);
}

// The cards' port inventories are asked all at once and taken in card
// order: a card whose inventory fails ends the command with its text at once,
// without waiting for a silent card after it; a silent card's inventory makes
// that card late while the card after it is shown.
TEST_F(ShowQos, PortInventoryFailures) {
    emu::ctl(emu::fault(0, k_port_uuid_get_msg, "errno 19"));
    emu::ctl(emu::fault(1, k_port_uuid_get_msg, "noreply"));
    auto t0 = std::chrono::steady_clock::now();
    auto r = tarvok({"show", "qos"}, {"TARVOK_CMD_TIMEOUT=30"});
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "ERROR - " + prefix(0) + "ERROR - Failed to get port list, err : 19\n");
    EXPECT_EQ(r.out, "");
    EXPECT_LT(secs, 15);  // not the silent card's time-out
    EXPECT_EQ(qos_requests(0) + qos_requests(1), 0u);

    emu::reset();
    emu::ctl(emu::fault(0, k_port_uuid_get_msg, "noreply"));
    r = tarvok({"show", "qos"}, {"TARVOK_CMD_TIMEOUT=1"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Connection timed out\n");
    EXPECT_EQ(r.out.rfind("\n\nNIC  : " + uuid(1) + " (", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("Port : " + port(1, 2)), std::string::npos) << r.out;
    EXPECT_EQ(qos_requests(0), 0u);
}

TEST_F(ShowQos, PortSelection) {
    // Upper-case digits; one digit short.
    for (const std::string bad : {"024B56A0-0100-4242-4242-000011010000",
                                  "024b56a0-0100-4242-4242-00001101000"}) {
        auto r = tarvok({"show", "qos", "-p", bad});
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, "ERROR - Invalid UUID \"" + bad + "\"\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(emu::ctl("log 0"), "");
        EXPECT_EQ(emu::ctl("log 1"), "");
    }

    // A valid port UUID no card reports: nothing selected, nothing shown.
    auto r = tarvok({"show", "qos", "-p", "024b56a0-0900-4242-4242-000011010000"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n");
    EXPECT_EQ(qos_requests(0) + qos_requests(1), 0u);

    // Card 0's second port: that port alone.
    emu::ctl("log clear");
    r = tarvok({"show", "qos", "-p", port(0, 2)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find(port(0, 1)), std::string::npos);
    EXPECT_NE(r.out.find("Port : " + port(0, 2)), std::string::npos);
    EXPECT_EQ(qos_requests(0), 7u);
    for (const auto& data : qos_sent(0, QOS_CLASSIFICATION_TYPE_GET_OPCODE)) EXPECT_EQ(data, "00000211");
    EXPECT_EQ(qos_requests(1), 0u);
}

TEST_F(ShowQos, ClassificationTypeTable) {
    jvx_qos_classification_type_upd_req_s req{handle(1), port(1, 2), JVX_QOS_CLASSIFICATION_PCP};
    jvx_qos_classification_type_upd_rsp_s rsp;
    ASSERT_EQ(jvx_qos_classification_type_update(&req, &rsp), JVX_STATUS_OK) << rsp.error;
    auto r = tarvok({"show", "qos", "--classification-type"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string rule(115, '-');
    std::string want = "\n" + rule + "\n" +
                       cardtest::fmt("%-40s%-15s%-40s%-20s\n", {"NIC", "PCIe BDF", "Port", "Classification type"}) +
                       rule + "\n";
    for (int c = 0; c < 2; c++) {
        for (int n = 1; n <= 2; n++) {
            want += cardtest::fmt("%-40s%-15s%-40s%-20s\n",
                                  {uuid(c), cards[c].bdf, port(c, n), c == 1 && n == 2 ? "PCP" : "DSCP"});
        }
    }
    EXPECT_EQ(r.out, want);

    r = tarvok({"show", "qos", "--classification-type", "-j", "-c", uuid(1)});
    auto ports = items(items(json(r.out).get_child("nic"))[0].get_child("port"));
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[1].get<std::string>("id"), port(1, 2));
    EXPECT_EQ(ports[1].get<std::string>("classification_type"), "PCP");

    // The first failure stops the card; no card left: no header, no document.
    emu::ctl("log clear");
    emu::ctl(emu::fault(-1, k_qos_classification_type_get_msg, "status 5"));
    r = tarvok({"show", "qos", "--classification-type", "-j"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\n\n");
    EXPECT_EQ(qos_sent(0, QOS_CLASSIFICATION_TYPE_GET_OPCODE).size(), 1u);
}

}  // namespace
}  // namespace qostest
