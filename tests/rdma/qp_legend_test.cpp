// The queue-pair table's legend, once in a whole run: two cards' workers
// list their pairs at the same moment, twice, in a process of their own (the
// mark that the legend was printed lasts as long as the process).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/rdma/rdma_qp_get.h"
#include "tests/rdma/legend_test_util.h"

namespace {

using rdmatest::count_of;

// Pair 3 of LIF 5 on card c ready to send and receive, with an IPv4
// template.
void pair_on(const std::string& c) {
    emu::ctl({"set", c, "rdma_qstate_lif", "5"});
    emu::ctl({"set", c, "rdma_header_template", "0x1e800000:size=42,sip=10.0.0.1,dip=10.0.0.2,sport=1,dport=4791"});
    emu::ctl({"set", c, "rdma_qstate_field",
              "5:send:3:sqcb0.state=4,sqcb0.q.total=1,sqcb2.dst_qp=7,sqcb1.header_template_addr=0x1e800000,"
              "sqcb1.header_template_size=42"});
    emu::ctl({"set", c, "rdma_qstate_field", "5:receive:3:rqcb1.state=3"});
}

std::string pairs_of(card_s& card, const jvx_lif_info_s& lif) {
    rdma_qp_get_req_s req;
    req.lifs = {lif};
    req.state_all = true;
    rdma_qp_get_rsp_s rsp;
    std::string out;
    if (card_rdma_queue_pair_get(card, req, &rsp) != 0) out = "!failed";
    for (const auto& r : rsp.lif_rsps) out += r.output;
    return out;
}

TEST(QpLegend, OncePerRun) {
    std::vector<card_s> cards;
    std::string text;
    ASSERT_NO_FATAL_FAILURE(rdmatest::legend_run(pair_on, pairs_of, cards, text));

    EXPECT_EQ(text.find('!'), std::string::npos) << text;
    EXPECT_EQ(count_of(text, "Legend\n"), 1u) << text;
    EXPECT_EQ(count_of(text, "Number of queue pairs      : 1\n"), 4u);
    for (const card_s& c : cards) {
        EXPECT_EQ(count_of(text, "NIC/Lif : " + c.uuid + " (" + c.bdf + ") / " + rdmatest::k_legend_lif_uuid +
                                     " (5)\n"),
                  2u);
    }
    EXPECT_EQ(count_of(text, "\n3         7         RC        RTS/RTR   "), 4u);
}

}  // namespace
