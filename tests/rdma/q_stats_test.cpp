// Queue statistics against the emulator's card memory: which queues of each
// type the id and state selection report, the admin, send and receive blocks
// with and without drop, the totals, and JSON.
#include <gtest/gtest.h>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "commands/rdma/rdma_q_stats.h"
#include "tests/rdma/lif_view_test_util.h"

namespace {

using namespace rdmatest;
namespace pt = boost::property_tree;

// Collects the child keys in document order, keeping repeats, so a test can check both which
// members a JSON object has and in what order.
std::vector<std::string> keys_of(const pt::ptree& t) {
    std::vector<std::string> out;
    for (const auto& kid : t) out.push_back(kid.first);
    return out;
}

// Builds the four closing count lines of a LIF's text, with the label spelled as the view prints
// it; the completion count is always 0 here, which the Selection test shows the view keeps
// whatever the card holds.
std::string totals(uint32_t aq, uint32_t sq, uint32_t rq) {
    return "Number of admin queues      : " + std::to_string(aq) + "\nNumber of send queues       : " +
           std::to_string(sq) + "\nNumber of receive queues    : " + std::to_string(rq) +
           "\nNumer of completion queues : 0\n";
}

class QStats : public RdmaLifView<q_stats_view> {
  protected:
    void SetUp() override {
        RdmaLifView::SetUp();
        // Admin queue 1 with a ring; send 1 active, send 3 error-disabled;
        // receive 1 active with drops; completion 1 with rings.
        fields(5, "admin", 1, "aqcb0.log_num_wqes=4,aqcb1.num_create_cq=3,aqcb1.num_stats_vals=9");
        // Send 1 in state 4 passes the "active" selection below and send 3 in state 2 does not, so
        // the two send queues split every state-based case.
        fields(5, "send", 1, "sqcb0.state=4,sqcb2.dst_qp=9,sqcb4.tx_num_pkts=21");
        fields(5, "send", 3, "sqcb0.state=2,sqcb2.dst_qp=9,sqcb4.tx_qp_err_disabled=1");
        fields(5, "receive", 1,
               "rqcb0.state=3,rqcb0.dst_qp=9,rqcb5.num_pkts=31,rqcb5.num_recirc_drop_pkts=4,"
               "rqcb5.svc.rc.num_dup_rd_atomic_drop_pkts=6");
        // Completion 1 is given a ring, yet no case below ever reports a completion queue or
        // counts one.
        fields(5, "completion", 1, "total=1");
    }
    std::string head() const { return header() + "\n"; }
    // The start of one queue's text: the LIF header line, a 105-dash rule, then type and id with
    // labels padded to 62 columns; block("send", 1) therefore ends in "Queue id" padded to 62, " :
    // 1" and a newline.
    std::string block(const char* type, uint32_t id) const {
        char l[256];
        std::string s = head() + std::string(105, '-') + "\n";
        snprintf(l, sizeof(l), "%-62s : %s\n%-62s : %u\n", "Queue type", type, "Queue id", id);
        return s + l;
    }

    // The queues the text reports, "admin 1", in order.
    std::vector<std::string> reported() {
        std::vector<std::string> out;
        std::istringstream in(lif_text());
        std::string type;
        for (std::string l; std::getline(in, l);) {
            // Remembers the latest type so that the next "Queue id" line is paired with it; the
            // value starts three characters after the " : ".
            if (l.starts_with("Queue type ")) type = l.substr(l.find(" : ") + 3);
            if (l.starts_with("Queue id ")) out.push_back(type + " " + l.substr(l.find(" : ") + 3));
        }
        return out;
    }
};

TEST_F(QStats, Selection) {
    using v = std::vector<std::string>;
    struct case_s {
        const char* name;
        uint32_t queue_id;
        uint32_t type;
        rdma_q_state_sel_s sel;
        v want;
    };
    const case_s cases[] = {
        // An id reports that queue of every type asked, whatever its state.
        {"id with error-disabled", 1, RDMA_QTYPE_ALL, {.error_disabled = true}, {"admin 1", "send 1", "receive 1"}},
        {"id of one type", 3, RDMA_QTYPE_SEND, {}, {"send 3"}},
        {"id 0", 0, RDMA_QTYPE_ALL, {.state_all = true}, {}},
        // Without an id admin queues come only with all states.
        {"all states", UINT32_MAX, RDMA_QTYPE_ALL, {.state_all = true}, {"admin 1", "send 1", "send 3", "receive 1"}},
        {"all states, error-disabled", UINT32_MAX, RDMA_QTYPE_ALL, {.error_disabled = true, .state_all = true},
         {"send 3"}},
        {"active", UINT32_MAX, RDMA_QTYPE_ALL, {.state_active = true}, {"send 1", "receive 1"}},
        {"completion", UINT32_MAX, RDMA_QTYPE_COMPLETION, {.state_all = true}, {}},
    };
    for (const case_s& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigns only the rdma_q_state_sel_s base of req, so each case replaces every state flag
        // of the one before while lifs and the other request fields stay.
        static_cast<rdma_q_state_sel_s&>(req) = c.sel;
        req.queue_id = c.queue_id;
        req.queue_type = c.type;
        ASSERT_EQ(get(), 0);
        EXPECT_EQ(reported(), c.want);
        // The LIF's count must equal the number of queues its text reports.
        EXPECT_EQ(one().count, c.want.size());
    }
    // The completion total stays 0 whatever the card holds.
    EXPECT_EQ(lif_text(), totals(0, 0, 0));
}

TEST_F(QStats, BlocksAndDrop) {
    req.queue_id = 1;
    ASSERT_EQ(get(), 0);
    const std::string text = lif_text();
    char l[256];
    // "%2s" of an empty string indents by two and the label is padded to 60, so 2 + 60 puts the
    // colon in column 62, under the block labels' colon.
    snprintf(l, sizeof(l), "%s%2s%-60s : %lu\n", "", "", "Number of completion queue creates", 3ul);
    EXPECT_TRUE(text.starts_with(block("admin", 1) + l)) << text;
    // The admin block's last statistic ends in a blank line before the send block begins.
    snprintf(l, sizeof(l), "%s%2s%-60s : %lu\n\n", "", "", "Number of statistics value queries from driver", 9ul);
    EXPECT_NE(text.find(l + block("send", 1) + "Requester TX statistics:\n"), std::string::npos) << text;
    EXPECT_NE(text.find(block("receive", 1) + "Responder TX statistics:\n"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("\n\n" + totals(1, 1, 1))) << text;

    // With drop on, the admin and send blocks carry no statistics, only a blank line, and the
    // receive block keeps just the two drop counters seeded in SetUp (4 and 6).
    req.drop = true;
    ASSERT_EQ(get(), 0);
    std::string want = block("admin", 1) + "\n" + block("send", 1) + "\n" + block("receive", 1);
    snprintf(l, sizeof(l), "%s%2s%-60s : %lu\n", "", "", "Number of maximum recirculation exceeded packet drops", 4ul);
    want += l;
    snprintf(l, sizeof(l), "%s%2s%-60s : %lu\n", "", "", "Number of backtrack drops of READ/ATOMIC duplicate pkts", 6ul);
    want += l;
    want += "\n" + totals(1, 1, 1);
    EXPECT_EQ(lif_text(), want);
}

TEST_F(QStats, Json) {
    jvx_lif_info_s off = lif;
    off.rdma_enabled = false;
    // The LIF without RDMA comes first and gets no response, so only one entry follows for the
    // good LIF.
    req.lifs = {off, lif};
    req.json = true;
    req.drop = true;  // no effect on JSON
    req.queue_id = 1;
    ASSERT_EQ(get(), 0);
    ASSERT_EQ(rsp->lif_rsps.size(), 1u);
    // In JSON mode the count stays 0 even though three queues are written.
    EXPECT_EQ(one().count, 0u);
    const pt::ptree c = json();
    EXPECT_EQ(keys_of(c), (std::vector<std::string>{"id", "lif"}));
    const pt::ptree& l = c.get_child("lif").begin()->second;
    EXPECT_EQ(keys_of(l), (std::vector<std::string>{"spec", "queue"}));
    EXPECT_EQ(l.get<std::string>("spec.id"), lif.lif_uuid);
    std::vector<pt::ptree> qs;
    for (const auto& q : l.get_child("queue")) qs.push_back(q.second);
    ASSERT_EQ(qs.size(), 3u);
    EXPECT_EQ(qs[0].get<std::string>("spec.type"), "admin");
    EXPECT_EQ(qs[0].get<std::string>("spec.id"), "1");
    const pt::ptree& aq = qs[0].get_child("statistics");
    // The admin queue's statistics object has 14 members, beginning with the completion-queue
    // creates.
    EXPECT_EQ(aq.size(), 14u);
    EXPECT_EQ(aq.begin()->first, "num_cq_create");
    EXPECT_EQ(aq.get<std::string>("num_cq_create"), "3");
    EXPECT_EQ(aq.get<std::string>("num_stats_value_query"), "9");
    EXPECT_EQ(qs[1].get<std::string>("statistics.requester_tx_statistics.num_packet"), "21");
    const pt::ptree& rq = qs[2].get_child("statistics");
    // The receive queue's statistics start with the drop object, even though drop is ignored for
    // JSON.
    EXPECT_EQ(rq.begin()->first, "drop_rx");
    EXPECT_EQ(rq.get<std::string>("drop_rx.max_recirculation_exceeded_packet_drop"), "4");
    EXPECT_EQ(rq.get<std::string>("drop_rx.backtrack_drops_of_read_atomic_duplicate_pkt"), "6");

    req.queue_id = 0;
    ASSERT_EQ(get(), 0);
    // With queue id 0 nothing is selected, and the LIF's queue member is left as an empty string
    // value.
    EXPECT_EQ(json().get_child("lif").begin()->second.get<std::string>("queue"), "");
}

// LIF 6 fails its queue-state read ahead of the good LIF: the call returns -1, yet both LIFs get a
// response, and the good one still totals admin 1, send 1 and 3, and receive 1 under all states.
TEST_F(QStats, FailedLifBesideAGoodOne) {
    jvx_lif_info_s bad = lif;
    bad.lif_uuid = "lif-6";
    bad.lif_id = 6;
    req.lifs = {bad, lif};
    req.state_all = true;
    ASSERT_EQ(get(), -1);
    ASSERT_EQ(rsp->lif_rsps.size(), 2u);
    EXPECT_EQ(rsp->lif_rsps[0].error, "NIC/Lif " + card.uuid + " (" + card.bdf +
                                          ") / lif-6 (6) : ERROR - Failed to get lif qstate 6, err 4\n");
    EXPECT_TRUE(lif_text(rsp->lif_rsps[1]).ends_with(totals(1, 2, 1)));
    req.json = true;
    ASSERT_EQ(get(), -1);
    // In JSON one failed LIF leaves the card object with only its id, with no "lif" member even
    // for the good LIF.
    EXPECT_EQ(keys_of(json()), std::vector<std::string>{"id"});
}

}  // namespace
