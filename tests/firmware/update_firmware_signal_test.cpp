// update firmware under termination signals that come while a partition is
// being written (each chunk of the write slowed down): every partition then
// holds the whole new image or what it held before, never part of one.
// SIGTERM and SIGHUP let the partition under way finish and no other begin;
// the card is told to abort its update, keeps booting what it booted, and
// its line says it was interrupted. SIGINT is ignored while the card is
// flashed. A second signal ends the process, once the partition under way is
// whole.
#include <signal.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "cardmsg/jvx_flash_msg.h"
#include "tests/firmware/fw_cmd_fixture.h"

namespace {

using namespace fwcmdtest;

class UpdateFirmwareSignal : public FwCmd {
  protected:
    void SetUp() override {
        FwCmd::SetUp();
        pkg = testsupport::fwpkg_make(k_dir + "/full.tar", testsupport::k_fwpkg_whole);
    }

    // update firmware on card 0, each chunk of a write answered late until
    // the signals have gone: 300 ms apart once the card has taken two
    // chunks of soc-zephyr, three chunks short of its end.
    testsupport::run_result signalled(const std::vector<int>& sigs) {
        emu::ctl(emu::fault(0, k_fwupdate_flash_write_msg, "delay 4000"));
        const std::vector<std::string> argv = {testsupport::built("tarvok"), "update", "firmware", "-i", pkg,
                                               "-c", uuid(0), "-q"};
        const auto& write = k_fwupdate_flash_write_msg;
        auto run = testsupport::run_until(
            argv, [&] { return sent(0, write.endpoint, write.opcode).size() >= 2; }, std::chrono::seconds(600));
        EXPECT_GT(run.pid, 0);
        for (int sig : sigs) {
            if (run.pid > 0) kill(run.pid, sig);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        // The signals came mid-partition; what follows needs no slowing.
        emu::ctl("fault clear");
        return run.done.get();
    }

    // How many of the package's partitions hold its image whole; every other
    // one must be as the card started, never erased or written in part.
    size_t whole_images() {
        size_t whole = 0;
        for (const auto& w : testsupport::k_fwpkg_whole_images) {
            const std::string held = emu::ctl("get 0 flash_" + std::string(w.partition));
            if (held.rfind("verified ", 0) == 0) {
                EXPECT_EQ(held.substr(held.size() - 129, 128), testsupport::fwpkg_member_sha512(pkg, w.member)) << w.partition;
                whole++;
            } else {
                EXPECT_EQ(held.rfind("blank 0 ", 0), 0u) << w.partition << ": " << held;
            }
        }
        return whole;
    }

    size_t sent_of(const card_msg_s& msg) { return sent(0, msg.endpoint, msg.opcode).size(); }

    std::string pkg;
};

TEST_F(UpdateFirmwareSignal, TheImageUnderWayIsFinishedAndNoOtherBegins) {
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        emu::reset();
        auto r = signalled({sig});
        EXPECT_EQ(r.status, 255) << r.err;
        EXPECT_EQ(r.out, "\n" + prefix(0) + "Unsuccessful (interrupted)\n\n\n");
        EXPECT_EQ(r.err, prefix(0) + "ERROR - Firmware update interrupted\n");
        // soc-zephyr whole, nothing else touched.
        EXPECT_EQ(whole_images(), 1u);
        EXPECT_EQ(sent_of(k_fwupdate_flash_erase_hash_msg), 1u);
        EXPECT_EQ(sent_of(k_fwupdate_abort_operation_msg), 1u) << emu::ctl("log 0");
        // The card boots what it booted.
        EXPECT_EQ(sent_of(k_fwupdate_boot_ops_set_msg), 0u);
    }
}

TEST_F(UpdateFirmwareSignal, SigintIsIgnoredWhileTheCardIsFlashed) {
    auto r = signalled({SIGINT});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + prefix(0) + "Successful\n\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(whole_images(), std::size(testsupport::k_fwpkg_whole_images));
    EXPECT_EQ(sent_of(k_fwupdate_abort_operation_msg), 0u);
    EXPECT_EQ(sent_of(k_fwupdate_boot_ops_set_msg), 1u);
}

TEST_F(UpdateFirmwareSignal, ASecondSignalEndsTheProcessOnceThePartitionIsWhole) {
    auto r = signalled({SIGTERM, SIGHUP});
    EXPECT_EQ(r.status, 128 + SIGHUP) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(whole_images(), 1u);
    EXPECT_EQ(sent_of(k_fwupdate_flash_erase_hash_msg), 1u);
}

}  // namespace
