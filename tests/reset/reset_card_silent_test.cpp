// reset card with a card that never answers its reset request, on a clock
// ten times as fast (the run's full deadline is waited once here). The run
// gives up on that card at its deadline while the card's worker is still
// taking back what its failed reset changed on the host; the process ends
// then, and nothing it frees on the way out is read by that worker.
#include "tests/reset/reset_test_util.h"

namespace {

using resettest::ResetCard;
using resettest::secs_since;

TEST_F(ResetCard, ACardThatNeverAnswersItsResetFailsAtTheDeadlineAndTheOtherIsReset) {
    emu::ctl({"fault", "add", "0", std::to_string(JVX_EP_DEVICE), std::to_string(CARD_RESET_OPCODE), "noreply"});
    const auto start = std::chrono::steady_clock::now();
    auto r = tarvok({"reset", "card", "--all", "--delay", "1", "--pcie-rescan-delay", "1"});
    const double took = secs_since(start);

    // A sanitizer report fails the run itself (testsupport::run); its exit
    // status would not be the command's.
    EXPECT_EQ(r.status, 255) << r.err;
    // The run's deadline, 2 x (15 per card + 1 + 2 per card + 1) = 72 s
    // after the selection: it ends there (a process that hung on its way out
    // never did), give or take a start-up slowed by a loaded machine.
    EXPECT_GE(took, 72);
    EXPECT_LT(took, 150);
    // Each card waits 1 s + 2 s per card, and 1 s more before its rescan.
    EXPECT_NE(r.out.find(prefix(1) + "Card reset triggered, wait for completion (6 secs)\n"), std::string::npos)
        << r.out;
    const std::string tail = "\n\n" + prefix(0) + "Card reset unsuccessful - " + prefix(0) +
                             "ERROR - Connection timed out\n\n" + prefix(1) + "Card reset successful\n\n";
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
    EXPECT_EQ(reset_requests(0), std::vector<std::string>{"CARD_RESET 05000000"});
    EXPECT_EQ(reset_requests(1), std::vector<std::string>{"CARD_RESET 05000000"});
    EXPECT_EQ(removes_and_rescans(1), (std::vector<std::string>{"remove " + cards[1].bdf, "rescan " + cards[1].host}));
    EXPECT_TRUE(removes_and_rescans(0).empty());
}

}  // namespace
