// update lif pcie and clear lif statistics as run: the relaxed-ordering flags
// checked once the cards are chosen, the request each card gets (one for all
// its LIFs, or one per LIF --lif names on it), the result lines and the
// failed cards' texts.
#include <string>
#include <vector>

#include "api/jvx_lif.h"
#include "cardmsg/jvx_device_msg.h"
#include "cardmsg/jvx_lif_msg.h"
#include "tests/card/card_test_util.h"

namespace {

using cardtest::CardCmd;

// LIF 1 of card 0 and LIF 2 of card 1, by the MAC addresses SetUp gives them.
const std::string k_lif_a1 = "01000070-0100-0000-4242-0a0b0c0d0e0f";
const std::string k_lif_a2 = "02000070-0100-0000-4242-0a0b0c0d0e0f";
const std::string k_lif_b2 = "02000070-0100-0000-4242-0a0b0c0d0e10";

class LifActionCmd : public CardCmd {
  protected:
    void SetUp() override {
        CardCmd::SetUp();
        set(0, "mac", "0a:0b:0c:0d:0e:0f");
        set(1, "mac", "0a:0b:0c:0d:0e:10");
        emu::ctl("log clear");
    }
    static std::vector<std::string> ro_updates(int card) {
        return sent(card, JVX_EP_LIF, LIF_PCIE_RELAXED_ORDERING_UPDATE_OPCODE);
    }
    static std::vector<std::string> resets(int card) { return sent(card, JVX_EP_LIF, LIF_METRICS_RESET_OPCODE); }
    std::string line(int card, const char* result) const { return prefix(card) + result + "\n"; }
    // Per LIF of the card, whether any of its counters is not 0.
    std::vector<bool> busy(int card) const {
        jvx_lif_stats_get_req_s req{{uuid(card), cards[card].bdf}, {}};
        jvx_lif_stats_get_rsp_s rsp;
        EXPECT_EQ(jvx_lif_stats_get(&req, &rsp), JVX_STATUS_OK) << rsp.error;
        std::vector<bool> out;
        for (const auto& l : rsp.lif_stats) {
            bool any = false;
            for (uint64_t v : l.counters) any |= v != 0;
            out.push_back(any);
        }
        return out;
    }
};

// The flags are judged after the cards are chosen, each refusal with the
// node's help; no card hears of it.
TEST_F(LifActionCmd, RelaxedOrderingFlagChecks) {
    const std::string help = "Update LIF PCIE information\n\nUsage:\n  tarvok update lif pcie [flags]\n";
    auto must = [](const char* flag) {
        return std::string("ERROR - \"--") + flag + "\" must be set to \"enable\" or \"disable\"\n\n";
    };
    const std::string ua = uuid(0);
    struct {
        std::vector<std::string> args;
        std::string err;
        bool help;
    } cases[] = {
        // The help follows the first message on its line.
        {{"-c", ua}, "ERROR - Please choose \"--write-relaxed-ordering\" ", true},
        {{"-c", ua, "-r", ""}, "ERROR - Please choose \"--write-relaxed-ordering\" ", true},
        {{"-c", ua, "--read-relaxed-ordering", "Enable"}, must("read-relaxed-ordering"), true},
        {{"-c", ua, "-w", "on"}, must("write-relaxed-ordering"), true},
        {{"-c", ua, "-p", "DISABLE", "-w", "enable"}, must("relaxed-ordering"), true},
        // Read before write before both, whatever the command line's order.
        {{"-c", ua, "-p", "x", "-w", "y", "-r", "z"}, must("read-relaxed-ordering"), true},
        {{"-c", ua, "-p", "x", "-w", "y"}, must("write-relaxed-ordering"), true},
        // A card or LIF that is not there is told first.
        {{"-c", "bogus"}, "ERROR - Invalid UUID \"bogus\"\n", false},
        {{"-r", "Enable", "-l", "01000070-0100-0000-4242-0a0b0c0d0eff"},
         "ERROR - Failed to find lif 01000070-0100-0000-4242-0a0b0c0d0eff\n", false},
    };
    for (const auto& k : cases) {
        std::vector<std::string> words = {"update", "lif", "pcie"};
        words.insert(words.end(), k.args.begin(), k.args.end());
        SCOPED_TRACE(testing::PrintToString(words));
        auto r = tarvok(words);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, k.err);
        if (k.help) {
            EXPECT_EQ(r.out.rfind(help, 0), 0u) << r.out;
        } else {
            EXPECT_EQ(r.out, "");
        }
    }
    EXPECT_TRUE(ro_updates(0).empty());
    EXPECT_TRUE(ro_updates(1).empty());
}

// Each update carries both directions; a direction not enabled goes as off.
TEST_F(LifActionCmd, RelaxedOrderingSentPerCard) {
    struct {
        std::vector<std::string> args;
        std::vector<int> lines;  // the cards in the order of their result lines
        std::vector<std::string> a, b;
    } cases[] = {
        {{"--read-relaxed-ordering", "enable", "-c", uuid(0)}, {0}, {"ffff0200"}, {}},
        {{"-w", "enable", "-r", "disable", "-b", cards[1].bdf}, {1}, {}, {"ffff0100"}},
        {{"--relaxed-ordering", "enable", "--write-relaxed-ordering", "disable", "--lif", k_lif_a1},
         {0},
         {"01000300"},
         {}},
        // By --lif, the cards in the order of their first LIF.
        {{"-p", "disable", "-l", k_lif_b2 + "," + k_lif_a2 + "," + k_lif_a1},
         {1, 0},
         {"02000000", "01000000"},
         {"02000000"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::PrintToString(k.args));
        emu::ctl("log clear");
        std::vector<std::string> words = {"update", "lif", "pcie"};
        words.insert(words.end(), k.args.begin(), k.args.end());
        auto r = tarvok(words);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        std::string lines = "\n";
        for (int card : k.lines) lines += line(card, "Successful");
        EXPECT_EQ(r.out, lines + "\n");
        EXPECT_EQ(ro_updates(0), k.a);
        EXPECT_EQ(ro_updates(1), k.b);
    }
}

TEST_F(LifActionCmd, RelaxedOrderingRefusedByOneCard) {
    emu::ctl(emu::fault(1, k_lif_pcie_ro_update_msg, "status 5"));
    auto r = tarvok({"update", "lif", "pcie", "-r", "enable"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\n" + line(0, "Successful") + line(1, "Unsuccessful") + "\n\n");
    EXPECT_EQ(r.err, prefix(1) + "ERROR - Failed to update lif pcie relaxed, status : 5\n");
    EXPECT_EQ(ro_updates(0), (std::vector<std::string>{"ffff0200"}));
}

TEST_F(LifActionCmd, ClearEveryCard) {
    ASSERT_EQ(busy(0), (std::vector<bool>{true, true, true}));
    auto r = tarvok({"clear", "lif", "statistics"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "\n" + line(0, "Successful") + line(1, "Successful") + "\n");
    EXPECT_EQ(resets(0), (std::vector<std::string>{"ffff"}));
    EXPECT_EQ(resets(1), (std::vector<std::string>{"ffff"}));
    EXPECT_EQ(busy(0), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(busy(1), (std::vector<bool>{false, false, false}));
}

// Each card gets only the LIFs --lif names on it.
TEST_F(LifActionCmd, ClearNamedLifsOnTheirCards) {
    auto r = tarvok({"clear", "lif", "statistics", "-l", k_lif_a2 + "," + k_lif_b2});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + line(0, "Successful") + line(1, "Successful") + "\n");
    EXPECT_EQ(resets(0), (std::vector<std::string>{"0200"}));
    EXPECT_EQ(resets(1), (std::vector<std::string>{"0200"}));
    EXPECT_EQ(busy(0), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(busy(1), (std::vector<bool>{true, false, true}));
}

// A card the selection cannot read is reported, the others are cleared, and
// the command fails.
TEST_F(LifActionCmd, ClearWithACardSelectionCannotRead) {
    emu::ctl(emu::fault(1, k_device_info_get_msg, "errno 5 times=1"));
    auto r = tarvok({"clear", "lif", "statistics"});
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find("ERROR - Failed to get NIC " + cards[1].bdf + " information\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "\n" + line(0, "Successful") + "\n");
    EXPECT_EQ(busy(0), (std::vector<bool>{false, false, false}));
    EXPECT_TRUE(resets(1).empty());
}

TEST_F(LifActionCmd, ClearRefusedByOneCard) {
    emu::ctl(emu::fault(0, k_lif_metrics_reset_msg, "status 5"));
    auto r = tarvok({"clear", "lif", "statistics", "-b", cards[0].bdf + "," + cards[1].bdf});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\n" + line(0, "Unsuccessful") + line(1, "Successful") + "\n\n");
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Failed to clear lif statistics, status : 5\n");
}

}  // namespace
