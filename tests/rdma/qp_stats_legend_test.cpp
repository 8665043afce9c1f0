// The queue-pair statistics table's legend, once in a whole run: two cards'
// workers build their tables at the same moment, in a process of their own
// (the mark that the legend was printed lasts as long as the process).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/rdma/rdma_qp_stats.h"
#include "tests/rdma/legend_test_util.h"

namespace {

using rdmatest::count_of;

// Pair 3 of LIF 5 on card c in use, with traffic.
void pair_on(const std::string& c) {
    emu::ctl({"set", c, "rdma_qstate_lif", "5"});
    emu::ctl({"set", c, "rdma_qstate_field", "5:send:3:sqcb0.state=4,sqcb0.q.total=1,sqcb4.tx_num_pkts=8"});
}

std::string stats_of(card_s& card, const jvx_lif_info_s& lif) {
    rdma_qp_stats_get_req_s req;
    req.lifs = {lif};
    req.state_all = true;
    req.brief = true;
    rdma_qp_stats_get_rsp_s rsp;
    std::string out;
    if (card_rdma_queue_pair_stats_get(card, req, &rsp) != 0) out = "!failed";
    for (const auto& r : rsp.lif_rsps) out += r.output;
    return out;
}

TEST(QpStatsLegend, OncePerRun) {
    std::vector<card_s> cards;
    std::string text;
    ASSERT_NO_FATAL_FAILURE(rdmatest::legend_run(pair_on, stats_of, cards, text));

    EXPECT_EQ(text.find('!'), std::string::npos) << text;
    EXPECT_EQ(count_of(text, "Legend\n"), 1u) << text;
    EXPECT_EQ(count_of(text, "Number of queue pairs : 1\n"), 4u);
    EXPECT_EQ(count_of(text, "\n3              8    "), 4u);
}

}  // namespace
