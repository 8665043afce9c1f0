// reset card's refusals before any card is touched, and its two hidden
// commands, default-config and internal pss, against the emulator.
#include "cardmsg/jvx_card_svc_msg.h"
#include "tests/reset/reset_test_util.h"

namespace {

using pcietest::exists;
using pcietest::file_write;
using resettest::k_conf;
using resettest::ResetCard;

// Only the exact value "1" enables a CPLD reload. Blanks, a suffix, an empty value and other
// numbers are all refused before any request is sent, any host write is made or the lock file is
// created.
TEST_F(ResetCard, CpldReloadSettingOtherThanOneResetsNothing) {
    for (const char* value : {"abc", "2", "0", "", "1x", " 1 "}) {
        SCOPED_TRACE(std::string("VELNOR_CPLD_RELOAD=") + value);
        auto r = tarvok({"reset", "card", "-c", uuid(0), "--delay", "1", "--pcie-rescan-delay", "0"},
                        {std::string("VELNOR_CPLD_RELOAD=") + value});
        EXPECT_EQ(r.status, 255);
        // Two blank lines come before the card's prefixed refusal line.
        EXPECT_EQ(r.out, "\n\n" + prefix(0) + "VELNOR_CPLD_RELOAD should be set to 1 for CPLD reload\n\n");
        EXPECT_TRUE(reset_requests(0).empty());
        EXPECT_TRUE(host_writes(0).empty());
        EXPECT_FALSE(exists(lock_file(cards[0].bdf)));
    }
}

// Each bad selection ends with status 255, nothing on stdout and nothing in the emulator's log
// marked " host ".
TEST_F(ResetCard, SelectionMistakesResetNothing) {
    struct case_s {
        std::vector<std::string> words;
        std::string err;
    };
    // The "--all" conflict message has no line feed, unlike the other two. The exact comparison
    // fixes both forms.
    const case_s cases[] = {
        {{"--all", "-c", uuid(0)}, "ERROR - cannot use \"--all\" with \"--card\" or \"--bdf\""},
        {{"--all", "-b", cards[0].bdf}, "ERROR - cannot use \"--all\" with \"--card\" or \"--bdf\""},
        // Two cards and none named.
        {{}, "ERROR - multiple cards detected, use \"--card\" or \"--bdf\" or \"--all\" option\n"},
        {{"-c", uuid(0), "-b", cards[1].bdf}, "ERROR - Cannot specify both UUID(s) and PCIe BDF(s) as input\n"},
    };
    for (const auto& t : cases) {
        std::vector<std::string> words{"reset", "card"};
        words.insert(words.end(), t.words.begin(), t.words.end());
        auto r = tarvok(words);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, t.err);
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(emu::ctl("log").find(" host "), std::string::npos) << emu::ctl("log");
}

using ResetCardInternalPss = ResetCard;

TEST_F(ResetCardInternalPss, SendsAnEmptyRequestPerCard) {
    auto r = tarvok({"reset", "card", "internal", "pss", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, prefix(0) + "Reset PSS Successful\n");
    // Exactly one request with an empty payload goes to card 0, and card 1 receives none.
    EXPECT_EQ(sent(0, JVX_EP_DEVICE, PSS_RESET_OPCODE), std::vector<std::string>{""});
    EXPECT_TRUE(sent(1, JVX_EP_DEVICE, PSS_RESET_OPCODE).empty());

    // The second card fails: the first card's line, the second's error text.
    emu::ctl("fault add 1 19 0x1000f status 1");
    r = tarvok({"reset", "card", "internal", "pss", "-b", cards[0].bdf + "," + cards[1].bdf});
    EXPECT_EQ(r.status, 255);
    // Only card 0's success line reaches stdout. Card 1's error goes to stderr under its own
    // prefix.
    EXPECT_EQ(r.out, prefix(0) + "Reset PSS Successful\n");
    EXPECT_EQ(r.err.rfind(prefix(1) + "ERROR - ", 0), 0u) << r.err;
}

TEST_F(ResetCardInternalPss, HiddenNodesRunWhenTyped) {
    auto r = tarvok({"reset", "card", "--help"});
    EXPECT_EQ(r.status, 0);
    // Neither hidden node appears in the help of reset card, but the help of internal lists pss.
    EXPECT_EQ(r.out.find("internal"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("default-config"), std::string::npos) << r.out;
    r = tarvok({"reset", "card", "internal", "--help"});
    EXPECT_NE(r.out.find("pss "), std::string::npos) << r.out;
    // The flags of reset card itself do not reach its children.
    r = tarvok({"reset", "card", "internal", "pss", "--delay", "1", "-c", uuid(0)});
    // pss does not accept --delay, so the command fails and no PSS request is sent.
    EXPECT_EQ(r.status, 255);
    EXPECT_TRUE(sent(0, JVX_EP_DEVICE, PSS_RESET_OPCODE).empty());
}

using ResetCardDefaultConfig = ResetCard;

TEST_F(ResetCardDefaultConfig, ReplaysDespiteACurrentGeneration) {
    // The replay's line resets the card's PSS: one request per replay.
    file_write(k_conf + "velnor_default_cfg.txt", "tarvok reset card internal pss\n");
    const std::string gen = emu::ctl({"get", "0", "generation_id"});
    ASSERT_EQ(system(("mkdir -p " + k_conf + cards[0].bdf).c_str()), 0);
    // The card's state file already holds the current generation id, and the replay still runs.
    file_write(k_conf + cards[0].bdf + "/tarvok_card_state.txt", gen);
    // Putting the build directory first in PATH makes the replayed "tarvok" line resolve to the
    // binary under test.
    const std::vector<std::string> env{"PATH=" + testsupport::build_dir() + ":" + getenv("PATH")};

    auto r = tarvok({"reset", "card", "default-config", "-c", uuid(0)}, env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + prefix(0) + "Re-apply reset card default config Successful\n");
    EXPECT_EQ(sent(0, JVX_EP_DEVICE, PSS_RESET_OPCODE).size(), 1u);
    EXPECT_TRUE(sent(1, JVX_EP_DEVICE, PSS_RESET_OPCODE).empty());

    // A failing line: the card's error text, then its result line.
    emu::ctl("fault add 0 19 0x1000f status 1");
    r = tarvok({"reset", "card", "default-config", "-c", uuid(0)}, env);
    EXPECT_EQ(r.status, 255);
    const std::string head = "NIC (" + cards[0].bdf + ") : ";
    EXPECT_EQ(r.out.rfind(head, 0), 0u) << r.out;
    EXPECT_NE(r.out.find("Failed to execute"), std::string::npos) << r.out;
    const std::string tail = "\n\n" + prefix(0) + "Re-apply reset card default config Unsuccessful\n";
    // This guard keeps substr from throwing out_of_range when the output is shorter than the tail.
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
}

TEST_F(ResetCardDefaultConfig, NothingConfiguredIsNothingToFail) {
    // No default-config file is written by this test, and each card still reports success.
    auto r = tarvok({"reset", "card", "default-config", "--all"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + prefix(0) + "Re-apply reset card default config Successful\n" + prefix(1) +
                         "Re-apply reset card default config Successful\n");

    r = tarvok({"reset", "card", "default-config", "--all", "-b", cards[0].bdf});
    EXPECT_EQ(r.status, 255);
    // The same message without a line feed as in SelectionMistakesResetNothing, here under
    // default-config.
    EXPECT_EQ(r.err, "ERROR - cannot use \"--all\" with \"--card\" or \"--bdf\"");
    r = tarvok({"reset", "card", "default-config"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "ERROR - multiple cards detected, use \"--card\" or \"--bdf\" or \"--all\" option\n");
}

}  // namespace
