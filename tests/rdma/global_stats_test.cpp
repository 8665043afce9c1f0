// show rdma statistics and clear rdma internal statistics against two
// emulated cards: the table of the non-zero counters, all sixteen in JSON,
// failed cards, and the reset's result lines.
#include <gtest/gtest.h>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cardmsg/jvx_lif_msg.h"
#include "commands/rdma/rdma_global_stats.h"
#include "tests/pal/pal_test_util.h"
#include "tests/support/emu_ctl.h"
#include "tests/support/run.h"

namespace {

// Two emulated cards, with card records built from what the emulator reports. Every test starts
// from a reset emulator.
class RdmaGlobalStats : public ::testing::Test {
  protected:
    void SetUp() override {
        emu::reset();
        infos = emu::cards();
        ASSERT_EQ(infos.size(), 2u);
        for (const auto& c : infos) cards.push_back(paltest::card_record(c));
    }
    testsupport::run_result tarvok(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
        args.insert(args.begin(), testsupport::built("tarvok"));
        return testsupport::run(args, env);
    }
    // The payloads (hex) of the requests card 0 got with this opcode of the
    // LIF service.
    static std::vector<std::string> sent(uint32_t opcode) {
        char head[48];
        snprintf(head, sizeof(head), " ep=%u op=0x%x ", JVX_EP_LIF, opcode);
        std::vector<std::string> out;
        std::istringstream log(emu::ctl(std::vector<std::string>{"log", "0"}));
        for (std::string line; std::getline(log, line);) {
            if (line.find(head) != std::string::npos) out.push_back(line.substr(line.find("data=") + 5));
        }
        return out;
    }
    // Sets a card's 16 counters from a comma-separated list, in the order of
    // k_rdma_global_stat_names.
    static void counters(int card, const std::string& list) {
        emu::ctl({"set", std::to_string(card), "rdma_global_stats", list});
    }
    std::string nic(int i) const { return "NIC " + cards[i].uuid + " (" + cards[i].bdf + ") : "; }
    // The expected table header is a 60-dash rule with a 40-column name column and a 20-column
    // count column.
    std::string head(int i) const {
        const std::string rule(60, '-');
        return "NIC : " + cards[i].uuid + " (" + cards[i].bdf + ")\n\n" + rule + "\n" +
               "Name                                    Count               \n" + rule + "\n";
    }

    std::vector<emu::card_info> infos;
    std::vector<card_s> cards;
};

TEST_F(RdmaGlobalStats, TableOfTheNonZeroCounters) {
    // Only the first counter is non-zero, so the table has a single row.
    counters(0, "7,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");
    auto r = tarvok({"show", "rdma", "statistics", "-b", cards[0].bdf});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + head(0) + "Queue pair create                       7                   \n\n");
    EXPECT_EQ(r.err, "");
    // The get request carries a single zero byte as its payload.
    EXPECT_EQ(sent(RDMA_GLOBAL_STATS_GET_OPCODE), std::vector<std::string>{"00"});

    // The last counter, a large value, and the zeros between left out.
    counters(1, "0,0,0,0,0,0,0,0,0,3,0,0,0,0,0,18446744073709551615");
    // Without -b both cards are queried. Card 0 still shows 7 because the emulator keeps the
    // counters between runs.
    r = tarvok({"show", "rdma", "statistics"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + head(0) + "Queue pair create                       7                   \n\n" + head(1) +
                         "Memory region create failed             3                   \n"
                         "Address Translation Service invalidate failed18446744073709551615\n\n");
}

TEST_F(RdmaGlobalStats, JsonHoldsAllSixteen) {
    // The last counter is 0, yet the JSON still lists it, because JSON mode includes zero
    // counters.
    counters(0, "7,1,2,3,4,5,6,7,8,9,10,11,12,13,14,0");
    const auto r = tarvok({"show", "rdma", "statistics", "-j", "-b", cards[0].bdf});
    ASSERT_EQ(r.status, 0) << r.err;
    boost::property_tree::ptree doc;
    std::istringstream in(r.out);
    boost::property_tree::read_json(in, doc);
    const auto& nics = doc.get_child("nic");
    ASSERT_EQ(nics.size(), 1u);
    const auto& card = nics.begin()->second;
    EXPECT_EQ(card.get<std::string>("id"), cards[0].uuid);
    const auto& stats = card.get_child("rdma_statistics");
    std::vector<std::string> keys, values;
    for (const auto& kv : stats) {
        keys.push_back(kv.first);
        values.push_back(kv.second.data());
    }
    std::vector<std::string> want_keys;
    // The expected keys, and their order, are taken from the name table the command itself uses.
    for (const auto& n : k_rdma_global_stat_names) want_keys.push_back(n.key);
    EXPECT_EQ(keys, want_keys);
    EXPECT_EQ(values, (std::vector<std::string>{"7", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12",
                                                "13", "14", "0"}));
}

// A card whose reply fails in each way is listed under "Card errors :" and
// not shown; with every card failing, no document at all.
TEST_F(RdmaGlobalStats, FailedCards) {
    struct case_s {
        const char* fault;
        std::string text;
    };
    // "short 8" cuts the reply by 8 bytes, so the expected size of 136 becomes 128.
    const case_s cases[] = {
        {"status 5", "ERROR - Failed to get NIC, status : 5\n"},
        {"errno 5", "ERROR - Failed to get NIC, err : 5\n"},
        {"short 8", "ERROR - RDMA global statistics IPC response size 128 doesn't match expected size 136\n"},
    };
    for (const case_s& c : cases) {
        SCOPED_TRACE(c.fault);
        // Faults persist in the emulator, so it is reset before each case and card 0's counters
        // are set again.
        emu::reset();
        counters(0, "7,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");
        emu::ctl(emu::fault(1, k_rdma_global_stats_get_msg, c.fault));
        auto r = tarvok({"show", "rdma", "statistics"});
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "\nCard errors :\n\n" + head(0) + "Queue pair create                       7                   \n\n");
        // Checks that stderr starts with the card line, indented by two spaces, followed by the
        // error; anything after it is not compared.
        EXPECT_EQ(r.err.rfind("  " + nic(1) + c.text, 0), 0u) << r.err;

        // With card 1 still failing, card 0 now fails too.
        emu::ctl(emu::fault(0, k_rdma_global_stats_get_msg, c.fault));
        r = tarvok({"show", "rdma", "statistics", "-j"});
        EXPECT_EQ(r.status, 255);
        // In JSON mode with every card failing, only the "Card errors" heading is printed.
        EXPECT_EQ(r.out, "\nCard errors :\n\n");
    }
}

TEST_F(RdmaGlobalStats, Clear) {
    counters(0, "7,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1");
    counters(1, "0,2,0,0,0,0,0,0,0,0,0,0,0,0,0,0");
    auto r = tarvok({"clear", "rdma", "internal", "statistics"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + nic(0) + "Successful\n" + nic(1) + "Successful\n\n");
    // The clear request is sent with an empty payload.
    EXPECT_EQ(sent(RDMA_GLOBAL_STATS_CLEAR_OPCODE), std::vector<std::string>{""});
    r = tarvok({"show", "rdma", "statistics"});
    // After the reset, both cards' tables have no rows: only the header and a blank line.
    EXPECT_EQ(r.out, "\n" + head(0) + "\n" + head(1) + "\n");

    // A card that refuses is Unsuccessful, its text unprinted, and fails the
    // command; the other is still reset.
    counters(0, "7,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");
    // Only card 1 refuses; the command names both cards explicitly with -c.
    emu::ctl(emu::fault(1, k_rdma_global_stats_clear_msg, "status 5"));
    r = tarvok({"clear", "rdma", "internal", "statistics", "-c", cards[0].uuid + "," + cards[1].uuid});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\n" + nic(0) + "Successful\n" + nic(1) + "Unsuccessful\n\n");
    EXPECT_EQ(r.err, "");
    // Card 0's counters start with zeros, which shows that it was reset even though card 1
    // refused.
    EXPECT_EQ(emu::ctl({"get", "0", "rdma_global_stats"}).rfind("0,0,0", 0), 0u);
}

// A card that does not answer by the deadline is Unsuccessful and fails the
// command, as a refusal does; the other card's line stands.
TEST_F(RdmaGlobalStats, ClearPastTheDeadline) {
    emu::ctl(emu::fault(1, k_rdma_global_stats_clear_msg, "noreply"));
    // The command runs with TARVOK_CMD_TIMEOUT set to 1, so the card that never replies hits the
    // deadline.
    const auto r = tarvok({"clear", "rdma", "internal", "statistics"}, {"TARVOK_CMD_TIMEOUT=1"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\n" + nic(0) + "Successful\n" + nic(1) + "Unsuccessful\n\n");
}

}  // namespace
