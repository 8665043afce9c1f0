// Queue-pair statistics against the emulator's card memory: the table, detail,
// nested and JSON forms of a LIF's pairs, which pairs count, a LIF whose
// queue state is not found beside a good one, and the card's worker.
#include <gtest/gtest.h>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "commands/rdma/rdma_qp_stats.h"
#include "tests/rdma/lif_view_test_util.h"

namespace {

using namespace rdmatest;
namespace pt = boost::property_tree;

// Tests the queue-pair statistics command against emulated card memory. Before each test the
// fixture seeds pairs 1 to 3 of LIF 5; each test then changes request fields between calls to
// get(), so the flags it sets carry over to the next call in that test. Results are read as the
// LIF's text through lif_text(), as the row count through one().count, or as a property tree
// through json(). keys_of lists a tree's child keys in order, so a check covers both which keys
// appear and their order. The last test calls the card's worker callback directly and prints each
// LIF response with the row printer.
std::vector<std::string> keys_of(const pt::ptree& t) {
    std::vector<std::string> out;
    for (const auto& kid : t) out.push_back(kid.first);
    return out;
}

class QpStats : public RdmaLifView<qp_stats_view> {
  protected:
    void SetUp() override {
        RdmaLifView::SetUp();
        // Every test starts with pairs in any state selected; the Json test later narrows this to
        // the reset state, which the seeded pairs (state 4) are not in.
        req.state_all = true;
        // Pairs 1 to 3 in use; 1 and 3 with traffic, 2 all zero.
        for (uint32_t q = 1; q <= 3; q++) fields(5, "send", q, "sqcb0.q.total=1,sqcb0.state=4");
        // Pair 1 gets a distinct value in each counter, 11 to 15 on the send side and 16 to 20 on
        // the receive side, so a column printed in the wrong place shows up as a mismatch.
        fields(5, "send", 1,
               "sqcb4.tx_num_pkts=11,sqcb4.tx_num_write_msgs=12,sqcb4.tx_num_write_msgs_imm_data=13,"
               "sqcb5.rx_num_pkts=14,sqcb5.rx_num_ack=15");
        fields(5, "receive", 1,
               "rqcb4.tx_num_pkts=16,rqcb4.tx_num_acks=17,rqcb5.num_pkts=18,rqcb5.num_write_msgs=19,"
               "rqcb5.num_write_msgs_imm_data=20");
        // Pair 3's only traffic is this one receive-side counter, so the brief table keeps it and
        // the skip-zero detail view shows a single nonzero line for it.
        fields(5, "receive", 3, "rqcb5.num_pkts=7");
    }
    std::string lif_head() const { return card.uuid + " (" + card.bdf + ") / " + lif.lif_uuid + " (5)"; }
};

TEST_F(QpStats, BriefTableLeavesOutQuietPairs) {
    req.brief = true;
    ASSERT_EQ(get(), 0);
    const std::string rule(230, '-');
    std::string want = "NIC/Lif : " + lif_head() + "\n" + rule + "\n";
    want += "QP" + std::string(28, ' ') + "Requester Tx" + std::string(40, ' ') + "Requester Rx" +
            std::string(38, ' ') + "Responder Tx" + std::string(38, ' ') + "Responder Rx\n";
    // Each subheading is right-aligned in a 20-column field; for example "Pkts" gets 16 spaces in
    // front of it.
    for (const char* h : {"Pkts", "WR", "WI", "Pkts", "ACK", "Pkts", "ACK", "Pkts", "WR", "WI"}) {
        want += std::string(20 - strlen(h), ' ') + h;
    }
    want += "\n" + rule + "\n";
    char row[512];
    // Only pairs 1 and 3 get rows, because pair 2's counters are all zero and the brief table
    // leaves it out; that is why the closing count is 2.
    snprintf(row, sizeof(row), "%-15u%-20lu%-20lu%-20lu%-20lu%-20lu%-20lu%-20lu%-20lu%-20lu%-20lu\n", 1u, 11ul, 12ul,
             13ul, 14ul, 15ul, 16ul, 17ul, 18ul, 19ul, 20ul);
    want += row;
    snprintf(row, sizeof(row), "%-15u%-20lu%-20lu%-20lu%-20lu%-20lu%-20lu%-20lu%-20lu%-20lu%-20lu\n", 3u, 0ul, 0ul,
             0ul, 0ul, 0ul, 0ul, 0ul, 7ul, 0ul, 0ul);
    want += row;
    want += rule + "\nNumber of queue pairs : 2\n";
    // The legend is the view's, never in a LIF's text.
    EXPECT_EQ(lif_text(), want);
    EXPECT_EQ(one().count, 2u);

    // No row left: count 0, so the command prints nothing of the LIF.
    req.qp_ids = {2};
    ASSERT_EQ(get(), 0);
    EXPECT_EQ(one().count, 0u);
    // The LIF's own text still ends with the zero count; what the command does with such a LIF
    // goes by the count of 0.
    EXPECT_NE(lif_text().find("Number of queue pairs : 0\n"), std::string::npos);
}

TEST_F(QpStats, CountersReadAfreshAfterTheSelection) {
    fields(5, "send", 2, "sqcb0.q.total=0");
    expect_pairs_read_afresh();
}

TEST_F(QpStats, DetailAndNested) {
    req.qp_ids = {1};
    ASSERT_EQ(get(), 0);
    const std::string text = lif_text();
    // The detail form heads each pair with the LIF plus " / " and the pair id, then a rule of 125
    // dashes.
    EXPECT_TRUE(text.starts_with("NIC/Lif/QP Id : " + lif_head() + " / 1\n" + std::string(125, '-') + "\n"))
        << text;
    EXPECT_NE(text.find("  Requester TX statistics:"), std::string::npos) << text;
    EXPECT_NE(text.find("  Responder RX statistics:"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("\n\nNumber of queue pairs : 1\n")) << text;
    EXPECT_EQ(one().count, 1u);

    // Skip-zero: pair 3 keeps its titles and its one counter.
    req.qp_ids = {3};
    // With skip_zero on, pair 3 keeps its section titles but shows only the counter whose value is
    // 7.
    req.skip_zero = true;
    ASSERT_EQ(get(), 0);
    const std::string quiet = lif_text();
    EXPECT_NE(quiet.find("Requester TX statistics:"), std::string::npos) << quiet;
    EXPECT_NE(quiet.find(" : 7\n"), std::string::npos) << quiet;
    EXPECT_EQ(quiet.find(" : 0\n"), std::string::npos) << quiet;

    req.skip_zero = false;
    // The nested form indents by four spaces and has no closing count line, and one().count stays
    // 0 in this form.
    req.nested = true;
    req.qp_ids = {1};
    ASSERT_EQ(get(), 0);
    EXPECT_TRUE(lif_text().starts_with("    QP id : 1\n    " + std::string(14, '-') + "\n    ")) << lif_text();
    EXPECT_EQ(lif_text().find("Number of queue pairs"), std::string::npos);
    EXPECT_EQ(one().count, 0u);
}

TEST_F(QpStats, NoPairsAndIdsPastTheTables) {
    // Ids 0 and past the tables are never read: no pair, the closing line alone.
    req.qp_ids = {0, 16, 4000000000u};
    ASSERT_EQ(get(), 0);
    EXPECT_EQ(lif_text(), "Number of queue pairs : 0\n");
}

TEST_F(QpStats, Json) {
    // "off" is the same LIF with RDMA disabled, and "empty" is the same LIF under another uuid;
    // the request lists them in the order off, lif, empty.
    jvx_lif_info_s off = lif;
    off.rdma_enabled = false;
    jvx_lif_info_s empty = lif;
    empty.lif_uuid = "lif-quiet";
    req.lifs = {off, lif, empty};
    req.json = true;
    req.qp_ids = {1};
    ASSERT_EQ(get(), 0);
    ASSERT_EQ(rsp->lif_rsps.size(), 2u);  // none for the LIF without RDMA
    // The first response belongs to lif, since off gets none; in JSON form its count stays 0 even
    // though pair 1 is selected.
    EXPECT_EQ(rsp->lif_rsps[0].count, 0u);
    const pt::ptree card_obj = json();
    // The card object holds exactly "id" and then "lif", in that order.
    EXPECT_EQ(keys_of(card_obj), (std::vector<std::string>{"id", "lif"}));
    EXPECT_EQ(card_obj.get<std::string>("id"), card.uuid);
    const pt::ptree& lifs = card_obj.get_child("lif");
    ASSERT_EQ(lifs.size(), 2u);
    const pt::ptree& l = lifs.begin()->second;
    EXPECT_EQ(keys_of(l), (std::vector<std::string>{"spec", "queue_pair"}));
    EXPECT_EQ(l.get<std::string>("spec.id"), lif.lif_uuid);
    const pt::ptree& pair = l.get_child("queue_pair").begin()->second;
    EXPECT_EQ(pair.get<std::string>("spec.id"), "1");
    EXPECT_EQ(pair.get<std::string>("statistics.send_queue.requester_tx_statistics.num_packet"), "11");
    EXPECT_EQ(keys_of(pair.get_child("statistics")), (std::vector<std::string>{"send_queue", "receive_queue"}));

    // A LIF without reportable pairs: "queue_pair" as "".
    req.lifs = {lif};
    req.qp_ids.clear();
    req.state_all = false;
    req.state_reset = true;
    ASSERT_EQ(get(), 0);
    EXPECT_EQ(json().get_child("lif").begin()->second.get<std::string>("queue_pair"), "");
}

TEST_F(QpStats, FailedLifBesideAGoodOne) {
    jvx_lif_info_s bad = lif;
    bad.lif_uuid = "lif-6";
    bad.lif_id = 6;  // no region: its map entry is not valid
    req.lifs = {bad, lif};
    // get() returns -1 when any LIF fails, but the good LIF's response still carries its full
    // text.
    ASSERT_EQ(get(), -1);
    ASSERT_EQ(rsp->lif_rsps.size(), 2u);
    EXPECT_EQ(rsp->lif_rsps[0].status, -1);
    EXPECT_EQ(rsp->lif_rsps[0].error, "NIC/Lif " + card.uuid + " (" + card.bdf +
                                          ") / lif-6 (6) : ERROR - Failed to get lif qstate 6, err 4\n");
    EXPECT_EQ(lif_text(rsp->lif_rsps[0]), "");
    EXPECT_EQ(rsp->lif_rsps[1].status, 0);
    EXPECT_NE(lif_text(rsp->lif_rsps[1]).find("NIC/Lif/QP Id : " + lif_head() + " / 1\n"), std::string::npos);

    req.json = true;
    ASSERT_EQ(get(), -1);
    // In JSON form a failed run leaves only the card's id in the object.
    EXPECT_EQ(keys_of(json()), std::vector<std::string>{"id"});
}

// The worker with the card's own LIF list (the seeded RDMA LIF is hardware
// id 1).
TEST_F(QpStats, Worker) {
    // Pair 2 of LIF 1 is made active with traffic, so a successful worker run has to print a row
    // for " (1) / 2".
    fields(1, "send", 2, "sqcb0.q.total=1,sqcb0.state=4,sqcb4.tx_num_pkts=5");
    struct case_s {
        uint16_t lif_id;
        int32_t status;
        const char* error;
    };
    // 0xFFFF also succeeds and reaches pair 2 of LIF 1, while 77 matches no LIF and ends with the
    // card-level error.
    const case_s cases[] = {
        {1, 0, ""},
        {0xFFFF, 0, ""},
        {77, -1, "ERROR - RDMA QP get failure, no lifs found"},
    };
    for (const case_s& c : cases) {
        SCOPED_TRACE(c.lif_id);
        rdma_qp_stats_get_ctxt_s ctxt;
        ctxt.card = card;
        ctxt.lif_id = c.lif_id;
        ctxt.req.state_all = true;
        // The worker fills ctxt.status, ctxt.error, ctxt.result and ctxt.rsp, which the checks
        // below read.
        rdma_qp_stats_show_cb(ctxt);
        EXPECT_EQ(ctxt.status, c.status);
        if (c.status != 0) {
            EXPECT_EQ(ctxt.error, "NIC " + card.uuid + " (" + card.bdf + ") : " + c.error);
            continue;
        }
        EXPECT_EQ(ctxt.result, 0);
        std::string all;
        for (const auto& r : ctxt.rsp.lif_rsps) {
            // Each LIF response is printed through rdma_qp_stats_lif_row with stdout captured, and
            // all of the output is joined before the search.
            all += stdout_of([&] {
                out_fields_s out;
                rdma_qp_stats_lif_row(out, ctxt.card, ctxt.req, r);
            });
        }
        EXPECT_NE(all.find(" (1) / 2\n"), std::string::npos) << all;
    }
}

}  // namespace
