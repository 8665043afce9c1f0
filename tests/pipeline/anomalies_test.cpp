// The anomaly scan and the clear of the pipeline's state against the
// emulator: a card cleared first is healthy (nothing in text, every key in
// JSON), what the sections report once the card has something to say, the
// failures each section leaves on stderr while the others still print, and
// what the clear sends and reports.
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <sstream>

#include "cardmsg/jvx_lif_msg.h"
#include "cardmsg/jvx_pf_stats_msg.h"
#include "cardmsg/jvx_pipeline_msg.h"
#include "cardmsg/jvx_port_msg.h"
#include "tests/card/card_test_util.h"

namespace {

namespace pt = boost::property_tree;
using cardtest::CardCmd;
using strings = std::vector<std::string>;

const strings k_scan = {"show", "pipeline", "internal", "anomalies"};
const strings k_clear = {"clear", "pipeline", "internal", "state"};

strings with(strings words, const strings& more) {
    words.insert(words.end(), more.begin(), more.end());
    return words;
}

std::string keys_of(const pt::ptree& t) {
    std::string out;
    for (const auto& [k, v] : t) out += (out.empty() ? "" : ",") + k;
    return out;
}

class PipelineAnomalies : public CardCmd {
protected:
    std::string card_of(int i) const { return uuid(i) + " (" + cards[i].bdf + ")"; }
    std::string port_uuid(int port) const {
        char b[64];
        snprintf(b, sizeof(b), "024b56a0-0100-4242-4242-0000110%d0000", port);
        return b;
    }
    std::string port_head(int i, int port) const {
        return "NIC/Port : " + card_of(i) + "/" + port_uuid(port) + " (eth1/" + std::to_string(port) + ")\n";
    }
    static std::string line(const char* label, unsigned long v) {
        char b[128];
        snprintf(b, sizeof(b), "%-28s%-14lu\n", label, v);
        return b;
    }
    // The card made healthy: its counters, drops and LIF counters reset.
    void clear(int i) {
        auto r = tarvok(with(k_clear, {"-c", uuid(i)}));
        ASSERT_EQ(r.status, 0) << r.err;
    }
    pt::ptree scan_json(const strings& flags, int* status = nullptr, std::string* err = nullptr) {
        auto r = tarvok(with(with(k_scan, {"-j"}), flags));
        if (status) *status = r.status;
        if (err) *err = r.err;
        pt::ptree tree;
        std::istringstream in(r.out);
        try {
            pt::read_json(in, tree);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what() << "\n" << r.out;
        }
        return tree;
    }
};

// Cleared, the card has nothing to report: no text at all; in JSON every
// section's key, in section order, zeros included.
TEST_F(PipelineAnomalies, HealthyCardTextEmptyJsonComplete) {
    clear(0);
    auto r = tarvok(with(k_scan, {"-c", uuid(0)}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");

    int status = -1;
    std::string err;
    pt::ptree doc = scan_json({"-c", uuid(0)}, &status, &err);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(err, "");
    ASSERT_EQ(doc.get_child("nic").size(), 1u);
    const pt::ptree& card = doc.get_child("nic").front().second;
    EXPECT_EQ(keys_of(card), "id,port_anomalies,packet_buffer_anomalies,interrupts_anomalies,lif_anomalies,rdma_anomalies");
    EXPECT_EQ(card.get<std::string>("id"), uuid(0));
    ASSERT_FALSE(card.get_child("port_anomalies").empty());
    for (const auto& [k, port] : card.get_child("port_anomalies")) {
        const pt::ptree& a = port.get_child("anomalies");
        EXPECT_EQ(a.size(), 48u);
        EXPECT_EQ(a.front().first, "num_link_down_events");
        for (const auto& [name, v] : a) EXPECT_EQ(v.data(), "0") << name;
    }
    EXPECT_EQ(card.get_child("port_anomalies").front().second.get<std::string>("port.spec.id"), port_uuid(1));
    EXPECT_EQ(keys_of(card.get_child("packet_buffer_anomalies")), "total_pb_drops,total_tail_drops,total_prd_drops");
    for (const auto& [k, v] : card.get_child("packet_buffer_anomalies")) EXPECT_EQ(v.data(), "0") << k;
    EXPECT_EQ(card.get<std::string>("interrupts_anomalies"), "");
    // Every LIF with all 14 counters, though all are 0.
    ASSERT_EQ(card.get_child("lif_anomalies").size(), 3u);
    for (const auto& [k, lif] : card.get_child("lif_anomalies")) {
        EXPECT_EQ(keys_of(lif), "lif,anomalies");
        EXPECT_EQ(lif.get_child("anomalies").size(), 14u);
    }
    EXPECT_FALSE(card.get_child("rdma_anomalies").empty());
}

// The scopes choose the sections, never their order; no scope means all.
TEST_F(PipelineAnomalies, ScopesChooseSections) {
    struct case_s {
        strings flags;
        std::string keys;
    };
    const case_s cases[] = {
        {{"--lif", "--port"}, "id,port_anomalies,lif_anomalies"},
        {{"--rdma", "--packet-buffer"}, "id,packet_buffer_anomalies,rdma_anomalies"},
        {{"--interrupts"}, "id,interrupts_anomalies"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.flags));
        pt::ptree doc = scan_json(with(c.flags, {"-c", uuid(1)}));
        ASSERT_EQ(doc.get_child("nic").size(), 1u);
        EXPECT_EQ(keys_of(doc.get_child("nic").front().second), c.keys);
    }
    // Without the packet-buffer and interrupt scopes no child is needed: the
    // card's PF counters are not read.
    EXPECT_TRUE(sent(1, PF_STATS_GET_ENDPOINT, PF_STATS_GET_OPCODE).empty());
}

// A port with a link-down and an FCS error, the second LIF answering 11:
// the port block, the LIF's failure on stderr with its heading, the other
// LIFs still read; a card failure of a section is no failure of the command.
TEST_F(PipelineAnomalies, PortBlockAndLifStatusElevenText) {
    clear(0);
    set(0, "port", "1 c2=5 link_downs=2");
    emu::ctl(emu::fault(0, k_lif_metrics_get_msg, "status 11 skip=1 times=1"));
    auto r = tarvok(with(k_scan, {"--lif", "--port", "-c", uuid(0)}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, port_head(0, 1) + line("Number of link down events", 2) + line("FRAMES_RX_BAD_FCS", 5) + "\n");
    EXPECT_EQ(r.err, "NIC/Lif : " + card_of(0) + "/02000070-0100-0000-4242-024b56a00100\n" +
                         "ERROR - Lif statistics get failure, err 11\n");

    // In JSON the LIF is left out the same way, the section still there.
    emu::ctl(emu::fault(0, k_lif_metrics_get_msg, "status 11 skip=1 times=1"));
    std::string err;
    pt::ptree doc = scan_json({"--lif", "-c", uuid(0)}, nullptr, &err);
    EXPECT_EQ(doc.get_child("nic").front().second.get_child("lif_anomalies").size(), 2u);
    EXPECT_NE(err.find("ERROR - Lif statistics get failure, err 11\n"), std::string::npos) << err;
}

// One interrupt hit: the block holds its row alone (the informational one
// hit beside it is not reported); JSON lists its object.
TEST_F(PipelineAnomalies, InterruptBlock) {
    emu::ctl({"reg", "0", "write", "0x55a82130", "0x3"});
    auto r = tarvok(with(k_scan, {"--interrupts", "-c", uuid(0)}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string head = "NIC : " + card_of(0) + "\nInterrupts\n";
    ASSERT_EQ(r.out.rfind(head, 0), 0u) << r.out;
    EXPECT_NE(r.out.find("pn.pni.pnirtt.int_rtt_wr_error"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("timeout"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - 2), "\n\n");

    pt::ptree doc = scan_json({"--interrupts", "-c", uuid(0)});
    const pt::ptree& list = doc.get_child("nic").front().second.get_child("interrupts_anomalies");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front().second.get<std::string>("name"), "pn.pni.pnirtt.int_rtt_wr_error");
    EXPECT_EQ(list.front().second.get<std::string>("severity"), "ERROR");
    EXPECT_EQ(list.front().second.get<std::string>("count"), "1");
}

// A section that fails: its text on stderr, its key missing, the sections
// after it unaffected, the result 0.
TEST_F(PipelineAnomalies, FailedSectionLeftOut) {
    struct case_s {
        const char* what;
        std::string fault;
        std::string err;
        const char* missing;
    };
    const case_s cases[] = {
        {"port list", emu::fault(0, k_port_metrics_get_msg, "status 5"),
         prefix(0) + "ERROR - Failed to get port statistics\n", "port_anomalies"},
        {"LIF statistics", emu::fault(0, k_lif_metrics_get_msg, "errno 5"), "", "lif_anomalies"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        emu::ctl("fault clear");
        emu::ctl(c.fault);
        int status = -1;
        std::string err;
        pt::ptree doc = scan_json({"--port", "--lif", "--packet-buffer", "-c", uuid(0)}, &status, &err);
        EXPECT_EQ(status, 0);
        if (!c.err.empty()) {
            EXPECT_EQ(err, c.err);
        }
        EXPECT_FALSE(err.empty());
        const pt::ptree& card = doc.get_child("nic").front().second;
        EXPECT_EQ(card.count(c.missing), 0u) << keys_of(card);
        EXPECT_EQ(card.count("packet_buffer_anomalies"), 1u) << keys_of(card);
    }
}

// A card whose thread misses the deadline: its time-out line on stderr, no
// output of its own, the result 0; the other card still reported.
TEST_F(PipelineAnomalies, LateCardTimedOut) {
    emu::ctl(emu::fault(0, k_port_metrics_get_msg, "delay 3000"));
    auto r = tarvok(with(k_scan, {"--port", "-j"}), {"TARVOK_CMD_TIMEOUT=1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Connection timed out\n");
    pt::ptree doc;
    std::istringstream in(r.out);
    pt::read_json(in, doc);
    ASSERT_EQ(doc.get_child("nic").size(), 1u);
    EXPECT_EQ(doc.get_child("nic").front().second.get<std::string>("id"), uuid(1));

    // Every card late: the document all the same, with no card in it.
    emu::ctl(emu::fault(1, k_port_metrics_get_msg, "delay 3000"));
    r = tarvok(with(k_scan, {"--port", "-j"}), {"TARVOK_CMD_TIMEOUT=1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Connection timed out\n" + prefix(1) + "ERROR - Connection timed out\n");
    std::istringstream all(r.out);
    pt::ptree none;
    pt::read_json(all, none);
    EXPECT_EQ(none.get<std::string>("nic"), "");
}

TEST_F(PipelineAnomalies, SelectionRefused) {
    auto r = tarvok(with(k_scan, {"-c", uuid(0), "-b", cards[0].bdf}));
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(r.err.empty());
}

// --- clear pipeline internal state ---

// The five steps on their own messages: ports (every one), the PF drop
// counters of PF 0 to 7, the LIFs (every one), the RDMA queues' notice;
// then the scan finds nothing.
TEST_F(PipelineAnomalies, ClearStateSendsAndCleans) {
    set(0, "port", "1 c2=5 link_downs=2");
    auto r = tarvok(with(k_clear, {"-c", uuid(0)}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + prefix(0) + "Successful\n\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(sent(0, k_port_metrics_reset_msg.endpoint, k_port_metrics_reset_msg.opcode), strings{"00000000"});
    const strings pf = sent(0, PF_STATS_GET_ENDPOINT, PF_STATS_GET_OPCODE);
    ASSERT_EQ(pf.size(), 8u);
    for (int i = 0; i < 8; i++) EXPECT_EQ(pf[i], "0" + std::to_string(i) + "00000001000000");
    EXPECT_EQ(sent(0, k_lif_metrics_reset_msg.endpoint, k_lif_metrics_reset_msg.opcode), strings{"ffff"});
    EXPECT_EQ(sent(0, k_rdma_queue_clear_notify_msg.endpoint, k_rdma_queue_clear_notify_msg.opcode).size(), 1u);
    EXPECT_TRUE(sent(1, k_lif_metrics_reset_msg.endpoint, k_lif_metrics_reset_msg.opcode).empty());

    r = tarvok(with(k_scan, {"--port", "--lif", "-c", uuid(0)}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
}

// Steps that fail do not stop the others: both texts in step order, the
// card unsuccessful, the result a failure.
TEST_F(PipelineAnomalies, ClearStateFailedStepsCollected) {
    emu::ctl(emu::fault(0, k_port_metrics_reset_msg, "status 5"));
    emu::ctl(emu::fault(0, k_lif_metrics_reset_msg, "status 3"));
    auto r = tarvok(with(k_clear, {"-c", uuid(0)}));
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\n" + prefix(0) + "Unsuccessful\n\n\n");
    const size_t port = r.err.find("ERROR - Failed to reset port statistics, status 5\n");
    const size_t lif = r.err.find("status : 3");
    EXPECT_NE(port, std::string::npos) << r.err;
    EXPECT_NE(lif, std::string::npos) << r.err;
    EXPECT_LT(port, lif) << r.err;
    // The steps after the failures still ran.
    EXPECT_EQ(sent(0, k_rdma_queue_clear_notify_msg.endpoint, k_rdma_queue_clear_notify_msg.opcode).size(), 1u);
}

}  // namespace
