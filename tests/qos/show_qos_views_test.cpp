// The single-topic views below show qos: scheduling, pfc, headroom, the
// purpose maps, priority and the priority maps, against the emulator's stored
// QoS state and reply knobs.
#include "api/jvx_qos.h"
#include "tests/qos/qos_cmd_util.h"

namespace qostest {
namespace {

using ShowQosViews = QosCmd;

// Writes a two-entry schedule to card 0 port 1 through the API, then checks the scheduling view's
// text table, its JSON and what an empty reply prints.
TEST_F(ShowQosViews, Scheduling) {
    // Priority 0 gets DWRR weight 40, and priority 3 (next line) is strict at 25000000000, which
    // the view divides down to 25 in the Gbps column.
    jvx_qos_priority_scheduling_upd_req_s sched{handle(0), port(0, 1), 2, {{0, JVX_QOS_SCHED_DWRR, 40}}};
    sched.entries[1] = {3, JVX_QOS_SCHED_STRICT, 25000000000ull};
    jvx_qos_priority_scheduling_upd_rsp_s sched_rsp;
    ASSERT_EQ(jvx_qos_priority_scheduling_update(&sched, &sched_rsp), JVX_STATUS_OK) << sched_rsp.error;

    auto r = tarvok({"show", "qos", "scheduling", "-c", uuid(0), "-p", port(0, 1)});
    EXPECT_EQ(r.status, 0) << r.err;
    // The rule is 44 dashes, the sum of the row columns 10+12+10+12 that both header lines are
    // also padded to.
    const std::string rule(44, '-');
    // The text form opens with the NIC and Port lines; the table follows with no blank line after
    // the port.
    std::string want = fill("\nNIC  : @U1@ (@B1@)\n\nPort : @P1@\n") + rule + "\n" +
                       "Priority  Scheduling  Bandwidth Rate-limit  \n" +
                       "          Type        (in %age) (in Gbps)   \n" + rule + "\n";
    std::string rows;
    // Every one of the eight priorities gets a row; those this test does not write are expected as
    // DWRR 10 with no rate limit.
    for (int p = 0; p < 8; p++) {
        if (p == 0) {
            // A DWRR row shows N/A under rate limit, and a strict row shows N/A under bandwidth.
            rows += "0         DWRR        40        N/A         \n";
        } else if (p == 3) {
            rows += "3         strict      N/A       25          \n";
        } else {
            rows += cardtest::fmt("%-10s%-12s%-10s%-12s\n", {std::to_string(p), "DWRR", "10", "N/A"});
        }
    }
    // After the last row the view ends with two more newlines.
    EXPECT_EQ(r.out, want + rows + "\n\n");

    // Without -p the JSON covers both ports of card 0, and port 1 comes first.
    r = tarvok({"show", "qos", "scheduling", "-c", uuid(0), "-j"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto ports = items(items(json(r.out).get_child("nic"))[0].get_child("port"));
    ASSERT_EQ(ports.size(), 2u);
    auto s = items(ports[0].get_child("scheduling"));
    // JSON spells the type in lower case ("dwrr"), while the text table prints "DWRR".
    EXPECT_EQ(s[0].get<std::string>("type"), "dwrr");
    EXPECT_EQ(s[0].get<std::string>("bandwidth"), "40");
    EXPECT_EQ(s[3].get<std::string>("type"), "strict");
    EXPECT_EQ(s[3].get<std::string>("rate-limit"), "25");
    // A strict entry carries a rate-limit key and no bandwidth key at all, not an empty one.
    EXPECT_FALSE(s[3].get_optional<std::string>("bandwidth"));

    // A reply of count 0: header and rules, no row; "" in JSON.
    set(0, "qos_count_claim", "0");
    // With the count claim at 0 the header and both rules still print, but there are no rows.
    r = tarvok({"show", "qos", "scheduling", "-c", uuid(0), "-p", port(0, 2)});
    EXPECT_EQ(r.out, fill("\nNIC  : @U1@ (@B1@)\n\nPort : ") + port(0, 2) + "\n" + rule + "\n" +
                         "Priority  Scheduling  Bandwidth Rate-limit  \n" +
                         "          Type        (in %age) (in Gbps)   \n" + rule + "\n\n\n");
    // In JSON the empty list becomes the empty string, not an empty array.
    r = tarvok({"show", "qos", "scheduling", "-c", uuid(0), "-p", port(0, 2), "-j"});
    EXPECT_NE(r.out.find("\"scheduling\": \"\""), std::string::npos) << r.out;
}

TEST_F(ShowQosViews, PfcAndHeadroom) {
    // Port 1 keeps the default {3}; port 2 gets {3, 4}.
    jvx_qos_pfc_priority_upd_req_s pfc{handle(0), port(0, 2), 1, 1, {{4, 4}}};
    jvx_qos_pfc_priority_upd_rsp_s pfc_rsp;
    ASSERT_EQ(jvx_qos_pfc_priority_update(&pfc, &pfc_rsp), JVX_STATUS_OK) << pfc_rsp.error;
    // Sets port 1's headroom to 0. Port 2 is left alone, so it keeps 73728, the value the table
    // below expects.
    jvx_qos_headroom_upd_req_s hr{handle(0), port(0, 1), 0, 0};
    jvx_qos_headroom_upd_rsp_s hr_rsp;
    ASSERT_EQ(jvx_qos_headroom_update(&hr, &hr_rsp), JVX_STATUS_OK) << hr_rsp.error;

    // Each port gets one row, with its no-drop priorities joined by commas and no spaces: "3" and
    // "3,4".
    auto r = tarvok({"show", "qos", "pfc", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    // 115 is the sum of the 40+15+40+20 columns of the row format.
    const std::string rule115(115, '-');
    EXPECT_EQ(r.out, "\n" + rule115 + "\n" +
                         cardtest::fmt("%-40s%-15s%-40s%-20s\n", {"NIC", "PCIe BDF", "Port", "No-drop priorities"}) +
                         rule115 + "\n" +
                         cardtest::fmt("%-40s%-15s%-40s%-20s\n", {uuid(0), cards[0].bdf, port(0, 1), "3"}) +
                         cardtest::fmt("%-40s%-15s%-40s%-20s\n", {uuid(0), cards[0].bdf, port(0, 2), "3,4"}));

    r = tarvok({"show", "qos", "headroom", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    // The headroom table is 117 wide because its last column is 22 rather than 20: 40+15+40+22.
    const std::string rule117(117, '-');
    EXPECT_EQ(r.out, "\n" + rule117 + "\n" +
                         cardtest::fmt("%-40s%-15s%-40s%-22s\n", {"NIC", "PCIe BDF", "Port", "Headroom (in bytes)"}) +
                         rule117 + "\n" +
                         cardtest::fmt("%-40s%-15s%-40s%-22s\n", {uuid(0), cards[0].bdf, port(0, 1), "0"}) +
                         cardtest::fmt("%-40s%-15s%-40s%-22s\n", {uuid(0), cards[0].bdf, port(0, 2), "73728"}));
    // The JSON headroom of the second port is a string, not a number.
    r = tarvok({"show", "qos", "headroom", "-c", uuid(0), "-j"});
    EXPECT_EQ(items(items(json(r.out).get_child("nic"))[0].get_child("port"))[1].get<std::string>("headroom"),
              "73728");

    // No no-drop priority: no row, "" in JSON, the header all the same.
    set(0, "qos_count_claim", "0");
    // The count claim of 0 removes every port row, but the column header still prints.
    r = tarvok({"show", "qos", "pfc", "-c", uuid(0)});
    EXPECT_EQ(r.out.find(port(0, 1)), std::string::npos);
    EXPECT_NE(r.out.find("No-drop priorities"), std::string::npos);
    r = tarvok({"show", "qos", "pfc", "-c", uuid(0), "-j"});
    EXPECT_NE(r.out.find("\"no_drop_priorities\": \"\""), std::string::npos) << r.out;
}

TEST_F(ShowQosViews, FailedPortStopsItsCard) {
    // Card 0 answers this fault with status 5; going by the error, it is the PFC read of its first
    // port that fails.
    emu::ctl("fault add 0 21 0x10009 status 5");
    auto r = tarvok({"show", "qos", "pfc"});
    EXPECT_EQ(r.status, 255);
    EXPECT_TRUE(cardtest::like(r.err, prefix(0) + "ERROR - Failed to get PFC config, status : *\n")) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1);
    // Once port 1 fails, card 0 is dropped, so only one PFC read ever reaches it.
    EXPECT_EQ(qos_sent(0, QOS_PFC_CONFIG_GET_OPCODE).size(), 1u);  // port 2 never asked
    // The output starts with two newlines and the rule. Card 0 is absent from it, but card 1 still
    // shows.
    EXPECT_EQ(r.out.rfind("\n\n" + std::string(115, '-'), 0), 0u) << r.out;
    EXPECT_EQ(r.out.find(uuid(0)), std::string::npos);
    EXPECT_NE(r.out.find(uuid(1)), std::string::npos);

    // Every card failing: two empty lines, no header, no document.
    emu::ctl("fault add * 21 0x1000b status 5");
    // The "*" fault makes every card fail, so the JSON run prints no header and no document at
    // all.
    r = tarvok({"show", "qos", "headroom", "-j"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\n\n");
}

TEST_F(ShowQosViews, PurposeMaps) {
    // Sets DSCP 10 to purpose byte 0x13. The 26 and 48 rows below are already present without this
    // test writing them.
    jvx_dscp_to_purpose_upd_req_s purpose{handle(0), port(0, 1), 10, 0x13};
    jvx_dscp_to_purpose_upd_rsp_s purpose_rsp;
    ASSERT_EQ(jvx_dscp_to_purpose_update(&purpose, &purpose_rsp), JVX_STATUS_OK) << purpose_rsp.error;

    auto r = tarvok({"show", "qos", "dscp-to-purpose", "-p", port(0, 1)});
    EXPECT_EQ(r.status, 0) << r.err;
    // Labels are padded to 21 characters before ": ". Each port block ends with a 74-dash rule and
    // a blank line.
    EXPECT_EQ(r.out, fill("\nId                   : @U1@ (@B1@)\n"
                          "Port                 : @P1@\n"
                          "DSCP-to-purpose      : 10 ==> rdma-ack, xccl-cts, rexmit-data\n"
                          "                     : 26 ==> data\n"
                          "                     : 48 ==> rdma-ack\n") +
                         std::string(74, '-') + "\n\n");

    // A PCP purpose byte with bit 4 shows no rexmit-data; 0 shows "none".
    set(0, "qos_pcp_purpose_reply", "3:0x1b,5:0");
    // Compared with the DSCP view, the same byte 0x1b shows rexmit-data there but drops it here.
    r = tarvok({"show", "qos", "pcp-to-purpose", "-p", port(0, 1)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("PCP-to-purpose       : 3 ==> rdma-ack, xccl-cts, rdma-drop\n"
                         "                     : 5 ==> none\n"),
              std::string::npos)
        << r.out;
    // The JSON keeps the reply's order, and the empty purpose is spelled "none".
    r = tarvok({"show", "qos", "pcp-to-purpose", "-p", port(0, 1), "-j"});
    auto map = items(items(items(json(r.out).get_child("nic"))[0].get_child("port"))[0].get_child("mapping"));
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map[0].get<std::string>("pcp"), "3");
    EXPECT_EQ(map[1].get<std::string>("purpose"), "none");

    // Count 0: no block, "" in JSON.
    set(0, "qos_count_claim", "0");
    // With count 0 the text view prints only a newline: no Id line, no Port line, no rule.
    r = tarvok({"show", "qos", "dscp-to-purpose", "-c", uuid(0)});
    EXPECT_EQ(r.out, "\n");
    r = tarvok({"show", "qos", "dscp-to-purpose", "-c", uuid(0), "-j"});
    EXPECT_NE(r.out.find("\"mapping\": \"\""), std::string::npos) << r.out;

    // Help lists dscp-to-purpose but not pcp-to-purpose, although the PCP view still runs by name.
    r = tarvok({"show", "qos", "--help"});
    EXPECT_EQ(r.out.find("pcp-to-purpose"), std::string::npos);
    EXPECT_NE(r.out.find("dscp-to-purpose"), std::string::npos);
}

TEST_F(ShowQosViews, Priority) {
    // Sets port 1 priority 3 to alpha 0 and leaves its threshold unchanged. Port 2 keeps its
    // values.
    jvx_priority_alpha_upd_req_s alpha{handle(0), port(0, 1), 3, 0, QOS_THRESHOLD_UNCHANGED};
    jvx_priority_alpha_upd_rsp_s alpha_rsp;
    ASSERT_EQ(jvx_priority_alpha_update(&alpha, &alpha_rsp), JVX_STATUS_OK) << alpha_rsp.error;

    // This view labels the card "NIC : " with one space, unlike the "NIC  : " of the scheduling
    // view.
    auto r = tarvok({"show", "qos", "priority", "--priority", "3", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string rule(74, '-');
    // Port 1's block has no Alpha or Max threshold lines, while port 2's has both. Its JSON below
    // still gives alpha 0 and 2048.
    EXPECT_EQ(r.out, fill("\nNIC : @U1@ (@B1@)\n\nPort : @P1@\n"
                          "    Priority             : 3\n"
                          "        Purpose          : none\n"
                          "        Oversubscribed   : No\n") +
                         rule + "\n\n" +
                         fill("NIC : @U1@ (@B1@)\n\nPort : ") + port(0, 2) +
                         "\n"
                         "    Priority             : 3\n"
                         "        Purpose          : none\n"
                         "        Oversubscribed   : No\n"
                         "        Alpha            : 3\n"
                         "        Max threshold    : 2048\n" +
                         rule + "\n\n");

    // Without --priority the JSON lists all eight priorities. Flags such as oversubscribed come as
    // the strings "false"/"true".
    r = tarvok({"show", "qos", "priority", "-p", port(0, 1), "-j"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto prios = items(items(items(json(r.out).get_child("nic"))[0].get_child("port"))[0].get_child("priority"));
    ASSERT_EQ(prios.size(), 8u);
    EXPECT_EQ(prios[0].get<std::string>("purpose"), "default");
    EXPECT_EQ(prios[3].get<std::string>("alpha"), "0");
    EXPECT_EQ(prios[3].get<std::string>("max_threshold"), "2048");
    EXPECT_EQ(prios[3].get<std::string>("oversubscribed"), "false");

    // The whole value is checked before any card is asked.
    emu::ctl("log clear");
    // 256 and 511 would read as 0 and 255 if cut to one byte, so their refusal shows that more
    // than the low eight bits are checked.
    for (const char* bad : {"9", "256", "511"}) {
        r = tarvok({"show", "qos", "priority", "--priority", bad});
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, std::string("ERROR - Invalid priority ") + bad + " specified\n");
        EXPECT_EQ(r.out, "");
    }
    // Both cards' request logs are empty, so no run above reached a card.
    EXPECT_EQ(emu::ctl("log 0"), "");
    EXPECT_EQ(emu::ctl("log 1"), "");
}

TEST_F(ShowQosViews, PriorityMaps) {
    set(0, "qos_dscp_prio_reply", "5:2,3:2,46:5,3:6");
    // The knob's reply puts DSCP 5 and 3 under priority 2, 46 under 5, and 3 again under 6.
    auto r = tarvok({"show", "qos", "dscp-to-priority", "-p", port(0, 1)});
    EXPECT_EQ(r.status, 0) << r.err;
    // Text keeps the reply's order, puts the DSCPs of priority 2 on one line, pads them to two
    // digits and lists 3 twice.
    EXPECT_EQ(r.out, fill("\nNIC  : @U1@ (@B1@)\n\nPort: @P1@\n"
                          "dscp: 05, 03 ==> priority: 2\n"
                          "dscp: 46 ==> priority: 5\n"
                          "dscp: 03 ==> priority: 6\n\n\n"));
    r = tarvok({"show", "qos", "dscp-to-priority", "-p", port(0, 1), "-j"});
    std::vector<std::pair<std::string, std::string>> mapping;
    for (const auto& e :
         items(items(items(json(r.out).get_child("nic"))[0].get_child("port"))[0].get_child("mapping"))) {
        mapping.emplace_back(e.get<std::string>("dscp"), e.get<std::string>("priority"));
    }
    // JSON sorts by DSCP value without padding, and the repeated 3 appears only once, with
    // priority 6.
    EXPECT_EQ(mapping, (std::vector<std::pair<std::string, std::string>>{{"3", "6"}, {"5", "2"}, {"46", "5"}}));

    // Without a reply knob, port 2 maps PCP 0 to priority 0 and PCP 3 to priority 3.
    r = tarvok({"show", "qos", "pcp-to-priority", "-p", port(0, 2)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Port: " + port(0, 2) + "\npcp: 00 ==> priority: 0\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("pcp: 03 ==> priority: 3\n"), std::string::npos);
}

}  // namespace
}  // namespace qostest
