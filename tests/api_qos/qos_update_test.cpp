// QoS updates: each one shows in its read, and what each refuses before the
// card sees an update.
#include <functional>

#include <gtest/gtest.h>

#include "api/jvx_qos.h"
#include "cardmsg/jvx_qos_msg.h"
#include "tests/api_qos/qos_fixture.h"

namespace {

using qostest::ETH1_1;
using qostest::QosApi;

// Each block updates one setting on port ETH1_1, reads it back and checks the read. The blocks run
// in order on one card, so the PCP block depends on the classification change made just before it.
TEST_F(QosApi, EveryUpdateShowsInItsRead) {
    const std::string port = port_uuid(ETH1_1);
    // ASSERT_EQ inside a lambda returns only from the lambda, so a failed call is recorded but the
    // test goes on.
    auto ok = [](jvx_status_e st, const std::string& error) { ASSERT_EQ(st, JVX_STATUS_OK) << error; };

    {  // DSCP map, while the port classifies by DSCP
        // The fields are handle, port, count 3, the three code points and the one priority all of
        // them get.
        jvx_dscp_to_prio_mapping_upd_req_s u{handle, port, 3, {10, 46, 63}, 5};
        jvx_dscp_to_prio_mapping_upd_rsp_s ur;
        ok(jvx_dscp_to_prio_mapping_update(&u, &ur), ur.error);
        jvx_dscp_to_prio_mapping_get_req_s g{handle, port};
        jvx_dscp_to_prio_mapping_get_rsp_s gr;
        ok(jvx_dscp_to_prio_mapping_get(&g, &gr), gr.error);
        // The read's pairs are indexed by code point; 11 was not in the request and keeps its
        // starting priority of 1.
        EXPECT_EQ(gr.pairs[10].priority, 5);
        EXPECT_EQ(gr.pairs[46].priority, 5);
        EXPECT_EQ(gr.pairs[63].priority, 5);
        EXPECT_EQ(gr.pairs[11].priority, 1);
    }
    {  // classification, then the PCP map
        // The PCP map update is refused unless the port classifies by PCP, so the switch has to
        // come first.
        jvx_qos_classification_type_upd_req_s u{handle, port, JVX_QOS_CLASSIFICATION_PCP};
        jvx_qos_classification_type_upd_rsp_s ur;
        ok(jvx_qos_classification_type_update(&u, &ur), ur.error);
        jvx_qos_classification_type_get_req_s g{handle, port};
        jvx_qos_classification_type_get_rsp_s gr;
        ok(jvx_qos_classification_type_get(&g, &gr), gr.error);
        EXPECT_EQ(gr.classification_type, JVX_QOS_CLASSIFICATION_PCP);

        // PCP 1 and 6 both go to priority 4; PCP 2 is untouched and reads back as 2.
        jvx_pcp_to_prio_mapping_upd_req_s pu{handle, port, 2, {1, 6}, 4};
        jvx_pcp_to_prio_mapping_upd_rsp_s pur;
        ok(jvx_pcp_to_prio_mapping_update(&pu, &pur), pur.error);
        jvx_pcp_to_prio_mapping_get_req_s pg{handle, port};
        jvx_pcp_to_prio_mapping_get_rsp_s pgr;
        ok(jvx_pcp_to_prio_mapping_get(&pg, &pgr), pgr.error);
        EXPECT_EQ(pgr.pairs[1].priority, 4);
        EXPECT_EQ(pgr.pairs[6].priority, 4);
        EXPECT_EQ(pgr.pairs[2].priority, 2);
    }
    {  // PFC: priority 3 off, 0 and 5 on
        // The third field is the no-drop flag: 0 turns priority 3 off, then 1 turns 0 and 5 on.
        // Turning 3 off first keeps the union within the card's budget of 2.
        jvx_qos_pfc_priority_upd_req_s off{handle, port, 0, 1, {{3, 3}}};
        jvx_qos_pfc_priority_upd_rsp_s offr;
        ok(jvx_qos_pfc_priority_update(&off, &offr), offr.error);
        jvx_qos_pfc_priority_upd_req_s on{handle, port, 1, 2, {{0, 0}, {5, 5}}};
        jvx_qos_pfc_priority_upd_rsp_s onr;
        ok(jvx_qos_pfc_priority_update(&on, &onr), onr.error);
        jvx_qos_pfc_priority_get_req_s g{handle, port};
        jvx_qos_pfc_priority_get_rsp_s gr;
        ok(jvx_qos_pfc_priority_get(&g, &gr), gr.error);
        // The read lists only the no-drop priorities, 0 then 5, with 3 gone.
        ASSERT_EQ(gr.count, 2);
        EXPECT_EQ(gr.priorities[0].priority, 0);
        EXPECT_EQ(gr.priorities[1].priority, 5);
    }
    {  // scheduling
        // {} zero-fills the entries array; only the first two are covered by the count of 2.
        jvx_qos_priority_scheduling_upd_req_s u{handle, port, 2, {}};
        u.entries[0] = {3, JVX_QOS_SCHED_STRICT, 100};
        u.entries[1] = {6, JVX_QOS_SCHED_DWRR, 45};
        jvx_qos_priority_scheduling_upd_rsp_s ur;
        ok(jvx_qos_priority_scheduling_update(&u, &ur), ur.error);
        jvx_qos_priority_scheduling_get_req_s g{handle, port};
        jvx_qos_priority_scheduling_get_rsp_s gr;
        ok(jvx_qos_priority_scheduling_get(&g, &gr), gr.error);
        // The read is indexed by priority, not by position in the request, so request entry 0
        // shows at gr.entries[3].
        EXPECT_EQ(gr.entries[3].type, JVX_QOS_SCHED_STRICT);
        EXPECT_EQ(gr.entries[3].value, 100u);
        EXPECT_EQ(gr.entries[6].type, JVX_QOS_SCHED_DWRR);
        EXPECT_EQ(gr.entries[6].value, 45u);
    }
    {  // headroom
        jvx_qos_headroom_upd_req_s u{handle, port, 196608, 100};
        jvx_qos_headroom_upd_rsp_s ur;
        ok(jvx_qos_headroom_update(&u, &ur), ur.error);
        jvx_qos_headroom_get_req_s g{handle, port};
        jvx_qos_headroom_get_rsp_s gr;
        ok(jvx_qos_headroom_get(&g, &gr), gr.error);
        EXPECT_EQ(gr.headroom_size, 196608u);
        EXPECT_EQ(gr.cable_length, 100);
    }
    {  // DSCP and PCP purposes: 26 loses its purpose, 34 gains two
        // A purpose bitmap of 0 removes code point 26 from the list. One response struct serves
        // both calls because each call overwrites it.
        jvx_dscp_to_purpose_upd_req_s u1{handle, port, 26, 0};
        jvx_dscp_to_purpose_upd_req_s u2{handle, port, 34, QOS_PURPOSE_XCCL_CTS | QOS_PURPOSE_REXMIT_DATA};
        jvx_dscp_to_purpose_upd_rsp_s ur;
        ok(jvx_dscp_to_purpose_update(&u1, &ur), ur.error);
        ok(jvx_dscp_to_purpose_update(&u2, &ur), ur.error);
        jvx_dscp_to_purpose_get_req_s g{handle, port};
        jvx_dscp_to_purpose_get_rsp_s gr;
        ok(jvx_dscp_to_purpose_get(&g, &gr), gr.error);
        // The read lists only code points that have a purpose: 34 with the two flags ORed, read
        // back as 0x12, and 48, which kept its purpose from the card's starting state.
        ASSERT_EQ(gr.count, 2);
        EXPECT_EQ(gr.pairs[0].value, 34);
        EXPECT_EQ(gr.pairs[0].purpose, 0x12);
        EXPECT_EQ(gr.pairs[1].value, 48);

        jvx_pcp_to_purpose_upd_req_s pu{handle, port, 5, QOS_PURPOSE_RDMA_DROP};
        jvx_pcp_to_purpose_upd_rsp_s pur;
        ok(jvx_pcp_to_purpose_update(&pu, &pur), pur.error);
        jvx_pcp_to_purpose_get_req_s pg{handle, port};
        jvx_pcp_to_purpose_get_rsp_s pgr;
        ok(jvx_pcp_to_purpose_get(&pg, &pgr), pgr.error);
        // PCP 5 is added to the two PCP entries already on the card and is listed at position 1.
        ASSERT_EQ(pgr.count, 3);
        EXPECT_EQ(pgr.pairs[1].value, 5);
        EXPECT_EQ(pgr.pairs[1].purpose, QOS_PURPOSE_RDMA_DROP);
    }
    {  // per-priority purpose, oversubscription, alpha and threshold
        // All three updates target priority 4, so one read checks them together.
        jvx_priority_purpose_upd_req_s pu{handle, port, 4, QOS_PRIORITY_PURPOSE_DEFAULT};
        jvx_priority_purpose_upd_rsp_s pur;
        ok(jvx_priority_purpose_update(&pu, &pur), pur.error);
        jvx_priority_oversubscription_upd_req_s ou{handle, port, 4, 1};
        jvx_priority_oversubscription_upd_rsp_s our;
        ok(jvx_priority_oversubscription_update(&ou, &our), our.error);
        jvx_priority_alpha_upd_req_s au{handle, port, 4, 6, 4096};
        jvx_priority_alpha_upd_rsp_s aur;
        ok(jvx_priority_alpha_update(&au, &aur), aur.error);
        // 255 and 0xffffffff leave a value as it is.
        jvx_priority_alpha_upd_req_s keep_alpha{handle, port, 5, QOS_ALPHA_UNCHANGED, 64};
        ok(jvx_priority_alpha_update(&keep_alpha, &aur), aur.error);
        jvx_priority_alpha_upd_req_s keep_threshold{handle, port, 6, 0, QOS_THRESHOLD_UNCHANGED};
        ok(jvx_priority_alpha_update(&keep_threshold, &aur), aur.error);

        // QOS_PRIORITY_ALL asks for every priority in one read.
        jvx_priority_get_req_s g{handle, port, QOS_PRIORITY_ALL};
        jvx_priority_get_rsp_s gr;
        ok(jvx_priority_get(&g, &gr), gr.error);
        EXPECT_EQ(gr.entries[4].purpose, QOS_PRIORITY_PURPOSE_DEFAULT);
        EXPECT_EQ(gr.entries[4].oversubscribed, 1);
        EXPECT_EQ(gr.entries[4].alpha, 6);
        EXPECT_EQ(gr.entries[4].max_threshold, 4096u);
        // Priority 5 keeps its starting alpha of 3 while its threshold becomes 64. Priority 6 gets
        // alpha 0 and keeps its starting threshold of 2048.
        EXPECT_EQ(gr.entries[5].alpha, 3);
        EXPECT_EQ(gr.entries[5].max_threshold, 64u);
        EXPECT_EQ(gr.entries[6].alpha, 0);
        EXPECT_EQ(gr.entries[6].max_threshold, 2048u);
    }
}

// Walks the refusals of the DSCP and PCP map updates in order: checks made with nothing sent at
// all, checks made after reading the classification (read sent, update not), and a failing read.
TEST_F(QosApi, PriorityMapUpdateChecks) {
    const std::string port = port_uuid(ETH1_1);
    // One request is reused and changed step by step, so each step depends on the fields the step
    // before left in it.
    jvx_dscp_to_prio_mapping_upd_req_s req{handle, port, 1, {20}, 2};
    jvx_dscp_to_prio_mapping_upd_rsp_s rsp;

    // Count and priority are checked before the card is asked anything.
    for (uint8_t count : {0, 65}) {
        // Clearing the emulator's log lets nothing_sent() see only the messages of this one call.
        emu::ctl("log clear");
        req.count = count;
        EXPECT_EQ(jvx_dscp_to_prio_mapping_update(&req, &rsp), JVX_STATUS_INVALID_INPUT);
        // std::to_string takes the uint8_t count as an int, so 0 is printed as "0".
        EXPECT_EQ(rsp.error,
                  prefix() + "ERROR - No. of DSCPs " + std::to_string(count) + " is out of valid range [1-64]\n");
        EXPECT_TRUE(nothing_sent());
    }
    emu::ctl("log clear");
    req.count = 1;
    req.priority = 8;
    EXPECT_EQ(jvx_dscp_to_prio_mapping_update(&req, &rsp), JVX_STATUS_INVALID_INPUT);
    EXPECT_EQ(rsp.error, prefix() + "ERROR - Invalid priority 8 specified\n");
    EXPECT_TRUE(nothing_sent());

    // A code point out of range: the card is read, but not updated.
    req.priority = 2;
    // Count 3 puts the out-of-range dscp[1] inside the checked part; dscp[0] is still 20 and
    // dscp[2] is still 0.
    req.count = 3;
    req.dscp[1] = 64;
    EXPECT_EQ(jvx_dscp_to_prio_mapping_update(&req, &rsp), JVX_STATUS_INVALID_INPUT);
    EXPECT_EQ(rsp.error, prefix() + "ERROR - Invalid DSCP value 64 specified\n");
    // Only the update opcode is counted, because the classification read before it is expected.
    EXPECT_EQ(qos_sent(QOS_DSCP_TO_PRIORITY_MAPPING_UPDATE_OPCODE), 0);

    // All 64 code points at once.
    req.count = 64;
    // Code points 0 through 63 fill the whole valid range, with the count at its maximum of 64.
    for (int d = 0; d < 64; d++) req.dscp[d] = static_cast<uint8_t>(d);
    ASSERT_EQ(jvx_dscp_to_prio_mapping_update(&req, &rsp), JVX_STATUS_OK) << rsp.error;
    EXPECT_EQ(qos_sent(QOS_DSCP_TO_PRIORITY_MAPPING_UPDATE_OPCODE), 1);

    // The PCP map while the port classifies by DSCP, and the other way round.
    jvx_pcp_to_prio_mapping_upd_req_s pcp{handle, port, 1, {3}, 3};
    jvx_pcp_to_prio_mapping_upd_rsp_s pcp_rsp;
    // The port still classifies by DSCP here, so the PCP map update is refused.
    EXPECT_EQ(jvx_pcp_to_prio_mapping_update(&pcp, &pcp_rsp), JVX_STATUS_INVALID_INPUT);
    EXPECT_EQ(pcp_rsp.error, prefix() + "ERROR - Current QoS classification type is not set to PCP\n");

    jvx_qos_classification_type_upd_req_s to_pcp{handle, port, JVX_QOS_CLASSIFICATION_PCP};
    jvx_qos_classification_type_upd_rsp_s to_pcp_rsp;
    ASSERT_EQ(jvx_qos_classification_type_update(&to_pcp, &to_pcp_rsp), JVX_STATUS_OK) << to_pcp_rsp.error;
    // The log is cleared after the switch to PCP, so sent(21) below holds only what the refused
    // DSCP attempt sent.
    emu::ctl("log clear");
    req.count = 1;
    EXPECT_EQ(jvx_dscp_to_prio_mapping_update(&req, &rsp), JVX_STATUS_INVALID_INPUT);
    EXPECT_EQ(rsp.error, prefix() + "ERROR - Current QoS classification type is not set to DSCP\n");
    // The refused DSCP update sends exactly these two messages and no map update.
    EXPECT_EQ(sent(21), (std::vector<std::string>{"op=0x10000 data=00", "op=0x10005 data=00000111"}));

    // PCP values run 0 to 7; with count 1 the value check reports 8.
    pcp.pcp[0] = 8;
    EXPECT_EQ(jvx_pcp_to_prio_mapping_update(&pcp, &pcp_rsp), JVX_STATUS_INVALID_INPUT);
    EXPECT_EQ(pcp_rsp.error, prefix() + "ERROR - Invalid PCP value 8 specified\n");
    // With count 9 and pcp[0] still 8, the count error is reported, so the count is checked before
    // the values.
    pcp.count = 9;
    EXPECT_EQ(jvx_pcp_to_prio_mapping_update(&pcp, &pcp_rsp), JVX_STATUS_INVALID_INPUT);
    EXPECT_EQ(pcp_rsp.error, prefix() + "ERROR - No. of PCPs 9 is out of valid range [1-8]\n");
    EXPECT_EQ(qos_sent(QOS_PCP_TO_PRIORITY_MAPPING_UPDATE_OPCODE), 0);

    // A failing read ends the update with the read's own text.
    emu::ctl(emu::fault(0, k_qos_classification_type_get_msg, "errno 5 times=1"));
    // Count and value are valid again, so the only failure left is the injected one on the
    // classification read, which fires once.
    pcp.count = 1;
    pcp.pcp[0] = 1;
    // The read's errno 5 becomes JVX_STATUS_IPC_OP_ERR, and its text is the whole error, with no
    // update text added.
    EXPECT_EQ(jvx_pcp_to_prio_mapping_update(&pcp, &pcp_rsp), JVX_STATUS_IPC_OP_ERR);
    EXPECT_EQ(pcp_rsp.error, prefix() + "ERROR - Failed to get QoS classification type, err : 5\n");
}

// Enabling no-drop priorities counts the union of the request and the card's current set against
// the card's maximum; disabling skips that check and the read.
TEST_F(QosApi, PfcUpdateKeepsTheNoDropBudget) {
    const std::string port = port_uuid(ETH1_1);
    // Sends one PFC update with the given no-drop flag and priorities, and hands back the status
    // and the error text.
    auto pfc = [&](uint8_t no_drop, std::vector<uint8_t> prios, std::string* error) {
        // The count comes from prios.size() even past eight, so the nine-priority case below
        // reaches the count check with only eight slots filled.
        jvx_qos_pfc_priority_upd_req_s req{handle, port, no_drop, static_cast<uint8_t>(prios.size()), {}};
        // i < 8 keeps the copy inside the eight-slot priorities array.
        for (size_t i = 0; i < prios.size() && i < 8; i++) req.priorities[i].priority = prios[i];
        jvx_qos_pfc_priority_upd_rsp_s rsp;
        jvx_status_e st = jvx_qos_pfc_priority_update(&req, &rsp);
        *error = rsp.error;
        return st;
    };
    std::string error;
    // The card starts with priority 3 no-drop; make it 0 and 1.
    ASSERT_EQ(pfc(0, {3}, &error), JVX_STATUS_OK) << error;
    ASSERT_EQ(pfc(1, {0, 1}, &error), JVX_STATUS_OK) << error;

    // 1 and 2 on top of 0 and 1 make three, against a maximum of 2.
    emu::ctl("log clear");
    EXPECT_EQ(pfc(1, {1, 2}, &error), JVX_STATUS_INVALID_INPUT);
    EXPECT_EQ(error, prefix() + "ERROR - No. of no-drop priorities 3 exceeded the max. supported 2\n");
    // The refusal comes after one read of the current PFC set and before any update is sent.
    EXPECT_EQ(qos_sent(QOS_PFC_CONFIG_GET_OPCODE), 1);
    EXPECT_EQ(qos_sent(QOS_PFC_CONFIG_UPDATE_OPCODE), 0);

    // Disabling never exceeds the budget: no read of the current set, and
    // the message carries the request alone.
    emu::ctl("log clear");
    EXPECT_EQ(pfc(0, {1, 2}, &error), JVX_STATUS_OK) << error;
    EXPECT_EQ(qos_sent(QOS_PFC_CONFIG_GET_OPCODE), 0);
    // Eight entry slots of 32 hex digits each: the first two hold priorities 1 and 2, and the
    // other six are zero.
    const std::string entries = "0101" + std::string(28, '0') + "0202" + std::string(28 + 6 * 32, '0');
    const std::vector<std::string> want = {"op=0x10000 data=00",
                                           "op=0x1000a data=00000000" "00000111" "02000000" "00000000" + entries};
    // Only these two messages go out, and no PFC read is among them.
    EXPECT_EQ(sent(21), want);

    // Priorities name bits of eight and entries of eight.
    emu::ctl("log clear");
    // A priority of 8 is refused even next to a valid 2.
    EXPECT_EQ(pfc(1, {2, 8}, &error), JVX_STATUS_INVALID_INPUT);
    EXPECT_EQ(error, prefix() + "ERROR - Invalid priority 8 specified\n");
    // Nine priorities are refused on their count, whatever their values.
    EXPECT_EQ(pfc(1, {0, 1, 2, 3, 4, 5, 6, 7, 0}, &error), JVX_STATUS_INVALID_INPUT);
    EXPECT_EQ(error, prefix() + "ERROR - Invalid no. of priorities 9, max supported priorites 8\n");
    // Both refusals happen before anything reaches the card.
    EXPECT_TRUE(nothing_sent());

    // A card with a larger budget takes the union.
    emu::ctl("set 0 qos_max_no_drop 3");
    // With a budget of 3, adding 1 and 2 to 0 and 1 gives {0, 1, 2}. The repeated 1 counts once,
    // as the earlier error's count of 3 also showed.
    ASSERT_EQ(pfc(1, {1, 2}, &error), JVX_STATUS_OK) << error;
    jvx_qos_pfc_priority_get_req_s g{handle, port};
    jvx_qos_pfc_priority_get_rsp_s gr;
    ASSERT_EQ(jvx_qos_pfc_priority_get(&g, &gr), JVX_STATUS_OK) << gr.error;
    ASSERT_EQ(gr.count, 3);
    EXPECT_EQ(gr.priorities[0].priority, 0);
    EXPECT_EQ(gr.priorities[2].priority, 2);
}

// Refusals of the scheduling update in order: the fixed limit of 8, the card's own priority limit,
// a bad type, a bad priority, and last a share that only the card rejects.
TEST_F(QosApi, SchedulingUpdateChecks) {
    const std::string port = port_uuid(ETH1_1);
    // Count 9 is one more than the eight entries filled below.
    jvx_qos_priority_scheduling_upd_req_s req{handle, port, 9, {}};
    jvx_qos_priority_scheduling_upd_rsp_s rsp;
    // Entry p names priority p with DWRR and share 12.
    for (uint8_t p = 0; p < 8; p++) req.entries[p] = {p, JVX_QOS_SCHED_DWRR, 12};

    EXPECT_EQ(jvx_qos_priority_scheduling_update(&req, &rsp), JVX_STATUS_INVALID_INPUT);
    EXPECT_EQ(rsp.error, prefix() + "ERROR - Invalid no. of priorities 9, max supported priorites 8\n");
    // The limit of 8 is checked before the card is asked anything.
    EXPECT_TRUE(nothing_sent());

    // The emulated card now reports 4 priorities, so its value becomes the limit and count 5
    // exceeds it.
    emu::ctl("set 0 qos_max_priorities 4");
    req.count = 5;
    EXPECT_EQ(jvx_qos_priority_scheduling_update(&req, &rsp), JVX_STATUS_INVALID_INPUT);
    EXPECT_EQ(rsp.error, prefix() + "ERROR - Invalid no. of priorities 5, max supported priorites 4\n");

    req.count = 4;
    // Type 3 is not a known scheduling type; the message names the entry's priority, 2.
    req.entries[2].type = 3;
    EXPECT_EQ(jvx_qos_priority_scheduling_update(&req, &rsp), JVX_STATUS_INVALID_INPUT);
    EXPECT_EQ(rsp.error, prefix() + "ERROR - Unknown qos scheduling type 3 for priority 2\n");

    // Priority 9 in entry 2, with a valid type, fails the priority check.
    req.entries[2] = {9, JVX_QOS_SCHED_DWRR, 12};
    EXPECT_EQ(jvx_qos_priority_scheduling_update(&req, &rsp), JVX_STATUS_INVALID_INPUT);
    EXPECT_EQ(rsp.error, prefix() + "ERROR - Invalid priority 9 specified\n");
    EXPECT_EQ(qos_sent(QOS_PRIORITY_SCHEDULING_UPDATE_OPCODE), 0);

    // The card's own refusal (a DWRR share above 100) comes back as its status.
    req.entries[2] = {2, JVX_QOS_SCHED_DWRR, 101};
    // Share 101 passes every check made before sending and is sent. The card's "Invalid input"
    // status maps to JVX_STATUS_INVALID_INPUT, and its text is quoted.
    EXPECT_EQ(jvx_qos_priority_scheduling_update(&req, &rsp), JVX_STATUS_INVALID_INPUT);
    EXPECT_EQ(rsp.error, prefix() + "ERROR - Failed to update priority scheduling config, status : Invalid input\n");
}

// Each case runs once after the log is cleared. An empty expected text means the update must
// succeed and send exactly one message.
TEST_F(QosApi, SingleValueUpdateChecks) {
    const std::string port = port_uuid(ETH1_1);
    struct {
        const char* name;
        // Runs the update, stores its error text through the pointer and returns the status.
        std::function<jvx_status_e(std::string*)> call;
        const char* error;  // after the card prefix; "" for success
    } cases[] = {
        {"classification 3",
         [&](std::string* e) {
             jvx_qos_classification_type_upd_req_s q{handle, port, 3};
             jvx_qos_classification_type_upd_rsp_s r;
             auto s = jvx_qos_classification_type_update(&q, &r);
             // The comma operator stores the error text first, then yields the status as the
             // return value.
             return *e = r.error, s;
         },
         "ERROR - Unknown QoS classification type 3"},
        {"dscp purpose 0x20",
         [&](std::string* e) {
             jvx_dscp_to_purpose_upd_req_s q{handle, port, 10, 0x20};
             jvx_dscp_to_purpose_upd_rsp_s r;
             auto s = jvx_dscp_to_purpose_update(&q, &r);
             return *e = r.error, s;
         },
         "ERROR - Unknown bits set in purpose bitmap 0x20 for dscp 10"},
        {"dscp purpose 0xA1",
         [&](std::string* e) {
             // 0xa1 comes back in the message in upper-case hex, as 0xA1.
             jvx_dscp_to_purpose_upd_req_s q{handle, port, 63, 0xa1};
             jvx_dscp_to_purpose_upd_rsp_s r;
             auto s = jvx_dscp_to_purpose_update(&q, &r);
             return *e = r.error, s;
         },
         "ERROR - Unknown bits set in purpose bitmap 0xA1 for dscp 63"},
        {"dscp purpose 0x10",
         [&](std::string* e) {
             // 0x10 is accepted as a DSCP purpose but refused as a PCP purpose in the next case.
             jvx_dscp_to_purpose_upd_req_s q{handle, port, 10, 0x10};
             jvx_dscp_to_purpose_upd_rsp_s r;
             auto s = jvx_dscp_to_purpose_update(&q, &r);
             return *e = r.error, s;
         },
         ""},
        {"pcp purpose 0x10",
         [&](std::string* e) {
             jvx_pcp_to_purpose_upd_req_s q{handle, port, 3, 0x10};
             jvx_pcp_to_purpose_upd_rsp_s r;
             auto s = jvx_pcp_to_purpose_update(&q, &r);
             return *e = r.error, s;
         },
         "ERROR - Unknown bits set in purpose bitmap 0x10 for pcp 3"},
        {"priority purpose 2",
         [&](std::string* e) {
             // Priority purpose 2 is refused, and the message names no priority.
             jvx_priority_purpose_upd_req_s q{handle, port, 1, 2};
             jvx_priority_purpose_upd_rsp_s r;
             auto s = jvx_priority_purpose_update(&q, &r);
             return *e = r.error, s;
         },
         "ERROR - Unknown bits set in purpose bitmap 0x2"},
        {"priority purpose of priority 8",
         [&](std::string* e) {
             jvx_priority_purpose_upd_req_s q{handle, port, 8, 1};
             jvx_priority_purpose_upd_rsp_s r;
             auto s = jvx_priority_purpose_update(&q, &r);
             return *e = r.error, s;
         },
         "ERROR - Invalid priority 8 specified"},
        {"oversubscription of priority 200",
         [&](std::string* e) {
             jvx_priority_oversubscription_upd_req_s q{handle, port, 200, 1};
             jvx_priority_oversubscription_upd_rsp_s r;
             auto s = jvx_priority_oversubscription_update(&q, &r);
             return *e = r.error, s;
         },
         "ERROR - Invalid priority 200 specified"},
        {"alpha 8",
         [&](std::string* e) {
             // Alpha must lie in 0 to 7; the threshold is left unchanged, so only the alpha is
             // checked.
             jvx_priority_alpha_upd_req_s q{handle, port, 1, 8, QOS_THRESHOLD_UNCHANGED};
             jvx_priority_alpha_upd_rsp_s r;
             auto s = jvx_priority_alpha_update(&q, &r);
             return *e = r.error, s;
         },
         "ERROR - Invalid packet-buffer alpha value 8, please specify values between 0 and 7"},
        {"threshold 63",
         [&](std::string* e) {
             // 63 is one below the 64 KB floor, and 10241 in the next case is one above the 10240
             // KB ceiling.
             jvx_priority_alpha_upd_req_s q{handle, port, 1, QOS_ALPHA_UNCHANGED, 63};
             jvx_priority_alpha_upd_rsp_s r;
             auto s = jvx_priority_alpha_update(&q, &r);
             return *e = r.error, s;
         },
         "ERROR - Invalid packet-buffer max-threshold value 63, please specify values between 64 (KB) and 10240 (KB)"},
        {"threshold 10241",
         [&](std::string* e) {
             jvx_priority_alpha_upd_req_s q{handle, port, 1, 2, 10241};
             jvx_priority_alpha_upd_rsp_s r;
             auto s = jvx_priority_alpha_update(&q, &r);
             return *e = r.error, s;
         },
         "ERROR - Invalid packet-buffer max-threshold value 10241, please specify values between 64 (KB) and 10240 "
         "(KB)"},
        {"alpha 255, threshold 64",
         [&](std::string* e) {
             // QOS_ALPHA_UNCHANGED is exempt from the 0 to 7 range, and 64, the lowest threshold,
             // is accepted.
             jvx_priority_alpha_upd_req_s q{handle, port, 1, QOS_ALPHA_UNCHANGED, 64};
             jvx_priority_alpha_upd_rsp_s r;
             auto s = jvx_priority_alpha_update(&q, &r);
             return *e = r.error, s;
         },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        emu::ctl("log clear");
        std::string error;
        // A non-empty expected text marks a refusal; its first character decides.
        const bool refused = *c.error;
        EXPECT_EQ(c.call(&error), refused ? JVX_STATUS_INVALID_INPUT : JVX_STATUS_OK);
        EXPECT_EQ(error, refused ? prefix() + c.error + "\n" : "");
        // A refusal sends nothing, not even a read, so each of these checks runs before any
        // message; a success sends exactly one.
        EXPECT_EQ(sent(21).size(), refused ? 0u : 1u);
    }
}

}  // namespace
