// The tezra analysis of the pipeline's RDMA anomalies: the worker walks card
// 0's LIF chain and analyses, on each LIF named like a telemetry device,
// exactly the queue pairs the device lists; and the command's refusals.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "commands/pipeline/show_internal_rdma_anomalies.h"
#include "tests/rdma/out_test_util.h"
#include "tests/rdma/rdma_test_util.h"
#include "tests/support/run.h"

namespace {

using namespace rdmatest;
using strings = std::vector<std::string>;

const std::string k_lif1 = "01000070-0100-0000-4242-024b56a00100";

rdma_tezra_device_qps_s device(const std::string& eth, const std::string& roce, std::vector<uint32_t> qps) {
    return {eth, roce, std::move(qps)};
}

class TezraAnomalies : public RdmaCard {
protected:
    void SetUp() override {
        RdmaCard::SetUp();
        emu::ctl({"set", "0", "lif", "1 name=eth0"});
        emu::ctl({"set", "0", "rdma_qstate_lif", "1:4"});
        std::string err;
        ASSERT_EQ(card_sdk_init(card, err), 0) << err;
        // Send queues 4 and 5 in error state: only those the file lists are
        // looked at.
        for (const char* q : {"4", "5"}) {
            emu::ctl({"set", "0", "rdma_qstate_field", std::string("1:send:") + q + ":sqcb0.q.total=1,sqcb0.state=2"});
        }
    }
    rdma_tezra_anomalies_ctxt_s run(std::vector<rdma_tezra_device_qps_s> devices) {
        rdma_tezra_anomalies_ctxt_s ctxt;
        ctxt.card = card;
        ctxt.devices = std::make_shared<const std::vector<rdma_tezra_device_qps_s>>(std::move(devices));
        rdma_tezra_qp_analyze_cb(ctxt);
        return ctxt;
    }
    std::string header() const {
        return "NIC/Lif : " + card.uuid + " (" + card.bdf + ") / " + k_lif1 + " (1)\n" + std::string(105, '-') + "\n";
    }
};

TEST_F(TezraAnomalies, ListedPairsOfTheNamedLif) {
    // By its Ethernet name, or its RoCE name; the first device of a name wins.
    const std::vector<std::vector<rdma_tezra_device_qps_s>> cases = {
        {device("eth0", "roce0", {3, 5})},
        {device("ethX", "eth0", {3, 5})},
        {device("eth0", "r", {3, 5}), device("eth0", "r", {4})},
    };
    for (const auto& devices : cases) {
        rdma_tezra_anomalies_ctxt_s c = run(devices);
        EXPECT_EQ(c.status, 0) << c.error;
        ASSERT_EQ(c.rsps.size(), 1u);
        // The analysis as the view prints it.
        const std::string output = stdout_of([&] { rdma_qp_analysis_print(c.card, c.rsps[0]); });
        EXPECT_EQ(output.rfind(header(), 0), 0u) << output;
        EXPECT_NE(output.find("[SQ 0005] - queue is in erroneous state\n"), std::string::npos) << output;
        EXPECT_EQ(output.find("[SQ 0004]"), std::string::npos) << output;
    }
}

TEST_F(TezraAnomalies, NothingToAnalyse) {
    // No device of a LIF's name, or a device without queue pairs: the card
    // succeeds with nothing to print.
    for (const auto& devices : {std::vector<rdma_tezra_device_qps_s>{device("eth9", "roce9", {3})},
                                std::vector<rdma_tezra_device_qps_s>{device("eth0", "roce0", {})}}) {
        rdma_tezra_anomalies_ctxt_s c = run(devices);
        EXPECT_EQ(c.status, 0) << c.error;
        EXPECT_TRUE(c.rsps.empty());
        EXPECT_EQ(c.result, 0);
    }
}

// A chain that comes back to a LIF it gave fails the card, not the walk
// for ever.
TEST_F(TezraAnomalies, LoopingChainFailsTheCard) {
    emu::ctl({"set", "0", "lif_chain", "1,2,1"});
    rdma_tezra_anomalies_ctxt_s c = run({device("eth0", "roce0", {3})});
    EXPECT_EQ(c.status, -1);
    EXPECT_NE(c.error.find("ERROR - Failed to get lif information, LIF 1 comes twice in the card's LIF chain"),
              std::string::npos)
        << c.error;
}

// The command's refusals, each before any card is asked.
TEST_F(TezraAnomalies, CommandRefusals) {
    const strings tezra = {testsupport::built("tarvok"), "show", "pipeline", "internal", "rdma", "anomalies", "tezra"};
    auto with = [&](const strings& more) {
        strings w = tezra;
        w.insert(w.end(), more.begin(), more.end());
        return w;
    };
    auto r = testsupport::run(with({"-c", card.uuid, "-i", "/proc/nonexistent"}));
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "WARN - Card UUID/BDF will be ignored\n");
    EXPECT_EQ(r.err, "");

    r = testsupport::run(with({}));
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "ERROR - \"--telemetry\" flag is required\n");
    EXPECT_NE(r.out.find("Show pipeline internal RDMA tezra analysis"), std::string::npos) << r.out;

    r = testsupport::run(with({"--input-json", "/proc/nonexistent/telemetry.json"}));
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "ERROR - telemetry json /proc/nonexistent/telemetry.json doesnt exist or not accessible\n");
}

// End to end, from a telemetry file: the pairs it lists on the LIF of its
// device's name; a card whose LIF chain loops is a card error; a file the
// reader cannot take ends the command with 1.
TEST_F(TezraAnomalies, FromTelemetryFile) {
    const char* const file = "/tmp/pipeline_tezra.json";
    std::ofstream(file)
        << R"({"app_name": "allreduce", "process_id": 7, "num_device": 1, "device": [)"
           R"({"id": 0, "eth_device": "eth0", "roce_device": "roce0", "num_channel": 1, "status": "active", "channel": [)"
           R"({"id": 1, "num_queue_pair": 2, "status": "active", "stats": {"num_wqe_sent": 5}, "queue_pair": [)"
           R"({"id": 3, "status": "active", "stats": {"num_wqe_sent": 3, "wqe_completion_stats": []}},)"
           R"({"id": 5, "status": "active", "stats": {"num_wqe_sent": 3, "wqe_completion_stats": []}}]}],)"
           R"("stats": {"wqe_stats": {"num_wqe_sent": 9, "wqe_size_stats": []}, "cq_poll_count": 4}}]})";
    const strings tezra = {testsupport::built("tarvok"), "show", "pipeline", "internal", "rdma", "anomalies", "tezra",
                           "-i", file};
    auto r = testsupport::run(tezra);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.out.rfind("\n" + header(), 0), 0u) << r.out;
    EXPECT_NE(r.out.find("[SQ 0005] - queue is in erroneous state\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("[SQ 0004]"), std::string::npos) << r.out;

    emu::ctl({"set", "0", "lif_chain", "1,2,1"});
    r = testsupport::run(tezra);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\nCard errors :\n\n");
    EXPECT_NE(r.err.rfind("  NIC " + card.uuid, 0), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("comes twice in the card's LIF chain"), std::string::npos) << r.err;

    std::ofstream(file) << "{ not json";
    r = testsupport::run(tezra);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(r.err.empty());
}

}  // namespace
