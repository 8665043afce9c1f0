// The statistics report of one telemetry device on card 0's RDMA LIF: the
// device's and channels' counters, each queue pair's card statistics beside
// the library's, and the pairs the card cannot show.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "commands/rdma/tezra_telemetry.h"
#include "tests/rdma/out_test_util.h"
#include "tests/rdma/rdma_test_util.h"

namespace {

using namespace rdmatest;

// A statistics line as the report shows it: blanks, the label, and " : "
// in column 69 at every level.
std::string stat(int blanks, const std::string& label, uint64_t value) {
    std::string line = std::string(blanks, ' ') + label;
    line.append(68 - line.size(), ' ');
    return line + " : " + std::to_string(value) + "\n";
}

class TezraStats : public RdmaCard {
  protected:
    void SetUp() override {
        RdmaCard::SetUp();
        lif.lif_uuid = "01000070-0100-0000-4242-024b56a00100";
        lif.lif_id = 1;
        lif.rdma_enabled = true;
        fields(1, "send", 2, "sqcb4.tx_num_pkts=21");
        fields(1, "send", 3, "sqcb4.tx_num_pkts=31");
    }

    std::string head() const {
        return "NIC/Lif : " + card.uuid + " (" + card.bdf + ") / " + lif.lif_uuid + " (" +
               std::to_string(lif.lif_id) + ")\n" + std::string(110, '-') + "\n";
    }
    static std::string device_lines(const rdma_tezra_device_stats_s& s) {
        std::string out = stat(2, "Number of WQEs sent", s.num_wqe_sent) +
                          stat(2, "Number of WQEs received", s.num_wqe_rcvd) +
                          stat(2, "Number of CTSs sent", s.num_cts_sent) + stat(2, "Number of data QPs", s.num_data_qp) +
                          stat(2, "Number of CTS QPs", s.num_cts_qp) + stat(2, "CQ poll count", s.cq_poll_count);
        for (const auto& bin : s.wqe_size_stats) {
            out += stat(2, "Number of WQEs of size " + std::to_string(bin.wqe_size), bin.num_wqe);
        }
        return out;
    }
    static std::string channel_lines(const rdma_tezra_channel_s& c) {
        return "  TEZRA Channel Id : " + std::to_string(c.id) + "\n  " + std::string(22, '-') + "\n" +
               stat(4, "Number of WQEs sent", c.num_wqe_sent) + stat(4, "Number of WQEs received", c.num_wqe_rcvd) +
               stat(4, "Number of CTSs sent", c.num_cts_sent) + stat(4, "Number of data QPs", c.num_data_qp) +
               stat(4, "Number of CTS QPs", c.num_cts_qp);
    }
    static std::string qp_lines(const rdma_tezra_qp_stats_s& s) {
        std::string out = "    TEZRA statistics:\n" + stat(6, "Number of WQEs sent", s.num_wqe_sent) +
                          stat(6, "Number of WQEs received", s.num_wqe_rcvd) +
                          stat(6, "Number of WQEs completed", s.num_wqe_completed) +
                          stat(6, "Number of slot misses", s.num_slot_miss) +
                          stat(6, "Minimum WQE completion time (in ns)", s.wqe_completion_ns_min) +
                          stat(6, "Maximum WQE completion time (in ns)", s.wqe_completion_ns_max) +
                          "    Completion statistics:\n";
        for (const auto& bin : s.wqe_completion_stats) {
            out += stat(6, "Latency (in ns)", bin.latency_in_ns) + stat(6, "Number of WQEs", bin.num_wqe);
        }
        return out + "\n";
    }
    static std::string count_line(uint32_t n) { return "  Number of queue pairs : " + std::to_string(n) + "\n"; }

    // The report's record, and its text as the view prints it.
    struct report_s {
        int32_t status;
        uint32_t count;
        std::string error;
        std::string output;
    };
    report_s report(const rdma_tezra_device_s& dev) {
        rdma_tezra_stats_s rsp;
        rsp.status = 7;
        rsp.count = 9;
        rsp.error = "left over";
        EXPECT_EQ(card_rdma_tezra_statistics_get(card, lif, dev, &rsp), 0);
        return {rsp.status, rsp.count, rsp.error, stdout_of([&] { rdma_tezra_stats_print(card, rsp); })};
    }

    jvx_lif_info_s lif;
};

rdma_tezra_qp_s qp(uint32_t id, uint64_t base, std::vector<rdma_tezra_latency_bin_s> bins) {
    rdma_tezra_qp_s q;
    q.id = id;
    q.stats = {base + 1, base + 2, base + 3, base + 4, base + 5, base + 6, std::move(bins)};
    return q;
}

// The card's block of pair q in the report: from its "QP id" line to the
// library's statistics that follow it.
std::string card_block(const std::string& out, uint32_t q) {
    const std::string from = "    QP id : " + std::to_string(q) + "\n";
    const size_t at = out.find(from);
    if (at == std::string::npos) return "";
    return out.substr(at, out.find("    TEZRA statistics:\n", at) - at);
}

TEST_F(TezraStats, CardAndLibraryStatisticsOfEachPair) {
    rdma_tezra_device_s dev;
    dev.stats = {41, 42, {{4096, 7}, {64, 8}}, 43, UINT32_MAX, 45, UINT64_MAX};
    rdma_tezra_channel_s ch3;
    ch3.id = 3;
    ch3.num_wqe_sent = 51;
    ch3.num_data_qp = 52;
    // Pair 40 lies beyond the LIF's 16 queue pairs: the card shows nothing of
    // it, and it still counts.
    ch3.queue_pair = {qp(2, 100, {{1000, 5}, {2000, 6}}), qp(40, 300, {}), qp(3, 200, {{9, 1}})};
    rdma_tezra_channel_s ch9;
    ch9.id = 9;
    dev.channel = {ch3, ch9};

    const report_s rsp = report(dev);
    EXPECT_EQ(rsp.status, 0) << rsp.error;
    EXPECT_EQ(rsp.error, "");
    EXPECT_EQ(rsp.count, 3u);
    const std::string two = card_block(rsp.output, 2), three = card_block(rsp.output, 3);
    EXPECT_EQ(two.rfind("    QP id : 2\n    " + std::string(14, '-') + "\n    Requester TX statistics:\n", 0), 0u) << two;
    // Each pair's own card counters (its requester packets).
    EXPECT_NE(two.find(" : 21\n"), std::string::npos) << two;
    EXPECT_NE(three.find(" : 31\n"), std::string::npos) << three;
    EXPECT_EQ(card_block(rsp.output, 40), "");
    EXPECT_EQ(rsp.output, head() + device_lines(dev.stats) + channel_lines(ch3) + two +
                              qp_lines(ch3.queue_pair[0].stats) + qp_lines(ch3.queue_pair[1].stats) + three +
                              qp_lines(ch3.queue_pair[2].stats) + channel_lines(ch9) + count_line(3));
}

TEST_F(TezraStats, DeviceWithoutChannelsOrPairs) {
    rdma_tezra_device_s dev;
    dev.stats.num_wqe_sent = 1;
    report_s rsp = report(dev);
    EXPECT_EQ(rsp.status, 0);
    EXPECT_EQ(rsp.count, 0u);
    EXPECT_EQ(rsp.output, head() + device_lines(dev.stats) + count_line(0));

    rdma_tezra_channel_s empty;
    empty.id = 4294967295u;
    dev.channel = {empty};
    rsp = report(dev);
    EXPECT_EQ(rsp.output, head() + device_lines(dev.stats) + channel_lines(empty) + count_line(0));
}

// A LIF whose queue state the card does not have: every pair fails, each
// error collected, none counted, and the report is whole around them. A LIF
// without RDMA: the library's side alone, counted.
TEST_F(TezraStats, PairsTheCardCannotShow) {
    rdma_tezra_device_s dev;
    rdma_tezra_channel_s ch;
    ch.id = 1;
    ch.queue_pair = {qp(2, 0, {}), qp(3, 0, {})};
    dev.channel = {ch};

    lif.lif_id = 9;
    lif.lif_uuid = "lif-9";
    report_s rsp = report(dev);
    const std::string one_error =
        "NIC/Lif " + card.uuid + " (" + card.bdf + ") / lif-9 (9) : ERROR - Failed to get lif qstate 9, err 4\n";
    EXPECT_EQ(rsp.status, -1);
    EXPECT_EQ(rsp.count, 0u);
    EXPECT_EQ(rsp.error, one_error + one_error);
    EXPECT_EQ(rsp.output, head() + device_lines(dev.stats) + channel_lines(ch) + count_line(0));

    lif.rdma_enabled = false;
    rsp = report(dev);
    EXPECT_EQ(rsp.status, 0);
    EXPECT_EQ(rsp.count, 2u);
    EXPECT_EQ(rsp.error, "");
    EXPECT_EQ(rsp.output, head() + device_lines(dev.stats) + channel_lines(ch) + qp_lines(ch.queue_pair[0].stats) +
                              qp_lines(ch.queue_pair[1].stats) + count_line(2));
}

}  // namespace
