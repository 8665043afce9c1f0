// update qos with --classification-type, the priority maps and scheduling:
// the flag checks (nothing sent), what goes to the card (request log), the
// result table, the per-card failures after it, and round trips through the
// show qos views.
#include "api/jvx_qos.h"
#include "tests/qos/update_qos_util.h"

namespace qostest {
namespace {

// Setting the type by card id reaches every port of card 0: the table gets one row per port, and
// one request per port is logged in port order.
TEST_F(UpdateQos, ClassificationType) {
    auto r = tarvok({"update", "qos", "--classification-type", "pcp", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, table({row(1, "Successful"), row(2, "Successful")}));
    // qos_sent gives card 0's logged payloads for one opcode in sending order, so comparing whole
    // vectors checks the count and the order as well as the bytes.
    EXPECT_EQ(qos_sent(0, QOS_CLASSIFICATION_TYPE_UPDATE_OPCODE),
              (std::vector<std::string>{"0000011102000000", "0000021102000000"}));
    // find is used rather than equality because the view also lists the card's other port.
    r = tarvok({"show", "qos", "--classification-type", "-c", uuid(0)});
    EXPECT_NE(r.out.find(cardtest::fmt("%-40s%-20s\n", {port(0, 2), "PCP"})), std::string::npos) << r.out;

    // Upper-case "PCP" is refused although "pcp" passed above, so the value check is
    // case-sensitive.
    expect_refused({
        {{"update", "qos", "--classification-type", "PCP"},
         "ERROR - Invalid classification type specified; should be either pcp or dscp\n"},
    });
    // With no sub-command the usage text goes to stdout, and the exit status is still 255.
    r = tarvok({"update", "qos"});
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.out.find("Update QoS information"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("dscp-to-purpose"), std::string::npos);
    // The usage names dscp-to-purpose but must not name pcp-to-purpose.
    EXPECT_EQ(r.out.find("pcp-to-purpose"), std::string::npos);

    // A port no card reports: the blank line and the header only.
    emu::ctl("log clear");
    // A well-formed port id that matches no card is not an error: status 0 and an empty table.
    r = tarvok({"update", "qos", "--classification-type", "dscp", "-p", "024b56a0-0900-4242-4242-000011010000"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, table({}));
    // Both cards are summed so that a request sent to the wrong card is caught too.
    EXPECT_EQ(qos_requests(0) + qos_requests(1), 0u);
}

TEST_F(UpdateQos, PriorityMaps) {
    // "10-12,40" mixes a range with a single value: four DSCPs in one request per port.
    auto r = tarvok({"update", "qos", "dscp-to-priority", "--dscp", "10-12,40", "--priority", "2", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, table({row(1, "Successful"), row(2, "Successful")}));
    auto sent = qos_sent(0, QOS_DSCP_TO_PRIORITY_MAPPING_UPDATE_OPCODE);
    ASSERT_EQ(sent.size(), 2u);
    // Only two slices of the first payload are pinned: its leading 18 hex characters and the two
    // at offset 138.
    EXPECT_EQ(sent[0].substr(0, 18), "00000111" "04" "0a0b0c28");
    EXPECT_EQ(sent[0].substr(138, 2), "02");
    // 16 to 23 were already mapped to priority 2 before this update, so the view merges them with
    // the new values in ascending order, with 40 last.
    r = tarvok({"show", "qos", "dscp-to-priority", "-p", port(0, 1)});
    EXPECT_NE(r.out.find("dscp: 10, 11, 12, 16, 17, 18, 19, 20, 21, 22, 23, 40 ==> priority: 2\n"), std::string::npos)
        << r.out;

    // Both bases end at the list flag, so `with` appends the text under test as its value.
    const std::vector<std::string> dscp = {"update", "qos", "dscp-to-priority", "--priority", "2", "--dscp"};
    const std::vector<std::string> pcp = {"update", "qos", "pcp-to-priority", "--priority", "2", "--pcp"};
    // v is taken by value, so each case builds a fresh vector and dscp and pcp stay as they are.
    auto with = [](std::vector<std::string> v, const std::string& last) {
        v.push_back(last);
        return v;
    };
    // A reversed range ("12-10") is reported as a missing --dscp, even next to a bogus port, so
    // the list is parsed before the port. "60-70" names 64, the first value out of range. "0-63,5"
    // is 65 values against a limit of 64. The nine-value PCP list repeats 0, so duplicates count
    // toward the limit of 8. "--pcp x" without --priority reports the missing flag before the PCP
    // text is checked.
    expect_refused({
        {with(dscp, "12-10"), "ERROR - \"--dscp\" is mandatory\n"},
        {with(dscp, "12-10,5-3"), "ERROR - \"--dscp\" is mandatory\n"},
        // A list that names no value is refused after its items are read and
        // before any card or port is looked at.
        {with(dscp, "12-10,x"), "ERROR - Invalid DSCP(s) 12-10,x specified\n"},
        {with(dscp, "12-10,70"), "ERROR - Invalid DSCP value 70 specified\n"},
        {{"update", "qos", "dscp-to-priority", "--priority", "2", "--dscp", "12-10", "-p", "bogus"},
         "ERROR - \"--dscp\" is mandatory\n"},
        {with(dscp, "60-70"), "ERROR - Invalid DSCP value 64 specified\n"},
        {with(dscp, "0-63,5"), "ERROR - No. of DSCP values specified exceeded max. supported of 64\n"},
        {with(dscp, "x,1"), "ERROR - Invalid DSCP(s) x,1 specified\n"},
        {with(pcp, "1, 2"), "ERROR - Invalid PCP  2 specified, non-numeric character detected\n"},
        {with(pcp, "1,,2"), "ERROR - Invalid PCP(s)  specified\n"},
        {with(pcp, "1-3"), "ERROR - Invalid PCP 1-3 specified, non-numeric character detected\n"},
        {with(pcp, "8"), "ERROR - Invalid PCP value 8 specified\n"},
        {with(pcp, "0,1,2,3,4,5,6,7,0"), "ERROR - No. of PCP values specified exceeded max. supported of 8\n"},
        {{"update", "qos", "pcp-to-priority", "--pcp", "x"}, "ERROR - \"--priority\" is mandatory\n"},
        {{"update", "qos", "dscp-to-priority", "--dscp", "1", "--priority", "8"},
         "ERROR - Invalid priority 8 specified\n"},
    });

    // "0-63" alone passes: 64 values; the port is DSCP-classified.
    r = tarvok(with(dscp, "0-63"));
    // Exactly 64 values, the limit, are accepted.
    EXPECT_EQ(r.status, 0) << r.err;

    // Port 1 classified PCP: it fails, port 2 is not touched.
    jvx_qos_classification_type_upd_req_s req{handle(0), port(0, 1), JVX_QOS_CLASSIFICATION_PCP};
    jvx_qos_classification_type_upd_rsp_s rsp;
    ASSERT_EQ(jvx_qos_classification_type_update(&req, &rsp), JVX_STATUS_OK) << rsp.error;
    emu::ctl("log clear");
    // The run stops at the first failing port. Only port 1's row appears, marked Unsuccessful,
    // followed by an extra blank line. The error carries the card prefix on stderr.
    r = tarvok({"update", "qos", "dscp-to-priority", "--dscp", "1", "--priority", "2", "-c", uuid(0)});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, table({row(1, "Unsuccessful")}) + "\n");
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Current QoS classification type is not set to DSCP\n");
    // No mapping request is sent at all, so the classification check comes before anything goes to
    // the card.
    EXPECT_TRUE(qos_sent(0, QOS_DSCP_TO_PRIORITY_MAPPING_UPDATE_OPCODE).empty());

    // PCP 3 to priority 5 on the PCP port.
    r = tarvok({"update", "qos", "pcp-to-priority", "--pcp", "3", "--priority", "5", "-p", port(0, 1)});
    EXPECT_EQ(r.status, 0) << r.err;
    r = tarvok({"show", "qos", "pcp-to-priority", "-p", port(0, 1)});
    // PCP 5 already mapped to priority 5, so it is listed beside 3. PCP values print as two
    // digits.
    EXPECT_NE(r.out.find("pcp: 03, 05 ==> priority: 5\n"), std::string::npos) << r.out;
}

TEST_F(UpdateQos, Scheduling) {
    // A DWRR of 0 with a nonzero rate limit shows as strict, with N/A bandwidth, in the view
    // below.
    auto r = tarvok({"update", "qos", "scheduling", "--priority", "3", "--dwrr", "0", "--rate-limit", "400", "-c",
                     uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    auto sent = qos_sent(0, QOS_PRIORITY_SCHEDULING_UPDATE_OPCODE);
    ASSERT_EQ(sent.size(), 2u);
    // Only 40 hex characters are compared, starting at offset 8 of the first payload.
    EXPECT_EQ(sent[0].substr(8, 40), "01000000" "0302000000000000" "00a0db215d000000");
    r = tarvok({"show", "qos", "scheduling", "-p", port(0, 2)});
    // Port 2 is read back because -c updated both ports of the card.
    EXPECT_NE(r.out.find("3         strict      N/A       400         \n"), std::string::npos) << r.out;

    emu::ctl("log clear");
    // The lists pair up by position: priority 2 twice, with DWRR 30 and then 40. Only port 1 is
    // selected, so one request is sent.
    r = tarvok({"update", "qos", "scheduling", "--priority", "2,2", "--dwrr", "30,40", "--rate-limit", "0,0", "-p",
                port(0, 1)});
    EXPECT_EQ(r.status, 0) << r.err;
    sent = qos_sent(0, QOS_PRIORITY_SCHEDULING_UPDATE_OPCODE);
    ASSERT_EQ(sent.size(), 1u);
    // Both entries travel in one request, in the order given, without being merged.
    EXPECT_EQ(sent[0].substr(8, 72), "02000000" "0201000000000000" "1e00000000000000"
                                     "0201000000000000" "2800000000000000");

    auto sched = [](const char* p, const char* d, const char* rl) {
        return std::vector<std::string>{"update", "qos", "scheduling", "--priority", p, "--dwrr", d, "--rate-limit", rl};
    };
    // The refusals show the order of the checks. --priority is checked first, then the pair of
    // --dwrr and --rate-limit. Bad priority text is quoted whole ("1,x") before the out-of-range
    // bandwidth 101. Bandwidth 101 is reported before the bad rate "x". List lengths must match. A
    // nonzero DWRR together with a nonzero rate for one priority is refused. Nine priorities
    // exceed eight even though one repeats.
    expect_refused({
        {{"update", "qos", "scheduling", "--dwrr", "1"}, "ERROR - \"--priority\" is mandatory\n"},
        {{"update", "qos", "scheduling", "--priority", "1", "--dwrr", "1"},
         "ERROR - \"--dwrr\" and \"--rate-limit\" flags are mandatory\n"},
        {sched("1,x", "101", "0"), "ERROR - Invalid priority value 1,x specified\n"},
        {sched("8", "0", "0"), "ERROR - Invalid priority 8 specified\n"},
        {sched("1", "101", "x"), "ERROR - Invalid bandwidth value 101 specified\n"},
        {sched("1", "1", "x"), "ERROR - Invalid bits-per-second value x specified\n"},
        {sched("1,2", "50", "0,0"), "ERROR - no.of priorities should match with no.of DWRR bandwidth values\n"},
        {sched("1,2", "50,50", "0"), "ERROR - no.of priorities should match with no.of rate-limit values\n"},
        {sched("3", "40", "25"), "ERROR - Priority 3 has both DWRR or strict priority configured\n"},
        {sched("0,1,2,3,4,5,6,7,0", "1,1,1,1,1,1,1,1,1", "0,0,0,0,0,0,0,0,0"),
         "ERROR - No. of priorities specified exceeded max. supported of 8\n"},
    });
}

}  // namespace
}  // namespace qostest
