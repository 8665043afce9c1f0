// The legends of the queue-pair table and of the queue-pair statistics
// table, once in a whole run of the command over two cards: right before the
// first table printed, whichever card's worker ends first, and still there
// when the card whose table would have come first fails or shows none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/card/card_test_util.h"

namespace {

using cardtest::CardCmd;

const std::string k_qp_legend =
    "Legend\n"
    "LQ  : local queue pair id      RQ   : remote queue pair id\n"
    "RST : reset                    INIT : initialized                  ERR  : error/error-disabled\n"
    "RTS : ready-to-send            RTR  : ready-to-receive             DR   : drained\n"
    "UNK : unknown state\n"
    "UD  : Unreliable Datagram      RC   : Reliable Connection          UC   : Unreliable Connection\n"
    "CNP : Congestion Notification  XRC  : Extended Reliable Connection PUEC : Pre-Ultra Ethernet Consortium\n\n";
const std::string k_stats_legend =
    "Legend\n\n"
    "QP  : Queue Pair                 WR  : Write messages\n"
    "WI   : Write Immediate messages  ACK : Acknowledgement messages\n\n";

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

class QpLegend : public CardCmd {
  protected:
    // What opens the table of card c's RDMA LIF (hardware id 1).
    std::string lif_head(int c) const { return "NIC/Lif : " + uuid(c) + " (" + cards[c].bdf + ") / "; }
    // Pair 3 of card c's LIF 1 ready to send, with traffic.
    void pair_on(int c) {
        set(c, "rdma_qstate_field", "1:send:3:sqcb0.state=4,sqcb0.q.total=1,sqcb4.tx_num_pkts=8");
    }

    struct view_s {
        const char* name;
        std::vector<std::string> args;
        const std::string& legend;
    };
    std::vector<view_s> views() const {
        return {
            {"queue pairs", {"show", "rdma", "queue-pair"}, k_qp_legend},
            {"statistics", {"show", "rdma", "queue-pair", "statistics", "--brief"}, k_stats_legend},
        };
    }
};

TEST_F(QpLegend, OnceBeforeTheFirstTable) {
    for (int c = 0; c < 2; c++) pair_on(c);
    for (const view_s& v : views()) {
        SCOPED_TRACE(v.name);
        const auto r = tarvok(v.args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(count_of(r.out, "Legend\n"), 1u) << r.out;
        // Both cards' tables, the legend before the first card's.
        const size_t legend = r.out.find(v.legend);
        ASSERT_NE(legend, std::string::npos) << r.out;
        EXPECT_EQ(r.out.find(lif_head(0)), legend + v.legend.size()) << r.out;
        EXPECT_NE(r.out.find(lif_head(1)), std::string::npos) << r.out;
    }
    // The queue-pair view opens each LIF's text with a blank line, the
    // legend right after it; the statistics view prints its tables after
    // the error lines' blank line.
    const auto qp = tarvok({"show", "rdma", "queue-pair"});
    EXPECT_EQ(qp.out.rfind("\n" + k_qp_legend + lif_head(0), 0), 0u) << qp.out;
    const auto st = tarvok({"show", "rdma", "queue-pair", "statistics", "--brief"});
    EXPECT_EQ(st.out.rfind("\n" + k_stats_legend + lif_head(0), 0), 0u) << st.out;
    EXPECT_EQ(count_of(st.out, "\n3              8    "), 2u) << st.out;
}

TEST_F(QpLegend, KeptWhenTheFirstCardShowsNoTable) {
    pair_on(1);
    // Card 0's pair has no traffic: the statistics' selection passes none.
    set(0, "rdma_qstate_field", "1:send:3:sqcb0.state=4,sqcb0.q.total=1");
    const auto st = tarvok({"show", "rdma", "queue-pair", "statistics", "--brief"});
    ASSERT_EQ(st.status, 0) << st.err;
    EXPECT_EQ(count_of(st.out, "Legend\n"), 1u) << st.out;
    EXPECT_EQ(st.out.find(lif_head(0)), std::string::npos) << st.out;
    EXPECT_NE(st.out.find(k_stats_legend + lif_head(1)), std::string::npos) << st.out;

    // Card 0's LIF walk fails.
    emu::ctl("fault add 0 18 0x10001 fail");
    for (const view_s& v : views()) {
        SCOPED_TRACE(v.name);
        const auto r = tarvok(v.args);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out.rfind("\nCard errors :\n\n", 0), 0u) << r.out;
        EXPECT_EQ(count_of(r.out, "Legend\n"), 1u) << r.out;
        EXPECT_NE(r.out.find(v.legend + lif_head(1)), std::string::npos) << r.out;
    }
}

TEST_F(QpLegend, NoneWithoutATable) {
    // Other forms of the queue-pair view, and no pair with traffic for the
    // statistics table.
    for (int c = 0; c < 2; c++) set(c, "rdma_qstate_field", "1:send:3:sqcb0.state=4,sqcb0.q.total=1");
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"show", "rdma", "queue-pair", "--summary"},
             {"show", "rdma", "queue-pair", "--detail"},
             {"show", "rdma", "queue-pair", "statistics"},
             {"show", "rdma", "queue-pair", "statistics", "--brief"},
             {"show", "rdma", "queue-pair", "-j"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const auto r = tarvok(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.find("Legend"), std::string::npos) << r.out;
    }
}

}  // namespace
