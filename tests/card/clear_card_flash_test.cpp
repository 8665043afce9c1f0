// clear card flash against the emulator: which partitions, in which order,
// and what a failed erase leaves behind.
#include "cardmsg/jvx_flash_msg.h"
#include "tests/card/card_test_util.h"

namespace {

using cardtest::CardCmd;

class ClearCardFlash : public CardCmd {
  protected:
    // The partitions each erase request named, in order (the first byte of
    // the request is the partition's number).
    std::vector<unsigned> erased(int card) {
        std::vector<unsigned> parts;
        for (const auto& hex : sent(card, k_fwupdate_flash_erase_msg.endpoint, k_fwupdate_flash_erase_msg.opcode)) {
            parts.push_back(std::stoul(hex.substr(0, 2), nullptr, 16));
        }
        return parts;
    }
    bool held_erased(int card, int partition) {
        return emu::ctl("get " + std::to_string(card) + " flash_" + std::to_string(partition)).rfind("erased ", 0) == 0;
    }
};

TEST_F(ClearCardFlash, ErasesTheChosenPartitionsInOrder) {
    struct case_s {
        std::vector<std::string> flags;
        std::vector<unsigned> parts;
    };
    const case_s cases[] = {
        {{"--persistent-logs", "--user-data"}, {14, 15}},
        {{"--user-data"}, {15}},
        {{"--persistent-logs"}, {14}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags[0] + " " + std::to_string(c.flags.size()));
        emu::reset();
        std::vector<std::string> args = {"clear", "card", "flash"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        auto r = tarvok(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, prefix(0) + "Successful\n" + prefix(1) + "Successful\n");
        for (int card : {0, 1}) {
            EXPECT_EQ(erased(card), c.parts);
            for (unsigned p : {14u, 15u}) {
                const bool chosen = std::find(c.parts.begin(), c.parts.end(), p) != c.parts.end();
                EXPECT_EQ(held_erased(card, p), chosen) << card << " " << p;
            }
        }
    }
}

// The first erase of the second card fails: its user data stays, its error
// and a blank line go to stderr, only the first card's line to stdout.
TEST_F(ClearCardFlash, FailedEraseStopsItsCard) {
    emu::ctl(emu::fault(1, k_fwupdate_flash_erase_msg, "status 7 times=1"));
    auto r = tarvok({"clear", "card", "flash", "--persistent-logs", "--user-data"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\n" + prefix(0) + "Successful\n");
    EXPECT_EQ(r.err.rfind(prefix(1), 0), 0u) << r.err;
    EXPECT_EQ(r.err.find(prefix(0)), std::string::npos) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - 2), "\n\n");
    EXPECT_EQ(erased(1), std::vector<unsigned>{14});
    EXPECT_FALSE(held_erased(1, 15));
    EXPECT_TRUE(held_erased(0, 15));
}

TEST_F(ClearCardFlash, FlagsAndSelection) {
    auto r = tarvok({"clear", "card", "flash"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "ERROR - \"--persistent-logs\" or \"--user-data\" flag is mandatory, can give both as well\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(emu::ctl("log"), "");

    // The parent's selection flags.
    r = tarvok({"clear", "card", "flash", "--user-data", "-c", uuid(1)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, prefix(1) + "Successful\n");
    EXPECT_TRUE(erased(0).empty());
}

// An erase the card takes long over (it answers "still erasing" once, and
// the next look comes ten seconds later) outlasts TARVOK_CMD_TIMEOUT, which
// this command does not read.
TEST_F(ClearCardFlash, WaitIsFixed) {
    set(0, "erase_states", "3,0");
    auto r = tarvok({"clear", "card", "flash", "--user-data", "-b", cards[0].bdf}, {"TARVOK_CMD_TIMEOUT=1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, prefix(0) + "Successful\n");
    EXPECT_EQ(erased(0), (std::vector<unsigned>{15, 15}));
}

}  // namespace
