// The collective-library workers of card 0: host devices matched to the
// telemetry devices of the same names, the channels each shows, and one
// statistics report per match with the card mapped once.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "commands/rdma/rdma_tezra.h"
#include "tests/rdma/out_test_util.h"
#include "tests/rdma/rdma_test_util.h"

namespace {

using namespace rdmatest;

rdma_tezra_device_s tdev(const std::string& eth, const std::string& roce, std::vector<rdma_tezra_channel_s> chs) {
    rdma_tezra_device_s d;
    d.eth_device = eth;
    d.roce_device = roce;
    d.channel = std::move(chs);
    return d;
}
rdma_tezra_channel_s chan(uint32_t id, std::vector<uint32_t> qps) {
    rdma_tezra_channel_s c;
    c.id = id;
    for (uint32_t q : qps) c.queue_pair.push_back({q, {}});
    return c;
}

class TezraWorker : public RdmaCard {
  protected:
    rdma_host_device_s host(uint32_t lif, const std::string& eth, const std::string& roce) const {
        rdma_host_device_s d;
        d.lif_hw_id = lif;
        d.lif_uuid = "lif-" + std::to_string(lif);
        d.eth_device = eth;
        d.roce_device = roce;
        d.card = card;
        d.lif_rec.rdma = 1;
        return d;
    }
    template <class Ctxt>
    Ctxt ctxt(std::vector<rdma_tezra_device_s> tdevs, std::vector<rdma_host_device_s> hosts) const {
        Ctxt c;
        c.card = card;
        auto t = std::make_shared<rdma_tezra_telemetry_s>();
        t->device = std::move(tdevs);
        c.telemetry = t;
        c.devices = std::make_shared<const std::vector<rdma_host_device_s>>(std::move(hosts));
        return c;
    }
};

// The result as "roce: ch[qp qp] ch[]; ..." for compact comparison.
std::string shown(const rdma_tezra_show_ctxt_s& c) {
    std::string s;
    for (const auto& d : c.entries) {
        s += d.name + ":";
        for (const auto& ch : d.channel_qps) {
            s += " " + std::to_string(ch.id) + "[";
            for (size_t i = 0; i < ch.qp_ids.size(); i++) s += (i ? " " : "") + std::to_string(ch.qp_ids[i]);
            s += "]";
        }
        s += ";";
    }
    return s;
}

TEST_F(TezraWorker, ShowMatchesByBothNames) {
    const std::vector<rdma_tezra_device_s> tdevs = {
        tdev("eth1", "roce1", {chan(7, {70, 71}), chan(8, {})}),
        tdev("eth0", "roce0", {chan(5, {50})}),
        tdev("eth0", "roce0", {chan(6, {60})}),  // the same names again: never used
        tdev("eth2", "roceX", {chan(9, {90})}),
    };
    rdma_host_device_s other_card = host(4, "eth1", "roce1");
    other_card.card.uuid = "00000000-0000-0000-0000-000000000001";
    const std::vector<rdma_host_device_s> hosts = {
        host(1, "eth0", "roce0"), other_card, host(2, "eth1", "roce1"),
        host(3, "eth2", "roce2"),  // its Ethernet name matches, its RoCE name does not
    };
    struct {
        std::vector<uint32_t> filter;
        std::string result;
    } cases[] = {
        {{}, "roce0: 5[50];roce1: 7[70 71] 8[];"},
        {{8}, "roce1: 8[];"},
        {{42}, ""},
    };
    for (const auto& k : cases) {
        auto c = ctxt<rdma_tezra_show_ctxt_s>(tdevs, hosts);
        c.channels = k.filter;
        rdma_tezra_show_cb(c);
        EXPECT_EQ(c.status, 0);
        EXPECT_EQ(shown(c), k.result) << ::testing::PrintToString(k.filter);
    }

    auto s = ctxt<rdma_tezra_status_ctxt_s>(tdevs, hosts);
    s.status = 5;
    rdma_tezra_status_cb(s);
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.error, "");
}

// LIF 1 has its queue state on card 0, LIF 2 none: its pair fails in its
// own report, and the reports keep the host devices' order.
TEST_F(TezraWorker, StatisticsOfEachMatchAFailedLifKeptInItsOwnResponse) {
    const std::vector<rdma_tezra_device_s> tdevs = {tdev("a", "ra", {chan(1, {2})}), tdev("b", "rb", {chan(1, {2})}),
                                                    tdev("c", "rc", {chan(1, {3})})};
    rdma_host_device_s no_rdma = host(1, "c", "rc");
    no_rdma.lif_rec.rdma = 0;
    auto c = ctxt<rdma_tezra_stats_ctxt_s>(
        tdevs, {host(1, "a", "ra"), host(2, "b", "rb"), host(9, "x", "rx"), no_rdma});
    rdma_tezra_stats_show_cb(c);
    EXPECT_EQ(c.status, 0) << c.error;
    EXPECT_EQ(c.lif_status, -1);
    ASSERT_EQ(c.results.size(), 3u);
    const std::string head = "NIC/Lif : " + card.uuid + " (" + card.bdf + ") / ";
    // Each report as the view prints it.
    std::vector<std::string> output;
    for (const rdma_tezra_stats_s& r : c.results) {
        output.push_back(stdout_of([&] { rdma_tezra_stats_print(c.card, r); }));
    }
    EXPECT_EQ(output[0].rfind(head + "lif-1 (1)\n", 0), 0u) << output[0];
    EXPECT_EQ(c.results[0].status, 0) << c.results[0].error;
    EXPECT_EQ(c.results[0].count, 1u);
    EXPECT_NE(output[0].find("    QP id : 2\n"), std::string::npos) << output[0];

    EXPECT_EQ(output[1].rfind(head + "lif-2 (2)\n", 0), 0u) << output[1];
    EXPECT_EQ(c.results[1].status, -1);
    EXPECT_EQ(c.results[1].count, 0u);
    EXPECT_NE(c.results[1].error.find("ERROR - Failed to get lif qstate 2"), std::string::npos) << c.results[1].error;

    // A LIF the card does not run RDMA on: the library's side alone.
    EXPECT_EQ(c.results[2].status, 0) << c.results[2].error;
    EXPECT_EQ(c.results[2].count, 1u);
    EXPECT_EQ(output[2].find("QP id"), std::string::npos) << output[2];
}

TEST_F(TezraWorker, StatisticsCardThatCannotBeMapped) {
    auto c = ctxt<rdma_tezra_stats_ctxt_s>({tdev("a", "ra", {})}, {host(1, "a", "ra")});
    c.card.rsc_bdf = "0000:ff:1f.7";
    rdma_tezra_stats_show_cb(c);
    EXPECT_EQ(c.status, -1);
    EXPECT_NE(c.error.find("ERROR - Failed to initialize PAL"), std::string::npos) << c.error;
    EXPECT_TRUE(c.results.empty());

    // No match: the card is never mapped and nothing fails.
    auto none = ctxt<rdma_tezra_stats_ctxt_s>({tdev("a", "ra", {})}, {host(1, "a", "rb")});
    none.card.rsc_bdf = "0000:ff:1f.7";
    rdma_tezra_stats_show_cb(none);
    EXPECT_EQ(none.status, 0) << none.error;
    EXPECT_TRUE(none.results.empty());
}

}  // namespace
