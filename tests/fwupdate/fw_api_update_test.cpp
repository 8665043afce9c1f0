// The devlink update against the emulator's devlink stand-in, and the
// firmware update entry of the API that chooses between it and the engine.
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "api/jvx_fw_update.h"
#include "cardmsg/jvx_flash_msg.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_util.h"
#include "tests/fwupdate/fw_api_fixture.h"

namespace {

using namespace fwapitest;

// --- the devlink update ---

TEST(FwDevlink, ProgressPieces) {
    // Each row: the pieces fed in turn, then progress and stage after the last.
    const struct {
        std::vector<std::string> pieces;
        uint8_t progress;
        std::string stage;
    } cases[] = {
        {{"[fw.cpld] Writing 42%\r"}, 42, "Writing [cpld]"},
        {{"[fw.cpld] Writing 42%\r", "[fw.cpld] Writing done\r"}, 100, "Writing [cpld]"},
        // A line cut after 63 bytes: the percentage in the second piece counts.
        {{"[fw.a35_boot0] Downloading component to device, please wait ..", ". 55%\r"}, 55, " [a35_boot0]"},
        {{"[fw.cpld] Erasing 10%\r", "nothing here"}, 10, "Erasing [cpld]"},
        {{"Writing 42%\r"}, 42, " "},
        {{"[fw.cpld] Writing %\r"}, 0, "Writing [cpld]"},
        {{"[fw.cpld] Writing 300%\r"}, 44, "Writing [cpld]"},
        {{"[fw.cpld] Writing 12345678901234567890%\r"}, 0, "Writing [cpld]"},
        {{"] odd [fw.cpld 5%"}, 5, "odd "},  // "]" before "[": no label
    };
    for (const auto& c : cases) {
        devlink_progress_s p;
        for (const auto& piece : c.pieces) p.piece(piece);
        EXPECT_EQ(p.progress, c.progress) << c.pieces.back();
        EXPECT_EQ(p.stage(), c.stage) << c.pieces.back();
    }
}

TEST_F(FwDevlinkCard, FlashesEachListedComponent) {
    const std::string dev = "pci/" + cards[0].core;
    EXPECT_EQ(update("/tmp/fwapi_dl/cpld.bin", {"fw.cpld"}), 0u) << trace;
    EXPECT_EQ(flashes(), (std::vector<std::string>{"devlink dev flash " + dev + " file cpld.bin component fw.cpld"}));
    EXPECT_EQ(progress.load(), 100);
    EXPECT_EQ(stage.get(), "Done");
    EXPECT_NE(trace.find("] [fw.cpld] Writing 42%\r\r\n"), std::string::npos) << trace;

    // Both, in order.
    unlink(devlink_log.c_str());
    EXPECT_EQ(update("/tmp/x/boot.img", {"fw.a35_boot0", "fw.cpld"}), 0u) << trace;
    EXPECT_EQ(flashes(), (std::vector<std::string>{"devlink dev flash " + dev + " file boot.img component fw.a35_boot0",
                                                   "devlink dev flash " + dev + " file boot.img component fw.cpld"}));

    // No component: the image whole, whatever the card lists.
    unlink(devlink_log.c_str());
    emu::ctl("set 0 devlink_components none");
    EXPECT_EQ(update("image.bin", {}), 0u) << trace;
    EXPECT_EQ(flashes(), (std::vector<std::string>{"devlink dev flash " + dev + " file image.bin"}));
}

TEST_F(FwDevlinkCard, Failures) {
    // A component the card does not list: nothing is flashed.
    emu::ctl("set 0 devlink_components fw.cpld");
    EXPECT_EQ(update("/tmp/boot.img", {"fw.a35_boot0", "fw.cpld"}), 255u);
    EXPECT_NE(trace.find("] Failed to find component: fw.a35_boot0 from devlink-info\n"), std::string::npos);
    EXPECT_TRUE(flashes().empty());

    emu::ctl("set 0 devlink_flash_exit 3");
    EXPECT_EQ(update("/tmp/cpld.bin", {"fw.cpld"}), 255u);
    EXPECT_EQ(flashes().size(), 1u);

    emu::ctl("set 0 devlink_info_exit 1");
    EXPECT_EQ(update("/tmp/cpld.bin", {"fw.cpld"}), 255u);
    EXPECT_NE(trace.find("] Failed to get devlink info\n"), std::string::npos);

    EXPECT_EQ(update("/tmp/cpld.bin", {"fw.cpld"}, false), 6u);
    EXPECT_NE(trace.find("] Failed fwupdate via devlink, kvd_core device does not exist\n"), std::string::npos);
}

TEST_F(FwDevlinkCard, ImageNameStaysAName) {
    ASSERT_EQ(chdir("/tmp/fwapi_dl/work"), 0);
    EXPECT_EQ(update("/tmp/fwapi_dl/$(touch canary)'`touch canary2`", {"fw.cpld"}), 0u) << trace;
    EXPECT_EQ(flashes(), (std::vector<std::string>{"devlink dev flash pci/" + cards[0].core +
                                                   " file $(touch canary)'`touch canary2` component fw.cpld"}));
    EXPECT_NE(access("/tmp/fwapi_dl/work/canary", F_OK), 0);
    EXPECT_NE(access("/tmp/fwapi_dl/work/canary2", F_OK), 0);
    ASSERT_EQ(chdir("/"), 0);
}

// --- the firmware update entry ---

class FwUpdateApi : public FwDevlinkCard {
  protected:
    void SetUp() override {
        FwDevlinkCard::SetUp();
        ASSERT_EQ(system("head -c 4096 /dev/urandom > /tmp/fwapi_dl/cpld.bin && "
                         "cd /tmp/fwapi_dl && tar cf pkg.tar cpld.bin"),
                  0);
        unsetenv("VELNOR_UPDATE_SECURE_FW_SLOT");
    }
    void TearDown() override { unsetenv("VELNOR_UPDATE_SECURE_FW_SLOT"); }
    // Card 0 and the image; the flags are the caller's.
    void request(jvx_card_firmware_upd_req_s* req, const std::string& image) {
        req->handle = handle;
        req->image = image;
    }
    jvx_status_e run(jvx_card_firmware_upd_req_s& req, jvx_card_firmware_upd_rsp_s& rsp) {
        jvx_status_e status = JVX_STATUS_GENERIC_ERR;
        in_worker([&] { status = jvx_card_firmware_update(&req, &rsp); });
        return status;
    }
    // Every request of the flash service on card 0 since the last "log clear".
    size_t flash_service_requests() { return logged(0, "0x10008") + flash_requests().size(); }
};

TEST_F(FwUpdateApi, RefusedBeforeTheCardIsAsked) {
    ASSERT_EQ(mkfifo("/tmp/fwapi_dl/fifo", 0600), 0);
    const struct {
        std::string image;
        uint8_t cpld;
        uint32_t status;
        std::string error;
    } cases[] = {
        {"/tmp/fwapi_dl/missing.bin", 0, 8, "ERROR - Image /tmp/fwapi_dl/missing.bin doesn't exist or not accessible"},
        {"/tmp/fwapi_dl/fifo", 0, 8, "ERROR - Image /tmp/fwapi_dl/fifo doesn't exist or not accessible"},
        {"/tmp/fwapi_dl", 1, 8, "ERROR - Image /tmp/fwapi_dl doesn't exist or not accessible"},
        // A package is never written over the gold CPLD partition.
        {"/tmp/fwapi_dl/pkg.tar", 1, 11, "ERROR - Invalid CPLD image /tmp/fwapi_dl/pkg.tar"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        emu::ctl("log clear");
        jvx_card_firmware_upd_req_s req;
        request(&req, c.image);
        req.cpld = c.cpld;
        jvx_card_firmware_upd_rsp_s rsp;
        EXPECT_EQ(run(req, rsp), c.status);
        EXPECT_EQ(rsp.error, prefix + c.error + "\n");
        EXPECT_EQ(flash_service_requests(), 0u);
    }
}

TEST_F(FwUpdateApi, PlainImageGoesToDevlink) {
    const std::string dev = "pci/" + cards[0].core;
    jvx_card_firmware_upd_req_s req;
    request(&req, "/tmp/fwapi_dl/cpld.bin");
    req.cpld = 1;
    jvx_card_firmware_upd_rsp_s rsp;
    EXPECT_EQ(run(req, rsp), 0u) << rsp.error;
    EXPECT_EQ(flashes(), (std::vector<std::string>{"devlink dev flash " + dev + " file cpld.bin component fw.cpld"}));
    EXPECT_EQ(rsp.progress.load(), 100);
    EXPECT_EQ(rsp.stage.get(), "Done");
    EXPECT_NE(rsp.trace.find("] [fw.cpld] Writing 42%"), std::string::npos) << rsp.trace;

    // boot0 and CPLD while the card lists no boot0 component: nothing flashed.
    unlink(devlink_log.c_str());
    emu::ctl("set 0 devlink_components fw.cpld");
    req.boot0 = 1;
    jvx_card_firmware_upd_rsp_s rsp2;
    EXPECT_EQ(run(req, rsp2), 255u);
    EXPECT_EQ(rsp2.error, prefix + "ERROR - Failed devlink firmware update\n");
    EXPECT_TRUE(flashes().empty());

    // A file name is data for `file`, `tar` and the shell `script` starts.
    unlink(devlink_log.c_str());
    ASSERT_EQ(system("cp /tmp/fwapi_dl/cpld.bin '/tmp/fwapi_dl/$(touch canary)'"), 0);
    ASSERT_EQ(chdir("/tmp/fwapi_dl/work"), 0);
    jvx_card_firmware_upd_req_s req3;
    request(&req3, "/tmp/fwapi_dl/$(touch canary)");
    req3.cpld = 1;
    jvx_card_firmware_upd_rsp_s rsp3;
    EXPECT_EQ(run(req3, rsp3), 0u) << rsp3.error;
    EXPECT_EQ(flashes(), (std::vector<std::string>{"devlink dev flash " + dev + " file $(touch canary) component fw.cpld"}));
    EXPECT_NE(access("/tmp/fwapi_dl/work/canary", F_OK), 0);
    ASSERT_EQ(chdir("/"), 0);
}

TEST_F(FwUpdateApi, SecureSlot) {
    const struct {
        const char* slot;
        uint8_t sarnoc, bootloader1;
    } bad[] = {{"2", 1, 0}, {"-1", 1, 0}, {"x1", 0, 1}, {"99999999999", 1, 0}, {"", 1, 0}};
    for (const auto& c : bad) {
        SCOPED_TRACE(c.slot);
        emu::ctl("log clear");
        setenv("VELNOR_UPDATE_SECURE_FW_SLOT", c.slot, 1);
        jvx_card_firmware_upd_req_s req;
        request(&req, "/tmp/fwapi_dl/pkg.tar");
        req.sarnoc = c.sarnoc;
        req.bootloader1 = c.bootloader1;
        jvx_card_firmware_upd_rsp_s rsp;
        EXPECT_EQ(run(req, rsp), 11u);
        EXPECT_EQ(rsp.error, prefix + "ERROR - Invalid slot number\n");
        // The session's card information, nothing else.
        EXPECT_EQ(logged(0, "0x10008"), 1u);
        EXPECT_TRUE(flash_requests().empty());
    }

    // Without a sarnoc or bootloader-1 image the slot is not read: the
    // package goes to the engine, whose failure (no manifest in this archive)
    // leaves its last error line and its transcript in the card's log.
    setenv("VELNOR_UPDATE_SECURE_FW_SLOT", "2", 1);
    jvx_card_firmware_upd_req_s req;
    request(&req, "/tmp/fwapi_dl/pkg.tar");
    jvx_card_firmware_upd_rsp_s rsp;
    EXPECT_EQ(run(req, rsp), 255u);
    ASSERT_EQ(rsp.error.rfind(prefix, 0), 0u) << rsp.error;
    const std::string line = rsp.error.substr(prefix.size(), rsp.error.size() - prefix.size() - 1);
    EXPECT_NE(line, "ERROR - Invalid slot number");
    EXPECT_NE(slurp(log_path).find("] " + line + "\n"), std::string::npos) << rsp.error;
    EXPECT_EQ(rsp.trace, slurp(log_path));
}

TEST_F(FwUpdateApi, GoldCpldAndTheCallersTimeOut) {
    // The gold CPLD image is written as it is, tar archive or not.
    jvx_card_firmware_upd_req_s req;
    request(&req, "/tmp/fwapi_dl/pkg.tar");
    req.gold_cpld = 1;
    jvx_card_firmware_upd_rsp_s rsp;
    EXPECT_EQ(run(req, rsp), 0u) << rsp.error;
    std::string want;
    ASSERT_TRUE(calculate_sha512_hash("/tmp/fwapi_dl/pkg.tar", want));
    EXPECT_EQ(emu::ctl("get 0 flash_20"), "verified " + std::to_string(10240) + " " + want + "\n");

    // The caller's flag reaches the waiting erase: it ends at once with 9.
    emu::ctl("set 0 erase_states 3");
    jvx_card_firmware_upd_req_s req2;
    request(&req2, "/tmp/fwapi_dl/pkg.tar");
    req2.gold_cpld = 1;
    jvx_card_firmware_upd_rsp_s rsp2;
    jvx_status_e status = JVX_STATUS_OK;
    // The first update's erase is in the log already: this one's is the next.
    const auto erases = logged(0, "0x10016");
    const auto start = std::chrono::steady_clock::now();
    std::thread worker([&] { status = jvx_card_firmware_update(&req2, &rsp2); });
    while (logged(0, "0x10016") == erases && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
        usleep(20000);
    }
    // Timed from the mark alone: the erase's poll would wait ten seconds.
    const auto marked = std::chrono::steady_clock::now();
    req2.timeout = true;
    worker.join();
    EXPECT_EQ(status, 9u);
    EXPECT_LT(std::chrono::steady_clock::now() - marked, std::chrono::seconds(5));
    EXPECT_EQ(rsp2.error, prefix + "Flash update failed for erase fpga-gold-cfg\n");
    EXPECT_NE(rsp2.trace.find("] Erase operation aborted due to timeout\n"), std::string::npos) << rsp2.trace;
}

}  // namespace
