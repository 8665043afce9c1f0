// The queue-pair analysis of collective-library queue pairs and the RDMA
// state analysis of a card's LIFs, over records the emulator's encoder placed.
#include <gtest/gtest.h>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/runtime/output.h"
#include "commands/rdma/rdma_analyze.h"
#include "tests/rdma/out_test_util.h"
#include "tests/rdma/rdma_test_util.h"

namespace {

using namespace rdmatest;
namespace pt = boost::property_tree;

// The uuid's first four hex digits are the id's low then high byte: 5 gives 05000070 as the first
// group, 3000 (0x0bb8) gives b80b0070; rdma decides whether the analyses take the LIF.
jvx_lif_info_s lif_info(uint16_t id, bool rdma = true) {
    jvx_lif_info_s l;
    char uuid[40];
    snprintf(uuid, sizeof(uuid), "%02x%02x0070-0100-0000-4242-024b56a00100", id & 0xff, id >> 8);
    l.lif_uuid = uuid;
    l.lif_id = id;
    l.rdma_enabled = rdma;
    return l;
}

// Adds to the LIF fixture the expected heading and failure message of a LIF, a way to place a
// queue pair on LIF 5, and captures of the text each view prints.
class Analyze : public RdmaLif {
  protected:
    std::string header(const jvx_lif_info_s& l) const {
        // The heading names card and LIF, the LIF's id in brackets, over a rule of 105 dashes.
        return "NIC/Lif : " + card.uuid + " (" + card.bdf + ") / " + l.lif_uuid + " (" + std::to_string(l.lif_id) +
               ")\n" + std::string(105, '-') + "\n";
    }
    std::string qstate_error(const jvx_lif_info_s& l, int rc) const {
        // The message a failed qstate read leaves in rsp.error, with the LIF id and the read's
        // error code rc.
        return "NIC/Lif " + card.uuid + " (" + card.bdf + ") / " + l.lif_uuid + " (" + std::to_string(l.lif_id) +
               ") : ERROR - Failed to get lif qstate " + std::to_string(l.lif_id) + ", err " + std::to_string(rc) +
               "\n";
    }
    // Queue pair q of LIF 5 completing into send and receive CQs.
    static void pair(uint32_t q, uint32_t sq_cq, uint32_t rq_cq) {
        // The two records are tied only by sqcb1.cq_id and rqcb1.cq_id, which the pair analysis
        // compares and follows to the CQs.
        fields(5, "send", q, "sqcb1.cq_id=" + std::to_string(sq_cq));
        fields(5, "receive", q, "rqcb1.cq_id=" + std::to_string(rq_cq));
    }

    // What the views print of an analysis.
    std::string pair_text(const rdma_tezra_analyze_rsp_s& rsp) const {
        // Only stdout is captured; the call's result and rsp.error are checked apart.
        return stdout_of([&] { rdma_qp_analysis_print(card, rsp); });
    }
    std::string state_text(const rdma_state_analyze_rsp_s& rsp) const {
        // The state view writes through output fields into a list with default options;
        // fields_text gives back what they render as text.
        return fields_text([&](out_fields_s& out) { rdma_state_analysis_fields(out, out_list(out, {}), card, rsp); });
    }

    const jvx_lif_info_s lif5 = lif_info(5);
};

// The pair summary prints all three lines even at zero, as the empty request shows; the state
// summary in StateText drops its zero lines.
std::string summary(const char* title, uint32_t sq, uint32_t rq, uint32_t cq) {
    return std::string("\nSummary of rdma queue ") + title + " analysis :\n" +
           "Total no. of send queues in error state       : " + std::to_string(sq) + "\n" +
           "Total no. of receive queues in error state    : " + std::to_string(rq) + "\n" +
           "Total no. of completion queues in error state : " + std::to_string(cq) + "\n";
}

TEST_F(Analyze, QueuePairs) {
    // Pairs 5 and 12 share CQ 9, pair 3 splits over CQs 7 and 8, and pair 0 uses CQ 2, whose
    // record has no rings.
    pair(5, 9, 9);
    pair(12, 9, 9);
    pair(3, 7, 8);
    pair(0, 2, 2);
    fields(5, "completion", 9, "total=1,ring0.pi=1,ring0.ci=2");
    fields(5, "completion", 7, "total=1,ring0.pi=1");
    fields(5, "completion", 8, "total=1,ring0.pi=1");
    fields(5, "completion", 2, "total=0,ring0.pi=1");  // no rings: not examined, not counted
    fields(5, "receive", 12, "rqcb0.q.total=1,rqcb0.state=2");
    fields(5, "send", 5, "sqcb0.q.total=1,sqcb0.state=2");

    rdma_tezra_analyze_req_s req{lif5, {5, 12, 3, 0}};
    rdma_tezra_analyze_rsp_s rsp;
    // The result is -1 while rsp.error stays empty; in QueuePairLists, CQ anomalies alone give 0.
    EXPECT_EQ(card_rdma_qp_analyze(card, req, &rsp), -1);
    EXPECT_EQ(rsp.error, "");
    // CQ 9's mismatch names both pairs it serves, 0005 and 0012 run together. CQs 7 and 8 also
    // have producer 1 against consumer 0 yet are not reported; only pair 3's CQ id mismatch is.
    EXPECT_EQ("earlier\n" + pair_text(rsp),
              "earlier\n" + header(lif5) +
                  "[SQ 0005] - queue is in erroneous state\n"
                  "[RQ 0012] - queue is in erroneous state\n"
                  "[QP 0003] - send queue completion queue id 7 doesn't match with receive queue completion "
                  "queue id 8\n"
                  "[CQ 0009] - [QP(s) 00050012] ring0 producer index 1 doesnt match with consumer index 2\n" +
                  summary("pair", 1, 1, 1));

    rsp = {};
    req.qp_ids = {};
    // An empty list examines nothing and returns 0; the heading and an all-zero summary are still
    // printed.
    EXPECT_EQ(card_rdma_qp_analyze(card, req, &rsp), 0);
    EXPECT_EQ(pair_text(rsp), header(lif5) + summary("pair", 0, 0, 0));
}

TEST_F(Analyze, QueuePairLists) {
    // A pair listed 100 times: the list of ids is never cut.
    pair(1, 4, 4);
    fields(5, "completion", 4, "total=15,ring0.pi=1,ring1.ci=0x0102,queue_full=1");
    // The same pair id 100 times: the CQ is reported once per ring, each line listing all 100 ids,
    // 400 digits.
    rdma_tezra_analyze_req_s req{lif5, std::vector<uint32_t>(100, 1)};
    rdma_tezra_analyze_rsp_s rsp;
    EXPECT_EQ(card_rdma_qp_analyze(card, req, &rsp), 0);
    // ring1's consumer 0x0102 prints as 258, and an index left unset reads as 0, as ring0's
    // consumer shows.
    std::string ids;
    for (int i = 0; i < 100; i++) ids += "0001";
    // Total 15 names a pair past the record's end; the pairs in it are examined.
    EXPECT_EQ(pair_text(rsp), header(lif5) + "[CQ 0004] - [QP(s) " + ids +
                              "] ring0 producer index 1 doesnt match with consumer index 0\n"
                              "[CQ 0004] - [QP(s) " +
                              ids +
                              "] ring1 producer index 0 doesnt match with consumer index 258\n"
                              "[CQ 0004] - [QP(s) " +
                              ids + "] ring9 producer index 1 doesnt match with consumer index 0\n" +
                              summary("pair", 0, 0, 1));

    // Five-digit ids in full.
    emu::ctl({"set", "0", "rdma_qstate_lif", "5:15"});
    // LIF 5's qstate is read again after its emulator setting changes, so the analysis uses the
    // new one and takes queue id 12345.
    ASSERT_EQ(rdma_get_lif_qstate(5, info), RDMA_QSTATE_OK);
    pair(12345, 3, 3);
    pair(7, 3, 3);
    fields(5, "completion", 3, "total=1,ring0.ci=5");
    rsp = {};
    req.qp_ids = {12345, 7};
    EXPECT_EQ(card_rdma_qp_analyze(card, req, &rsp), 0);
    const std::string text = pair_text(rsp);
    // Ids are padded to four digits at least and never cut: 12345 then 0007 gives 123450007.
    EXPECT_NE(text.find("[CQ 0003] - [QP(s) 123450007] ring0 producer index 0 doesnt match with consumer index 5\n"),
              std::string::npos)
        << text;
}

TEST_F(Analyze, QueuePairsOfAnUnreadableLif) {
    // LIF 9 was never placed, so its qstate read fails with err 4: result -1, nothing printed, the
    // message in rsp.error.
    rdma_tezra_analyze_req_s req{lif_info(9), {1}};
    rdma_tezra_analyze_rsp_s rsp;
    EXPECT_EQ(card_rdma_qp_analyze(card, req, &rsp), -1);
    EXPECT_EQ(pair_text(rsp), "");
    EXPECT_EQ(rsp.error, qstate_error(req.lif, 4));
}

// The JSON document of a state analysis, parsed; what was printed meanwhile
// into *printed.
pt::ptree analyze_json(const card_s& card, const rdma_state_analyze_req_s& req, rdma_state_analyze_rsp_s* rsp,
                       int32_t* result, std::string* printed = nullptr) {
    *result = card_rdma_state_analyze(card, req, rsp);
    // The analysis runs first and its result goes to *result; the fields are then rendered as JSON
    // under the key lifs, with stdout captured so a test can check JSON mode prints no text.
    pt::ptree tree;
    const std::string text = stdout_of([&] {
        tree = fields_json([&](out_fields_s& out) {
            rdma_state_analysis_fields(out, out_list(out, {.key = "lifs"}), card, *rsp);
        });
    });
    if (printed) *printed = text;
    // get_child throws if lifs is missing.
    return tree.get_child("lifs");
}

std::vector<std::string> keys_of(const pt::ptree& t) {
    std::vector<std::string> out;
    // A ptree keeps children in insertion order, so the vector shows the key order as written.
    for (const auto& kid : t) out.push_back(kid.first);
    return out;
}

TEST_F(Analyze, StateText) {
    fields(5, "send", 0, "sqcb0.q.total=1,sqcb0.state=2");  // send queue 0 is never examined
    fields(5, "send", 2, "sqcb0.q.total=1,sqcb0.state=2");
    fields(5, "receive", 0, "rqcb0.q.total=1,rqcb0.state=2");
    // RQ 4's state 4 is not an error state, yet its 2 CTS RSQ overflows are reported and counted:
    // the receive total is 2, with RQ 0.
    fields(5, "receive", 4, "rqcb0.q.total=1,rqcb0.state=4,rqcb5.num_rx_cts_rsq_overflow=2");
    // Total 2 with only ring1 set: ring1's producer 1 against consumer 0 is reported, ring0 with
    // both at 0 is not.
    fields(5, "completion", 0, "total=2,ring1.pi=1");
    place(6);  // nothing to report
    place(7);
    fields(7, "receive", 3, "rqcb0.q.total=1,rqcb0.state=2");

    // LIF 6 has nothing to report and LIF 1 is not RDMA-enabled, so neither gets a heading; LIF
    // 7's summary carries only its receive line, and each LIF's block ends with a blank line.
    rdma_state_analyze_req_s req{{lif5, lif_info(6), lif_info(1, false), lif_info(7)}};
    rdma_state_analyze_rsp_s rsp;
    EXPECT_EQ(card_rdma_state_analyze(card, req, &rsp), 0);
    EXPECT_EQ(rsp.error, "");
    EXPECT_EQ(state_text(rsp), header(lif5) +
                              "[SQ 0002] - queue is in erroneous state\n"
                              "[RQ 0000] - queue is in erroneous state\n"
                              "[RQ 0004] - CTS RSQ overflows 2\n"
                              "[CQ 0000] - ring1 producer index 1 doesnt match with consumer index 0\n"
                              "\nSummary of rdma queue state analysis :\n"
                              "Total no. of send queues in error state       : 1\n"
                              "Total no. of receive queues in error state    : 2\n"
                              "Total no. of completion queues in error state : 1\n"
                              "\n" +
                              header(lif_info(7)) +
                              "[RQ 0003] - queue is in erroneous state\n"
                              "\nSummary of rdma queue state analysis :\n"
                              "Total no. of receive queues in error state    : 1\n"
                              "\n");
}

TEST_F(Analyze, StateJson) {
    fields(5, "send", 2, "sqcb0.q.total=1,sqcb0.state=2");
    fields(5, "receive", 4, "rqcb0.q.total=1,rqcb0.state=4,rqcb5.num_rx_cts_rsq_overflow=2");  // no JSON form
    // 0x0102 is 258; ring1, unset on both sides, matches and is left out.
    fields(5, "completion", 3, "total=3,ring0.pi=0x0102,ring2.ci=7");
    emu::ctl({"set", "0", "rdma_qstate_lif", "6:0"});  // one queue of each type

    rdma_state_analyze_req_s req{{lif5, lif_info(6)}};
    rdma_state_analyze_rsp_s rsp;
    // Set to -2 so the check shows the result was written.
    int32_t result = -2;
    std::string printed;
    const pt::ptree lifs = analyze_json(card, req, &rsp, &result, &printed);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(printed, "") << "JSON mode writes no text";
    // Both LIFs get an element, LIF 6 too, whereas the text view gives a LIF with nothing to
    // report no heading.
    ASSERT_EQ(lifs.size(), 2u);
    const pt::ptree& l5 = lifs.front().second;
    EXPECT_EQ(keys_of(l5),
              (std::vector<std::string>{"lif", "sq_state_anomalies", "rq_state_anomalies", "cq_state_anomalies"}));
    EXPECT_EQ(l5.get<std::string>("lif.spec.id"), lif5.lif_uuid);
    const pt::ptree& sqs = l5.get_child("sq_state_anomalies");
    ASSERT_EQ(sqs.size(), 1u);
    EXPECT_EQ(sqs.front().second.get<std::string>("qid"), "2");
    EXPECT_EQ(sqs.front().second.get_child("sq_anomalies").front().second.data(), "Queue is in erroneous state");
    EXPECT_EQ(l5.get<std::string>("rq_state_anomalies"), "") << "an overflow alone adds no element";
    const pt::ptree& cqs = l5.get_child("cq_state_anomalies");
    ASSERT_EQ(cqs.size(), 1u);
    EXPECT_EQ(cqs.front().second.get<std::string>("qid"), "3");
    std::vector<std::string> msgs;
    for (const auto& [k, v] : cqs.front().second.get_child("cq_anomalies")) msgs.push_back(v.data());
    EXPECT_EQ(msgs, (std::vector<std::string>{"Ring0 producer index 258 doesn't match with consumer index 0",
                                              "Ring2 producer index 0 doesn't match with consumer index 7"}));

    // One send queue: none examined, the list written as an empty string.
    const pt::ptree& l6 = lifs.back().second;
    EXPECT_EQ(l6.get<std::string>("sq_state_anomalies"), "");
    EXPECT_EQ(l6.get<std::string>("rq_state_anomalies"), "");
    EXPECT_EQ(l6.get<std::string>("cq_state_anomalies"), "");
}

TEST_F(Analyze, StateFailures) {
    // A failed LIF, then a good one: the analysis fails with the first's
    // message, and the good one is analysed.
    fields(5, "receive", 1, "rqcb0.q.total=1,rqcb0.state=2");
    // LIF 9 fails with err 4 and LIF 3000, also never placed, with err 2.
    const jvx_lif_info_s bad = lif_info(9), worse = lif_info(3000);
    for (bool json : {false, true}) {
        SCOPED_TRACE(json ? "json" : "text");
        rdma_state_analyze_req_s req{{bad, lif5}};
        rdma_state_analyze_rsp_s rsp;
        int32_t result;
        if (json) {
            const pt::ptree lifs = analyze_json(card, req, &rsp, &result);
            ASSERT_EQ(lifs.size(), 2u);
            // In JSON a failed LIF is still listed, with only its lif key.
            EXPECT_EQ(keys_of(lifs.front().second), std::vector<std::string>{"lif"});
            EXPECT_EQ(lifs.front().second.get<std::string>("lif.spec.id"), bad.lif_uuid);
            EXPECT_EQ(lifs.back().second.get_child("rq_state_anomalies").size(), 1u);
        } else {
            result = card_rdma_state_analyze(card, req, &rsp);
            EXPECT_NE(state_text(rsp).find("[RQ 0001] - queue is in erroneous state\n"), std::string::npos);
        }
        EXPECT_EQ(result, -1);
        EXPECT_EQ(rsp.error, qstate_error(bad, 4));
    }
    // The last failure's message stays.
    rdma_state_analyze_req_s req{{bad, lif5, worse}};
    rdma_state_analyze_rsp_s rsp;
    EXPECT_EQ(card_rdma_state_analyze(card, req, &rsp), -1);
    EXPECT_EQ(rsp.error, qstate_error(worse, 2));

    // Nothing to analyse: 0, no text, no element.
    rdma_state_analyze_rsp_s none;
    EXPECT_EQ(card_rdma_state_analyze(card, {{lif_info(1, false)}}, &none), 0);
    EXPECT_EQ(state_text(none), "");
    json_doc_s doc;
    // An output with only a JSON target renders the empty list as an empty string under lifs.
    out_fields_s out{.json = json_nic_add(&doc)};
    rdma_state_analysis_fields(out, out_list(out, {.key = "lifs"}), card, none);
    EXPECT_NE(json_doc_text(doc).find("\"lifs\": \"\""), std::string::npos);
}

}  // namespace
