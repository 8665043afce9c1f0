// recover card against the emulator: which cards it takes on (only those
// whose IPC channel does not open), its refusals, a card that does not come
// back, and the closing list. The recovery of a card that comes back waits
// its fixed delays and is in reset_card_slow_test.
#include "tests/reset/reset_test_util.h"
#include "tests/support/lock_holder.h"

namespace {

using pcietest::exists;
using resettest::ResetCmd;

class RecoverCard : public ResetCmd {
  protected:
    void SetUp() override {
        ResetCmd::SetUp();
        ASSERT_EQ(system(("rm -rf " + resettest::k_oper + " && mkdir -p " + resettest::k_oper).c_str()), 0);
    }

    // The closing list of the cards found, in the given order.
    std::string card_list(const std::vector<int>& found) const {
        std::string out = std::string(64, '-') + "\n";
        char head[64];
        snprintf(head, sizeof(head), "%-40s%-15s\n", "Id", "PCIe BDF");
        out += head + std::string(64, '-') + "\n";
        for (int i : found) out += uuid(i) + " : (" + cards[i].bdf + ")\n";
        return out + "\n";
    }
};

TEST_F(RecoverCard, CardsThatAnswerAreLeftAlone) {
    for (const auto& words : std::vector<std::vector<std::string>>{
             {"-b", cards[0].bdf},
             // Blanks around the comma, one card named twice.
             {"-b", cards[0].bdf + " , " + cards[0].bdf},
             {"--all"},
             {"--all", "-b", "not a bdf"},
         }) {
        std::vector<std::string> argv{"recover", "card"};
        argv.insert(argv.end(), words.begin(), words.end());
        auto r = tarvok(argv);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, card_list({0, 1}));
    }
    EXPECT_EQ(emu::ctl("log").find(" host "), std::string::npos) << emu::ctl("log");
}

TEST_F(RecoverCard, Refusals) {
    auto r = tarvok({"recover", "card"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err,
              "ERROR - Incorrect usage, specify \"--bdf\" to recover a specific card or \"--all\" to recover all "
              "cards\n\n");
    EXPECT_EQ(r.out.rfind("Recover the card\n\nUsage:\n", 0), 0u) << r.out;

    r = tarvok({"recover", "card", "-b", cards[0].bdf + ",0000:08:00"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "Error : Invalid BDF 0000:08:00\nERROR - Invalid value 0000:08:00 specified for card BDF\n\n");
    EXPECT_EQ(r.out, "");

    // Seventeen functions that do not answer (none is there) are more than
    // one run recovers.
    std::string many;
    for (int i = 0; i < 17; i++) {
        char b[16];
        snprintf(b, sizeof(b), "0000:%02x:00.0", 0x40 + i);
        many += (many.empty() ? "" : ",") + std::string(b);
    }
    r = tarvok({"recover", "card", "-b", many});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "ERROR - No. of NICs specified/detected 17 exceeded max. supported 16\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(emu::ctl("log").find(" host "), std::string::npos) << emu::ctl("log");
}

TEST_F(RecoverCard, ACardThatDoesNotComeBackFails) {
    set(1, "ipc", "dead");
    set(1, "rescan", "none");
    auto r = tarvok({"recover", "card", "--all"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "NIC (" + cards[1].bdf + ") : Card recovery unsuccessful - Failed to detect card after recovery\n" +
                         card_list({0}));
    EXPECT_EQ(host_writes(1).back(), "rescan " + cards[1].host);
    EXPECT_NE(std::find(host_writes(1).begin(), host_writes(1).end(), "remove " + cards[1].bdf),
              host_writes(1).end());
    EXPECT_TRUE(host_writes(0).empty());
    EXPECT_FALSE(exists(lock_file(cards[1].bdf)));
}

TEST_F(RecoverCard, ACardUnderResetIsNotTouched) {
    set(1, "ipc", "dead");
    testsupport::lock_holder_s holder;
    holder.start(cards[1].bdf, lock_file(cards[1].bdf));
    auto r = tarvok({"recover", "card", "-b", cards[1].bdf});
    holder.release();
    EXPECT_EQ(r.status, 255);
    const std::string bare = "NIC (" + cards[1].bdf + ") : ";
    EXPECT_EQ(r.out.rfind(bare + bare + "ERROR - Failed to acquire lock " + lock_file(cards[1].bdf) +
                              ", another instance might be running for card " + cards[1].bdf + "\n\n",
                          0),
              0u)
        << r.out;
    EXPECT_TRUE(host_writes(1).empty());
}

}  // namespace
