// The pipeline's RDMA views against the emulator: the RDMA anomalies of the
// cards' LIFs (or of one LIF) and the queue-ring dump, with the refusals of
// their flags, each before any card is asked.
#include "cardmsg/jvx_lif_msg.h"
#include "tests/card/card_test_util.h"

namespace {

using cardtest::CardCmd;
using strings = std::vector<std::string>;

const strings k_rdma = {"show", "pipeline", "internal", "rdma"};
const std::string k_lif1 = "01000070-0100-0000-4242-024b56a00100";

strings with(strings words, const strings& more) {
    words.insert(words.end(), more.begin(), more.end());
    return words;
}

class PipelineRdmaViews : public CardCmd {
protected:
    // Card 0's RDMA LIF 1 with 16 queues of each type and its key tables;
    // send queue 2 with a ring 0 of four one-SGE writes in host memory.
    void send_ring() {
        emu::ctl({"set", "0", "rdma_qstate_lif", "1:4"});
        emu::ctl({"set", "0", "rdma_key_tables", "1"});
        std::string ring;
        for (int n = 0; n < 4; n++) ring += std::string(16, '0') + "0101" + std::string(108, '0');
        emu::ctl({"set", "0", "rdma_host_mem", "0x7f0000040000:" + ring});
        emu::ctl({"set", "0", "rdma_key_entry", "1:xlate:20:state=2,pt_type=0,host_presence=1,va_offset=0x7f0000040000"});
        fields("send", 2,
               "sqcb0.state=4,sqcb0.q.host=1,sqcb0.va2pa_key=20,sqcb0.log_num_wqes=2,sqcb0.log_wqe_size=6,"
               "sqcb0.ring0.pi=0x0200,sqcb0.ring0.ci=0x0100");
    }
    static void fields(const std::string& type, uint32_t qid, const std::string& assignments) {
        emu::ctl({"set", "0", "rdma_qstate_field", "1:" + type + ":" + std::to_string(qid) + ":" + assignments});
    }
    std::string lif_head() const {
        return "NIC/Lif : " + uuid(0) + " (" + cards[0].bdf + ") / " + k_lif1 + " (1)\n" + std::string(105, '-') + "\n";
    }
};

TEST_F(PipelineRdmaViews, QueueRingDumped) {
    send_ring();
    auto r = tarvok(with(k_rdma, {"queue-ring", "--type", "sq", "--queue-id", "2", "-c", uuid(0)}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.out.rfind("\n" + lif_head() + "Queue Ring Information:\nQueue Type      : Send Queue - Ring 0\n"
                          "Number of WQEs  : 4\n", 0),
              0u)
        << r.out;
    for (const char* row : {"\n0     write ", "\n1     write ", "\n2     write ", "\n3     write "}) {
        EXPECT_NE(r.out.find(row), std::string::npos) << row << r.out;
    }
    EXPECT_EQ(r.out.find("\n4     "), std::string::npos) << r.out;

    // The same LIF named by its UUID: its card alone.
    r = tarvok(with(k_rdma, {"queue-ring", "--type", "send", "--queue-id", "2", "--lif", k_lif1}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Number of WQEs  : 4\n"), std::string::npos) << r.out;

    // Every send queue: queue 1 is not active, so the card fails with its
    // LIF's text and prints none of its dumps.
    r = tarvok(with(k_rdma, {"queue-ring", "--type", "sq", "-c", uuid(0)}));
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\n\n");
    EXPECT_EQ(r.err, "NIC/Lif " + uuid(0) + " (" + cards[0].bdf + ") / " + k_lif1 +
                         " (1) : ERROR - RDMA send queue id 1 is not active\n");
}

TEST_F(PipelineRdmaViews, QueueRingRefusals) {
    struct case_s {
        strings flags;
        std::string err;
    };
    const case_s cases[] = {
        {{"--lif", k_lif1, "-b", "0000:08:00.0", "--type", "SQ"},
         "ERROR - Specify only either lif or card uuid/BDF, not both\n"},
        {{}, "ERROR - Specify RDMA queue type \n"},
        {{"--type", "SQ"}, "ERROR - Unknown RDMA queue type SQ\n"},
        {{"--type", "sq", "--ring-id", "2"}, "ERROR - Specify ring id either 0 or 1 \n"},
        // Cut to 16 bits, 70000 would be entry 4464.
        {{"--type", "sq", "--start-entry-id", "70000"},
         "ERROR - Invalid value specified for \"--start-entry-id\", max allowed is 65535\n"},
        {{"--type", "cq", "--num-entry", "0x10000"},
         "ERROR - Invalid value specified for \"--num-entry\", max allowed is 65535\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.flags));
        auto r = tarvok(with(with(k_rdma, {"queue-ring"}), c.flags));
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(sent(0, k_lif_key_table_info_msg.endpoint, k_lif_key_table_info_msg.opcode), strings{});
}

// A LIF's completion queue whose rings disagree is reported under its LIF;
// a card with nothing in error state has its empty line.
TEST_F(PipelineRdmaViews, AnomaliesFound) {
    emu::ctl({"set", "0", "rdma_qstate_lif", "1:2"});
    fields("completion", 1, "total=1,ring0.pi=3,ring0.ci=1");
    auto r = tarvok(with(k_rdma, {"anomalies"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.out.rfind("\n" + lif_head(), 0), 0u) << r.out;
    EXPECT_NE(r.out.find("[CQ 0001] - ring0 producer index 3 doesnt match with consumer index 1\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Total no. of completion queues in error state : 1\n"), std::string::npos) << r.out;
    // Card 1's line comes last, empty.
    EXPECT_EQ(r.out.substr(r.out.size() - 2), "\n\n");
}

TEST_F(PipelineRdmaViews, AnomaliesSelection) {
    struct case_s {
        strings flags;
        std::string err;
    };
    const case_s cases[] = {
        {{"--lif", k_lif1, "--lif-hw-id", "3"}, "ERROR - Specify only one of lif uuid or h/w id\n"},
        {{"--lif", k_lif1, "-c", "x"}, "ERROR - Specify only either lif or card uuid/BDF, not both\n"},
        {{"--lif-hw-id", "3"}, "ERROR - Card uuid/BDF is mandatory with lif h/w id\n"},
        {{"--lif-hw-id", "131071", "-b", "0000:08:00.0"},
         "ERROR - Invalid value specified for \"--lif-hw-id\", max allowed is 65535\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.flags));
        auto r = tarvok(with(k_rdma, with({"anomalies"}, c.flags)));
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }

    // A hardware id no LIF has: the card fails, named.
    auto r = tarvok(with(k_rdma, {"anomalies", "--lif-hw-id", "7", "-c", uuid(0)}));
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\n\n");
    EXPECT_EQ(r.err, prefix(0) + "ERROR - RDMA state analysis failure, no lifs found");

    // --lif: its card alone.
    r = tarvok(with(k_rdma, {"anomalies", "--lif", k_lif1}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n\n");
}

}  // namespace
