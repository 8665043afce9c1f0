// tarvok show rdma queue-pair statistics on the emulator's cards: the flag
// combinations refused before any LIF request, the pairs chosen by id and
// state, and the error lists of a card without a matching LIF.
#include <string>
#include <vector>

#include "tests/card/card_test_util.h"

namespace {

using cardtest::CardCmd;

// Card 0's RDMA LIF (hardware id 1), by the card's default FRU MAC address.
const std::string k_lif = "01000070-0100-0000-4242-024b56a00100";

class QpStatsCmd : public CardCmd {
  protected:
    void SetUp() override {
        CardCmd::SetUp();
        // Pairs 2 to 5 of LIF 1 in use, each with traffic of its own.
        for (int q = 2; q <= 5; q++) {
            emu::ctl({"set", "0", "rdma_qstate_field",
                      "1:send:" + std::to_string(q) + ":sqcb0.q.total=1,sqcb0.state=4,sqcb4.tx_num_pkts=" +
                          std::to_string(100 + q)});
        }
        emu::ctl("log clear");
    }
    testsupport::run_result stats(std::vector<std::string> args) {
        args.insert(args.begin(), {"show", "rdma", "queue-pair", "statistics"});
        return tarvok(args);
    }
    static size_t lif_requests(int card) {
        std::istringstream log(emu::ctl({"log", std::to_string(card)}));
        size_t n = 0;
        for (std::string line; std::getline(log, line);) n += line.find(" ep=18 ") != std::string::npos;
        return n;
    }
};

TEST_F(QpStatsCmd, RefusedBeforeAnyLifRequest) {
    const std::string ua = uuid(0);
    struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--brief", "--json", "--state", "bogus"}, "ERROR - Specify only one of \"--brief' or \"--json\"\n"},
        {{"--lif-hw-id", "7"}, "ERROR - Card uuid/BDF is mandatory with lif h/w id\n"},
        {{"--lif", k_lif, "--lif-hw-id", "7"}, "ERROR - Specify only one of lif uuid or h/w id\n"},
        {{"--lif", k_lif, "-c", ua}, "ERROR - Specify only either lif or card uuid/BDF, not both\n"},
        {{"--queue-pair-id", "3"}, "ERROR - Lif uuid or h/w id is mandatory with queue pair id\n"},
        {{"--lif", k_lif, "--queue-pair-id", "3,4", "--state", "reset"},
         "ERROR - Other filter knobs are mutually exclusive with specific queue pair id\n"},
        {{"--lif", k_lif, "--queue-pair-id", "3,x"}, "ERROR - Invalid queue pair id 3,x specified\n"},
        {{"--dst-ip", "bogus"}, "ERROR - Failed to parse destnation IP bogus\n"},
        {{"--src-ip", "bogus"}, "ERROR - Failed to parse source IP bogus\n"},
        {{"--state", "Reset"}, "ERROR - Unknown queue pair state Reset\n"},
        {{"--error-disabled", "--state", "reset"}, "ERROR - \"--error-disabled\" and \"--state\" are mutually exclusive\n"},
        {{"-c", ua, "--lif-hw-id", "65541"}, "ERROR - Invalid value specified for \"--lif-hw-id\", max allowed is 65535\n"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(::testing::PrintToString(k.args));
        const auto r = stats(k.args);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, k.error);
        EXPECT_EQ(lif_requests(0), 0u);
        EXPECT_EQ(lif_requests(1), 0u);
    }
}

TEST_F(QpStatsCmd, PairsByIdAndState) {
    const auto r = stats({"--lif", k_lif, "--queue-pair-id", "3,4"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (int q = 2; q <= 5; q++) {
        const bool shown = q == 3 || q == 4;
        EXPECT_EQ(r.out.find(k_lif + " (1) / " + std::to_string(q) + "\n") != std::string::npos, shown)
            << q << "\n" << r.out;
    }

    // Blanks around the items are dropped.
    const auto s = stats({"--state", " reset , error "});
    EXPECT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(s.err, "");
}

TEST_F(QpStatsCmd, NoMatchingLif) {
    const auto r = stats({"-c", uuid(0), "--lif-hw-id", "9"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\nCard errors :\n\n");
    EXPECT_EQ(r.err, "  " + prefix(0) + "ERROR - RDMA QP get failure, no lifs found");
}

TEST_F(QpStatsCmd, FailingLifBesideAGoodOne) {
    // A LIF id past the card's queue-state map: its queue state is not found.
    set(0, "lif", "0xf000 rdma=1");
    const auto r = stats({"-c", uuid(0), "--brief"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err.rfind("Lif errors :\n  NIC/Lif " + uuid(0), 0), 0u) << r.err;
    EXPECT_NE(r.err.find("(61440) : ERROR - "), std::string::npos) << r.err;
    // The good LIF's pairs are still shown.
    EXPECT_NE(r.out.find("/ " + k_lif + " (1)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Number of queue pairs : 4\n"), std::string::npos) << r.out;
}

TEST_F(QpStatsCmd, JsonOnlyOfCardsWithAGoodLif) {
    const auto good = stats({"--lif", k_lif, "-j"});
    ASSERT_EQ(good.status, 0) << good.err;
    EXPECT_EQ(good.out.rfind("\n{\n    \"nic\": [\n        {\n            \"id\": \"" + uuid(0) + "\"", 0), 0u)
        << good.out;
    EXPECT_EQ(good.out.substr(good.out.size() - 3), "}\n\n");

    // Its only LIF failed: no document at all.
    set(0, "lif", "0xf000 rdma=1");
    const auto bad = stats({"-c", uuid(0), "--lif-hw-id", "61440", "-j"});
    EXPECT_EQ(bad.status, 255);
    EXPECT_EQ(bad.out, "\n\n");
    EXPECT_EQ(bad.err.rfind("Lif errors :\n  NIC/Lif ", 0), 0u) << bad.err;
}

}  // namespace
