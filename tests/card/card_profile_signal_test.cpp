// update card profile under a termination signal while a partition is being
// written: the engine stops after the chunk under way, the card is told to
// abort its update and is not reset, the work files go, and the card's line
// says the command was interrupted.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "app/runtime/card_lock.h"
#include "cardmsg/jvx_card_reset_msg.h"
#include "cardmsg/jvx_flash_msg.h"
#include "tests/card/card_test_util.h"

namespace {

using cardtest::CardCmd;

const std::string k_pkg = "/tmp/card_profile_signal.tar";

TEST_F(CardCmd, ProfileUpdateInterruptedMidPartitionIsAborted) {
    testsupport::fwpkg_make(k_pkg, testsupport::k_fwpkg_whole);
    const auto& write = k_fwupdate_flash_write_msg;
    emu::ctl(emu::fault(0, write, "delay 200"));
    const std::vector<std::string> argv = {testsupport::built("tarvok"), "update", "card", "profile", "-i", k_pkg,
                                           "-p", "default", "-c", uuid(0), "-q"};
    auto run = testsupport::run_until(
        argv, [&] { return sent(0, write.endpoint, write.opcode).size() >= 2; }, std::chrono::seconds(60));
    ASSERT_GT(run.pid, 0);
    ASSERT_EQ(kill(run.pid, SIGTERM), 0);
    auto r = run.done.get();

    EXPECT_EQ(r.status, 255) << r.err;
    EXPECT_EQ(r.out, "\n" + prefix(0) + "Unsuccessful (interrupted)\n\n\n");
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Card profile update interrupted\n");
    const auto& abort = k_fwupdate_abort_operation_msg;
    EXPECT_EQ(sent(0, abort.endpoint, abort.opcode).size(), 1u) << emu::ctl("log 0");
    EXPECT_TRUE(sent(0, JVX_EP_DEVICE, CARD_RESET_OPCODE).empty());
    // Nothing of the package is left in the card's work directory.
    const std::string work = "/tmp/velnor/fwupgrade/" + cards[0].bdf;
    std::error_code ec;
    EXPECT_TRUE(!std::filesystem::exists(work) || std::filesystem::is_empty(work, ec)) << work;
    struct stat st;
    EXPECT_NE(lstat(card_lock_file(cards[0].bdf).c_str(), &st), 0);
}

}  // namespace
