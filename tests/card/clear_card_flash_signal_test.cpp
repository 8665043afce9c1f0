// clear card flash under a termination signal that comes while the first
// partition is being erased (its answer late): that erase is waited for, the
// next partition is never asked for, and each card's error says what was
// left as it was.
#include <signal.h>

#include "cardmsg/jvx_flash_msg.h"
#include "tests/card/card_test_util.h"

namespace {

using cardtest::CardCmd;

TEST_F(CardCmd, ClearFlashInterruptedBetweenPartitions) {
    const auto& erase = k_fwupdate_flash_erase_msg;
    for (int card : {0, 1}) emu::ctl(emu::fault(card, erase, "delay 2000"));
    const std::vector<std::string> argv = {testsupport::built("tarvok"), "clear", "card", "flash",
                                           "--persistent-logs", "--user-data"};
    auto asked = [&](int card) { return !sent(card, erase.endpoint, erase.opcode).empty(); };
    auto run = testsupport::run_until(argv, [&] { return asked(0) && asked(1); }, std::chrono::seconds(30));
    ASSERT_GT(run.pid, 0);
    ASSERT_EQ(kill(run.pid, SIGTERM), 0);
    auto r = run.done.get();

    EXPECT_EQ(r.status, 255) << r.err;
    EXPECT_EQ(r.out, "\n");
    EXPECT_EQ(r.err, prefix(0) + "Interrupted, coredump left as it was\n\n" + prefix(1) +
                         "Interrupted, coredump left as it was\n\n");
    for (int card : {0, 1}) {
        SCOPED_TRACE(card);
        // runtime-log erased whole, coredump never asked for.
        EXPECT_EQ(emu::ctl("get " + std::to_string(card) + " flash_14").rfind("erased ", 0), 0u);
        EXPECT_EQ(emu::ctl("get " + std::to_string(card) + " flash_15").rfind("blank ", 0), 0u);
        EXPECT_EQ(sent(card, erase.endpoint, erase.opcode).size(), 1u) << emu::ctl("log " + std::to_string(card));
    }
}

}  // namespace
