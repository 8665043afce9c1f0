// debug update card hardware-config --erase under a termination signal that
// comes while the store's first part is being erased (its answer late): that
// part's erase is waited for, no other part is erased, and the card's line
// and text say what is left.
#include <signal.h>

#include <chrono>

#include "cardmsg/pal_boardcfg_msg.h"
#include "tests/card/card_test_util.h"

namespace {

using cardtest::CardCmd;

TEST_F(CardCmd, HardwareConfigEraseInterruptedBetweenParts) {
    emu::ctl(emu::fault(0, k_boardcfg_erase_msg, "delay 2000"));
    const std::vector<std::string> argv = {testsupport::built("tarvok"), "debug", "update", "card",
                                           "hardware-config", "--erase", "-c", uuid(0)};
    auto erases = [] { return sent(0, BOARDCFG_IPC_EP, BOARDCFG_IPC_OP_ERASE); };
    auto run = testsupport::run_until(argv, [&] { return !erases().empty(); }, std::chrono::seconds(30));
    ASSERT_GT(run.pid, 0);
    const auto signalled = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(run.pid, SIGTERM), 0);
    auto r = run.done.get();

    EXPECT_EQ(r.status, 255) << r.err;
    EXPECT_EQ(r.out, "\n" + prefix(0) + "Unsuccessful (interrupted)\n\n\n");
    EXPECT_EQ(r.err, "Board config erase interrupted, part ids 1 to 2 not erased\n");
    // Part 0's answer was waited for; parts 1 and 2 were never asked.
    EXPECT_GT(std::chrono::steady_clock::now() - signalled, std::chrono::milliseconds(1000));
    EXPECT_EQ(erases(), std::vector<std::string>{"00000000"}) << emu::ctl("log 0");
}

}  // namespace
