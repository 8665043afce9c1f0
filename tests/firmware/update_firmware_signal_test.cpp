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
#include <future>
#include <thread>

#include "cardmsg/jvx_flash_msg.h"
#include "tests/firmware/fw_cmd_fixture.h"

namespace {

using namespace fwcmdtest;

// The images of a package the emulated cards (board 0x00010005) take whole.
const std::vector<std::string> k_full = {
    "--algo", "sha512", "--profile", R"({"profile": [{"name": "default", "device_config": "default"}]})",
    "fw:soc:kernel_fit,name=ostrel/zephyr_pcie.img", "fw:soc:uboot", "fw:soc:uboot_spl",
    "fw:uboot_tpl:image,version=9.0.0", "list:device_config,name=ostrel/device_config.dtb", "list:fw_cfg",
    "list:bitfiles,board=0x00010005", "fw:suc:kernel_fit", "fw:suc:boot", "list:oprom"};

// Partition and package member of each image the package writes, in the
// order they are written: soc-zephyr first.
const struct {
    const char* partition;
    const char* member;
} k_written[] = {
    {"10", "ostrel/zephyr_pcie.img"},   {"9", "ostrel/soc_uboot.img"},
    {"8", "ostrel/soc_uboot_spl.img"},  {"18", "ostrel/uboot_tpl_image.img"},
    {"11", "ostrel/device_config.dtb"}, {"13", "ostrel/firmware_config_default.bin"},
    {"17", "ostrel/bitfiles_0.bin"},    {"1", "ostrel/suc_kernel_fit.img"},
    {"0", "ostrel/suc_boot.img"},       {"12", "ostrel/oprom_0.bin"},
};

std::string member_sha512(const std::string& pkg, const std::string& member) {
    auto r = testsupport::run({"sh", "-c", "tar -xOf \"$0\" -- \"$1\" | sha512sum", pkg, member});
    return r.out.substr(0, 128);
}

class UpdateFirmwareSignal : public FwCmd {
  protected:
    void SetUp() override {
        FwCmd::SetUp();
        pkg = testsupport::fwpkg_make(k_dir + "/full.tar", k_full);
    }

    // update firmware on card 0, each chunk of a write answered late until
    // the signals have gone: 300 ms apart once the card has taken two
    // chunks of soc-zephyr, three chunks short of its end.
    testsupport::run_result signalled(const std::vector<int>& sigs) {
        emu::ctl(emu::fault(0, k_fwupdate_flash_write_msg, "delay 4000"));
        const std::vector<std::string> argv = {testsupport::built("tarvok"), "update", "firmware", "-i", pkg,
                                               "-c", uuid(0), "-q"};
        auto run = std::async(std::launch::async, [&argv] { return testsupport::run(argv); });
        const auto& write = k_fwupdate_flash_write_msg;
        const auto start = std::chrono::steady_clock::now();
        while (sent(0, write.endpoint, write.opcode).size() < 2 &&
               std::chrono::steady_clock::now() - start < std::chrono::seconds(600)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const int pid = testsupport::running_pid(argv);
        EXPECT_GT(pid, 0);
        for (int sig : sigs) {
            if (pid > 0) kill(pid, sig);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        // The signals came mid-partition; what follows needs no slowing.
        emu::ctl("fault clear");
        return run.get();
    }

    // How many of the package's partitions hold its image whole; every other
    // one must be as the card started, never erased or written in part.
    size_t whole_images() {
        size_t whole = 0;
        for (const auto& w : k_written) {
            const std::string held = emu::ctl("get 0 flash_" + std::string(w.partition));
            if (held.rfind("verified ", 0) == 0) {
                EXPECT_EQ(held.substr(held.size() - 129, 128), member_sha512(pkg, w.member)) << w.partition;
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
    EXPECT_EQ(whole_images(), std::size(k_written));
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
