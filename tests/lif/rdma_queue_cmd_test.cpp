// tarvok show rdma queue-pair, show rdma queue and show rdma queue statistics
// on the emulator's cards: the flag combinations each refuses before any LIF
// request, with its own wording and line ends; the send queues' statistics;
// a card whose LIF walk fails beside a good one.
#include <string>
#include <vector>

#include "tests/card/card_test_util.h"

namespace {

using cardtest::CardCmd;

// Card 0's RDMA LIF (hardware id 1), by the card's default FRU MAC address.
const std::string k_lif = "01000070-0100-0000-4242-024b56a00100";

// Gives card 0's LIF 1 two send queues in use and empties the emulator log, so each test counts
// only its own requests.
class RdmaQueueCmd : public CardCmd {
  protected:
    void SetUp() override {
        CardCmd::SetUp();
        // Send queues 1 and 2 of LIF 1 in use.
        for (int q = 1; q <= 2; q++) {
            // Field string "1:send:q:..." addresses LIF 1's send queue q; tx_num_pkts becomes 101
            // or 102, so the two queues' traffic differs.
            emu::ctl({"set", "0", "rdma_qstate_field",
                      "1:send:" + std::to_string(q) + ":sqcb0.q.total=1,sqcb0.state=4,sqcb4.tx_num_pkts=" +
                          std::to_string(100 + q)});
        }
        emu::ctl("log clear");
    }
    // Takes path by value so the prepend never touches the caller's vector: path {"queue",
    // "statistics"} with args {"--type", "send"} runs show rdma queue statistics --type send.
    testsupport::run_result show(std::vector<std::string> path, const std::vector<std::string>& args) {
        path.insert(path.begin(), {"show", "rdma"});
        path.insert(path.end(), args.begin(), args.end());
        return tarvok(path);
    }
    // Unlike the whole-log count in other fixtures, this filters the log by card, so each card can
    // be checked alone.
    static size_t lif_requests(int card) {
        std::istringstream log(emu::ctl({"log", std::to_string(card)}));
        size_t n = 0;
        for (std::string line; std::getline(log, line);) n += line.find(" ep=18 ") != std::string::npos;
        return n;
    }
};

// Each case breaks one rule. The three commands share some wording but not line ends: queue and
// queue statistics add a blank line to some errors and end the lif-or-card error with no line
// feed.
TEST_F(RdmaQueueCmd, RefusedBeforeAnyLifRequest) {
    const std::string ua = uuid(0);
    const std::vector<std::string> qp = {"queue-pair"}, q = {"queue"}, qs = {"queue", "statistics"};
    struct {
        std::vector<std::string> path;
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {qp, {"--lif", k_lif, "--lif-hw-id", "5"}, "ERROR - Specify only one of lif uuid or h/w id\n"},
        {q, {"--lif", k_lif, "--lif-hw-id", "5"}, "ERROR - Specify only one of lif uuid or h/w id\n\n"},
        {qs, {"--lif", k_lif, "--lif-hw-id", "5"}, "ERROR - Specify only one of lif uuid or h/w id\n\n"},
        {qp, {"--lif", k_lif, "-c", ua}, "ERROR - Specify only either lif or card uuid/BDF, not both\n"},
        {q, {"--lif", k_lif, "-c", ua}, "ERROR - Specify only either lif or card uuid/BDF, not both"},
        {qs, {"--lif", k_lif, "-c", ua}, "ERROR - Specify only either lif or card uuid/BDF, not both"},
        {qp, {"--lif-hw-id", "5"}, "ERROR - Card uuid/BDF is mandatory with lif h/w id\n"},
        {q, {"--lif-hw-id", "5"}, "ERROR - Card uuid/BDF is mandatory with lif h/w id\n"},
        {qp, {"--queue-pair-id", "1"}, "ERROR - Lif uuid or h/w id is mandatory with queue pair id\n"},
        {qp, {"--lif", k_lif, "--queue-pair-id", "1", "--state", "all"},
         "ERROR - Other filter knobs are mutually exclusive with specific queue pair id\n"},
        {qp, {"--lif", k_lif, "--queue-pair-id", "1,99999999999"},
         "ERROR - Invalid queue pair id 1,99999999999 specified\n"},
        {qp, {"--dst-ip", "bogus"}, "ERROR - Failed to parse destnation IP bogus\n"},
        {qp, {"--state", "Reset"}, "ERROR - Unknown queue pair state Reset\n"},
        {qp, {"--state", "reset,,error"}, "ERROR - Unknown queue pair state \n"},
        {q, {"--state", "Reset"}, "ERROR - Unknown queue pair state Reset\n\n"},
        {qs, {"--state", "reset,"}, "ERROR - Unknown queue pair state \n\n"},
        {qp, {"--summary", "-j"}, "ERROR - \"--json\" and \"--detail\" options are not allowed with \"--summary\"\n"},
        {qp, {"--raw", "--detail"}, "ERROR - \"--summary\" and \"--detail\" options are not allowed with \"--raw\"\n"},
        {q, {"--summary", "-j"}, "ERROR - \"--json\" and \"--raw\" options are not allowed with \"--summary\"\n"},
        {q, {"--list"}, "ERROR - \"--type\" must be specified with \"--list\"\n"},
        {q, {"--list", "--type", "admin"},
         "ERROR - Invalid type for \"--list\" flag, only \"send\" or \"receive\" types are allowed\n"},
        {q, {"--type", "SQ"}, "ERROR - Unknown RDMA queue type SQ\n"},
        {qs, {"--type", "bogus"}, "ERROR - Unknown RDMA queue type bogus\n"},
        {q, {"--queue-id", "3"}, "ERROR - Specify lif uuid or h/w id along with RDMA queue id\n"},
        {q, {"-c", ua, "--lif-hw-id", "1", "--queue-id", "3"}, "ERROR - Specify queue type with RDMA queue id\n"},
        {qs, {"-c", ua, "--lif-hw-id", "1", "--queue-id", "3", "--type", "sq", "--state", "all"},
         "ERROR - RDMA queue state & queue id are mutually exclusive\n"},
        {q, {"-c", ua, "--lif-hw-id", "1", "--queue-id", "3", "--type", "rq", "--error-disabled"},
         "ERROR - error-disabled is mutually exclusive with queue id\n"},
        {q, {"--error-disabled", "--state", "all"},
         "ERROR - \"--error-disabled\" and \"--state\" are mutually exclusive\n\n"},
        {qp, {"--error-disabled", "--state", "all"},
         "ERROR - \"--error-disabled\" and \"--state\" are mutually exclusive\n"},
        // Never cut to 16 bits: 65541 would be LIF 5, 131071 every LIF.
        {qp, {"-c", ua, "--lif-hw-id", "65541"},
         "ERROR - Invalid value specified for \"--lif-hw-id\", max allowed is 65535\n"},
        {q, {"-c", ua, "--lif-hw-id", "131071"},
         "ERROR - Invalid value specified for \"--lif-hw-id\", max allowed is 65535\n"},
        {qs, {"-c", ua, "--lif-hw-id", "65541"},
         "ERROR - Invalid value specified for \"--lif-hw-id\", max allowed is 65535\n"},
    };
    // Every refusal exits 255 with exactly its text, before either card gets a LIF request.
    for (const auto& k : cases) {
        SCOPED_TRACE(::testing::PrintToString(k.path) + " " + ::testing::PrintToString(k.args));
        const auto r = show(k.path, k.args);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, k.error);
        EXPECT_EQ(lif_requests(0), 0u);
        EXPECT_EQ(lif_requests(1), 0u);
    }
}

// Two refusals at once: the one each command checks first is told.
TEST_F(RdmaQueueCmd, FirstOfTwoRefusals) {
    const std::string ua = uuid(0);
    const std::vector<std::string> qp = {"queue-pair"}, qps = {"queue-pair", "statistics"}, q = {"queue"},
                                   qs = {"queue", "statistics"};
    const std::string one_id = "ERROR - Specify only one of lif uuid or h/w id\n";
    const std::string card_needed = "ERROR - Card uuid/BDF is mandatory with lif h/w id\n";
    const std::string range = "ERROR - Invalid value specified for \"--lif-hw-id\", max allowed is 65535\n";
    const std::string list_type = "ERROR - \"--type\" must be specified with \"--list\"\n";
    struct {
        std::vector<std::string> path;
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {qp, {"--lif", k_lif, "--lif-hw-id", "5", "-c", ua}, one_id},
        {qp, {"--lif", k_lif, "--lif-hw-id", "70000"}, one_id},
        // queue-pair checks the id's range after the LIF rules, statistics before them.
        {qp, {"--lif-hw-id", "70000"}, card_needed},
        {qps, {"--lif", k_lif, "--lif-hw-id", "70000"}, range},
        {qps, {"--brief", "-j", "--lif-hw-id", "70000"}, "ERROR - Specify only one of \"--brief' or \"--json\"\n"},
        {qp, {"--queue-pair-id", "5", "-c", ua, "--state", "bogus"},
         "ERROR - Lif uuid or h/w id is mandatory with queue pair id\n"},
        {qp, {"--src-ip", "bad", "--state", "bogus", "-c", ua}, "ERROR - Failed to parse source IP bad\n"},
        {qp, {"--error-disabled", "--state", "all", "--summary", "-j", "-c", ua},
         "ERROR - \"--error-disabled\" and \"--state\" are mutually exclusive\n"},
        // queue: the LIF UUID with an id before the list's type, the type before the card.
        {q, {"--lif", k_lif, "--lif-hw-id", "5", "--list"}, one_id + "\n"},
        {q, {"--lif", k_lif, "--list", "-c", ua}, list_type},
        {q, {"--list", "--queue-id", "3"}, list_type},
        {q, {"--queue-id", "3", "--lif-hw-id", "5"}, card_needed},
        {q, {"--lif", k_lif, "-c", ua, "--type", "bogus"},
         "ERROR - Specify only either lif or card uuid/BDF, not both"},
        {q, {"--lif-hw-id", "70000", "--type", "bogus", "-c", ua}, "ERROR - Unknown RDMA queue type bogus\n"},
        {q, {"--error-disabled", "--state", "all", "--summary", "-j", "-c", ua},
         "ERROR - \"--error-disabled\" and \"--state\" are mutually exclusive\n\n"},
        {qs, {"--lif-hw-id", "70000"}, card_needed},
        {qs, {"--lif-hw-id", "70000", "--type", "bogus", "-c", ua}, "ERROR - Unknown RDMA queue type bogus\n"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(::testing::PrintToString(k.path) + " " + ::testing::PrintToString(k.args));
        const auto r = show(k.path, k.args);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, k.error);
        // Only card 0 is counted here; every case except the first two -c ones names no card.
        EXPECT_EQ(lif_requests(0), 0u);
    }
}

// A card without the LIF the id names fails with the no-LIF text, which
// ends no line.
TEST_F(RdmaQueueCmd, NoLifOfTheIdOnTheCard) {
    // The queue forms report "RDMA queue get failure", the pair forms "RDMA QP get failure".
    const struct {
        std::vector<std::string> path;
        std::string what;
    } cases[] = {
        {{"queue-pair"}, "RDMA QP get failure"},
        {{"queue"}, "RDMA queue get failure"},
        {{"queue", "statistics"}, "RDMA queue get failure"},
        {{"queue-pair", "statistics"}, "RDMA QP get failure"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(::testing::PrintToString(k.path));
        // Card 0, chosen by BDF, has no LIF with hardware id 77, which is within the 65535 limit,
        // so the lookup runs and finds nothing.
        const auto r = show(k.path, {"-b", cards[0].bdf, "--lif-hw-id", "77"});
        EXPECT_EQ(r.status, 255);
        // Stdout carries only the "Card errors" heading; the text goes to stderr after two spaces
        // and the card's prefix.
        EXPECT_EQ(r.out, "\nCard errors :\n\n");
        EXPECT_EQ(r.err, "  " + prefix(0) + "ERROR - " + k.what + ", no lifs found");
    }
}

TEST_F(RdmaQueueCmd, SendQueueStatistics) {
    const auto r = show({"queue", "statistics"}, {"-c", uuid(0), "--lif-hw-id", "1", "--type", "send"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("\nNIC/Lif : ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find(std::string(105, '-') + "\n"), std::string::npos) << r.out;
    // The count 2 is the two send queues SetUp put in use.
    EXPECT_NE(r.out.find("Number of send queues       : 2\n"), std::string::npos) << r.out;

    // "sq" is "send", blanks in the state list are dropped.
    const auto sq = show({"queue", "statistics"},
                         {"-c", uuid(0), "--lif-hw-id", "1", "--type", "sq", "--state", " all , reset "});
    ASSERT_EQ(sq.status, 0) << sq.err;
    // The whole output must be identical to the plain "send" run, so the padded state list changes
    // nothing.
    EXPECT_EQ(sq.out, r.out);
}

TEST_F(RdmaQueueCmd, QueuesAndPairsOfTheLif) {
    const auto q = show({"queue"}, {"--lif", k_lif, "--type", "send"});
    ASSERT_EQ(q.status, 0) << q.err;
    EXPECT_EQ(q.err, "");
    // Text forms start with a line feed.
    EXPECT_EQ(q.out.rfind("\n", 0), 0u) << q.out;
    EXPECT_NE(q.out.find(k_lif), std::string::npos) << q.out;

    // Pairs 1 and 2 are the queues SetUp put in use.
    const auto qp = show({"queue-pair"}, {"--lif", k_lif, "--queue-pair-id", "1,2", "--used"});
    ASSERT_EQ(qp.status, 0) << qp.err;
    EXPECT_EQ(qp.err, "");
    EXPECT_EQ(qp.out.rfind("\n", 0), 0u) << qp.out;
    EXPECT_NE(qp.out.find(k_lif), std::string::npos) << qp.out;

    const auto j = show({"queue-pair"}, {"--lif", k_lif, "-j"});
    ASSERT_EQ(j.status, 0) << j.err;
    // Unlike the text forms, the queue-pair JSON starts right at "{", with no leading line feed.
    EXPECT_EQ(j.out.rfind("{\n    \"nic\": [\n        {\n            \"id\": \"" + uuid(0) + "\"", 0), 0u) << j.out;
}

TEST_F(RdmaQueueCmd, FailedCardBesideAGoodOne) {
    // The second card's LIF walk fails; the first still prints.
    emu::ctl("fault add 1 18 0x10001 fail");
    const auto r = show({"queue-pair"}, {});
    EXPECT_EQ(r.status, 255);
    // The heading comes first, card 1's error goes to stderr, and card 0's LIF still appears
    // further down stdout.
    EXPECT_EQ(r.out.rfind("\nCard errors :\n\n", 0), 0u) << r.out;
    EXPECT_EQ(r.err.rfind("  " + prefix(1), 0), 0u) << r.err;
    EXPECT_NE(r.out.find(k_lif), std::string::npos) << r.out;

    // Both cards failing: no JSON document at all.
    emu::ctl("fault add 0 18 0x10001 fail");
    const auto j = show({"queue-pair"}, {"-j"});
    EXPECT_EQ(j.status, 255);
    // Only the heading is printed; no JSON document.
    EXPECT_EQ(j.out, "\nCard errors :\n\n");
}

TEST_F(RdmaQueueCmd, IdListWrapped) {
    // LIF 1's pair ids become 0 through 20, twenty-one in all.
    emu::ctl({"set", "0", "rdma_qp_list", "1:0-20"});
    const auto r = show({"queue-pair"}, {"-b", cards[0].bdf, "--lif-hw-id", "1", "--list"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Sixteen ids fill the first line; the other five go on a line indented 28 spaces, the width
    // of the label and its " : ", so they sit under the first id.
    EXPECT_EQ(r.out, "\nNIC/Lif : " + uuid(0) + " (" + cards[0].bdf + ") / " + k_lif + " (1)\n" +
                         "Queue pair id list        : 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15\n" +
                         std::string(28, ' ') + "16, 17, 18, 19, 20" + std::string(32, ' ') + "\n\n");

    // The queue form names the type and asks the same.
    const auto q = show({"queue"}, {"--lif", k_lif, "--list", "--type", "rq"});
    ASSERT_EQ(q.status, 0) << q.err;
    EXPECT_NE(q.out.find("Queue type                : receive\nQueue pair id list        : 0, 1,"), std::string::npos)
        << q.out;
}

TEST_F(RdmaQueueCmd, IdListJsonEndsAndEmpty) {
    // Two ids at the ends of the list, each shown below as its own object with a string "qp_id".
    emu::ctl({"set", "0", "rdma_qp_list", "1:0,4095"});
    const auto r = show({"queue-pair"}, {"--lif", k_lif, "--list", "-j"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"qp_list\": [\n                        {\n                            \"qp_id\": \"0\"\n"
                         "                        },\n                        {\n"
                         "                            \"qp_id\": \"4095\"\n"),
              std::string::npos)
        << r.out;

    // An empty list: both JSON forms give an empty string instead of an array.
    emu::ctl({"set", "0", "rdma_qp_list", "1:"});
    const auto e = show({"queue-pair"}, {"--lif", k_lif, "--list", "-j"});
    ASSERT_EQ(e.status, 0) << e.err;
    EXPECT_NE(e.out.find("\"qp_list\": \"\""), std::string::npos) << e.out;
    const auto q = show({"queue"}, {"--lif", k_lif, "--list", "--type", "sq", "-j"});
    ASSERT_EQ(q.status, 0) << q.err;
    EXPECT_NE(q.out.find("\"queue_type\": \"send\",\n                    \"qid_list\": \"\""), std::string::npos)
        << q.out;
    const auto t = show({"queue-pair"}, {"--lif", k_lif, "--list"});
    // With an empty list, the text form prints only the NIC/Lif line and a blank line.
    EXPECT_EQ(t.out, "\nNIC/Lif : " + uuid(0) + " (" + cards[0].bdf + ") / " + k_lif + " (1)\n\n");
}

// A LIF id no LIF of the card has is no failure in the list form: no
// request, nothing printed, and the card's object has an empty "lif".
TEST_F(RdmaQueueCmd, IdListOfNoLif) {
    // Exits 0 with a single line feed and no error.
    const auto r = show({"queue-pair"}, {"-c", uuid(0), "--lif-hw-id", "9", "--list"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n");
    const auto j = show({"queue"}, {"-c", uuid(0), "--lif-hw-id", "9", "--list", "--type", "send", "-j"});
    EXPECT_EQ(j.status, 0) << j.err;
    EXPECT_NE(j.out.find("\"id\": \"" + uuid(0) + "\",\n            \"lif\": \"\""), std::string::npos) << j.out;
    // 0x10028 is the op whose short reply IdListShortReply reports as LIF_RDMA_QP_LIST_GET; it
    // never reaches card 0 here.
    EXPECT_EQ(emu::ctl("log 0").find(" op=0x10028 "), std::string::npos);
}

TEST_F(RdmaQueueCmd, IdListShortReply) {
    // Card 0's list reply comes back one byte short, 515 bytes against the 516 expected.
    emu::ctl("fault add 0 18 0x10028 short 1");
    // Runs once without and once with IGNORE_IPC_ERR=1; the size mismatch fails the same way in
    // both.
    for (const std::vector<std::string>& env : {std::vector<std::string>{}, {"IGNORE_IPC_ERR=1"}}) {
        const auto r = tarvok({"show", "rdma", "queue-pair", "--lif", k_lif, "--list"}, env);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "\nCard errors :\n\n");
        EXPECT_EQ(r.err, "  " + prefix(0) +
                             "ERROR - LIF_RDMA_QP_LIST_GET IPC response size 515 doesn't match expected size 516\n");
    }
}

}  // namespace
