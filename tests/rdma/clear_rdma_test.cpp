// clear rdma internal queue and queue-pair against an emulated card: the
// records wiped and those left, the pipeline service's notice after a queue
// clear, and every flag combination refused before any card is asked.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/runtime/lif_cmd.h"
#include "cardmsg/jvx_pipeline_msg.h"
#include "sdk/lib/pal/pal.h"
#include "tests/rdma/rdma_test_util.h"
#include "tests/support/run.h"

namespace {

using namespace rdmatest;

// Runs the tarvok binary against LIF 5 on an emulated card. The fixture keeps LIF 5's queue table
// so that the test can read the send records straight from card memory.
class ClearRdma : public RdmaCard {
  protected:
    void SetUp() override {
        RdmaCard::SetUp();
        emu::ctl({"set", "0", "lif", "5 type=6 rdma=1"});
        ASSERT_EQ(rdma_get_lif_qstate(5, info), RDMA_QSTATE_OK);
        // Gives send records 2, 3 and 4 a non-zero state, so a record that has been cleared can be
        // told apart from one that was left alone.
        for (uint32_t q : {2, 3, 4}) fields(5, "send", q, "sqcb0.state=4");
    }
    testsupport::run_result tarvok(std::vector<std::string> args) {
        // Puts the path of the built binary in front of the arguments, so each call gives only the
        // command words.
        args.insert(args.begin(), testsupport::built("tarvok"));
        return testsupport::run(args);
    }
    // Whether send record q of LIF 5 still holds anything in its first block.
    bool send_kept(uint32_t q) const {
        // Reads the first 64 bytes of record q at base_addr + q * entry_size. A wiped record reads
        // as all zeros.
        uint8_t block[64] = {};
        sdk::lib::pal_mem_read(info[RDMA_QTYPE_SEND].base_addr + q * info[RDMA_QTYPE_SEND].entry_size, block,
                               sizeof(block));
        for (uint8_t b : block) {
            if (b != 0) return true;
        }
        return false;
    }
    // The queue-clear notices card 0 got.
    static size_t notices() {
        char head[48];
        // The spaces on both sides stop an opcode such as 0x1 from also matching 0x10 in the
        // emulator's log lines.
        snprintf(head, sizeof(head), " ep=%u op=0x%x ", JVX_EP_PIPELINE, RDMA_QUEUE_CLEAR_NOTIFY_OPCODE);
        size_t n = 0;
        std::istringstream log(emu::ctl(std::vector<std::string>{"log", "0"}));
        // Adds the bool, as 0 or 1, for each log line that carries the pipeline endpoint and the
        // clear opcode.
        for (std::string line; std::getline(log, line);) n += line.find(head) != std::string::npos;
        return n;
    }
    std::string line(const char* result) const {
        // The exact stdout frame for a single card's result, with blank lines before and after.
        return "\nNIC " + card.uuid + " (" + card.bdf + ") : " + result + "\n\n";
    }

    queue_info_s info[RDMA_QTYPES] = {};
};

// Only send record 3 is wiped; its neighbours 2 and 4 keep their state, and the pipeline service
// receives one notice.
TEST_F(ClearRdma, QueueOfOneLif) {
    const auto r = tarvok({"clear", "rdma", "internal", "queue", "-b", card.bdf, "--lif-hw-id", "5", "--type", "send",
                           "--queue-id", "3"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, line("Successful"));
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(send_kept(2));
    EXPECT_FALSE(send_kept(3));
    EXPECT_TRUE(send_kept(4));
    EXPECT_EQ(notices(), 1u);
}

// --lif alone names the card: its UUID's card is cleared without --card or
// --bdf.
TEST_F(ClearRdma, QueueByLifUuid) {
    card_cmd_ctxt_s ctxt;
    ctxt.card = card;
    std::vector<jvx_lif_info_s> lifs;
    // Gets the UUID of the LIF with hardware id 5 from the card, so the command can name the LIF
    // without naming the card.
    card_lif_list_get(ctxt, {{.hw_id = 5, .lif_uuid = ""}}, &lifs);
    ASSERT_EQ(ctxt.rc, 0) << ctxt.err;
    ASSERT_EQ(lifs.size(), 1u);
    // "sq" is accepted as a type, while "SQ" and "Send" are refused in Refusals. Without
    // --queue-id, every send record of the LIF is wiped, and only one notice is sent.
    const auto r = tarvok({"clear", "rdma", "internal", "queue", "--lif", lifs[0].lif_uuid, "--type", "sq"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, line("Successful"));
    for (uint32_t q : {2, 3, 4}) EXPECT_FALSE(send_kept(q)) << q;
    EXPECT_EQ(notices(), 1u);
}

// No LIF of that hardware id: nothing wiped, no notice, the card
// Unsuccessful and the command failed.
TEST_F(ClearRdma, NoMatchingLif) {
    const auto r = tarvok({"clear", "rdma", "internal", "queue", "-b", card.bdf, "--lif-hw-id", "77"});
    // Status 255 is the failure exit code that every refused or failed command in these tests
    // returns.
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, line("Unsuccessful"));
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(send_kept(3));
    EXPECT_EQ(notices(), 0u);

    // A queue-pair clear of the same missing LIF fails in the same way.
    const auto qp = tarvok({"clear", "rdma", "internal", "queue-pair", "-b", card.bdf, "--lif-hw-id", "77"});
    EXPECT_EQ(qp.status, 255);
    EXPECT_EQ(qp.out, line("Unsuccessful"));
}

// Clearing a queue pair wipes only send record 2 and sends no pipeline notice, unlike clearing a
// queue.
TEST_F(ClearRdma, QueuePairOfOneLif) {
    const auto r =
        tarvok({"clear", "rdma", "internal", "queue-pair", "-b", card.bdf, "--lif-hw-id", "5", "--queue-pair-id", "2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, line("Successful"));
    EXPECT_FALSE(send_kept(2));
    EXPECT_TRUE(send_kept(3));
    EXPECT_EQ(notices(), 0u);
}

// Refused before any card is asked: nothing wiped, nothing sent.
TEST_F(ClearRdma, Refusals) {
    const std::string bdf = card.bdf;
    struct case_s {
        std::vector<std::string> words;
        std::string err;
    };
    // Each error text is compared exactly, trailing newlines included, so a change in wording or
    // line ends breaks the case.
    const std::vector<case_s> cases = {
        {{"queue", "--type", "SQ"}, "ERROR - Unknown RDMA queue type SQ\n"},
        {{"queue", "--type", "Send"}, "ERROR - Unknown RDMA queue type Send\n"},
        {{"queue", "-b", bdf, "--lif-hw-id", "5", "--queue-id", "3"}, "ERROR - Specify queue type with RDMA queue id\n"},
        {{"queue", "--type", "rq", "--queue-id", "3"}, "ERROR - Specify lif uuid or h/w id along with RDMA queue id\n"},
        {{"queue", "--lif-hw-id", "5"}, "ERROR - Card uuid/BDF is mandatory with lif h/w id\n"},
        {{"queue", "--lif", "x", "--lif-hw-id", "5"}, "ERROR - Specify only one of lif uuid or h/w id\n"},
        {{"queue", "--lif", "x", "-b", bdf}, "ERROR - Specify only either lif or card uuid/BDF, not both\n"},
        {{"queue", "-b", bdf, "--lif-hw-id", "131071"},
         "ERROR - Invalid value specified for \"--lif-hw-id\", max allowed is 65535\n"},
        {{"queue-pair", "--queue-pair-id", "2"}, "ERROR - Specify lif uuid or h/w id along with queue pair id\n"},
        {{"queue-pair", "--lif-hw-id", "5"}, "ERROR - Card uuid/BDF is mandatory with lif h/w id\n"},
        {{"queue-pair", "--lif", "x", "--lif-hw-id", "5"}, "ERROR - Specify only one of lif uuid or h/w id\n\n"},
        {{"queue-pair", "--lif", "x", "-c", card.uuid}, "ERROR - Specify only either lif or card uuid/BDF, not both\n"},
        {{"queue-pair", "-b", bdf, "--lif-hw-id", "131071"},
         "ERROR - Invalid value specified for \"--lif-hw-id\", max allowed is 65535\n"},
    };
    for (const case_s& c : cases) {
        std::vector<std::string> words = {"clear", "rdma", "internal"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        // The trace names the subcommand and its first option, so a failing case can be found
        // among the others.
        SCOPED_TRACE(words[3] + " " + words[4]);
        const auto r = tarvok(words);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    // Checked once after all the cases, because no refused command may have reached the card.
    EXPECT_TRUE(send_kept(2));
    EXPECT_TRUE(send_kept(3));
    EXPECT_EQ(notices(), 0u);
}

// Both group commands, given with no subcommand, exit with 255, and their output must not say "not
// available".
TEST_F(ClearRdma, GroupsPrintTheirUsage) {
    for (const auto& words : std::vector<std::vector<std::string>>{{"clear", "rdma"}, {"clear", "rdma", "internal"}}) {
        const auto r = tarvok(words);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out.find("not available"), std::string::npos) << r.out;
    }
}

}  // namespace
