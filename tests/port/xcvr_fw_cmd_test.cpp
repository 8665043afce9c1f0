// update port transceiver firmware against the emulator: the live progress
// table, the per-module lock across processes, and the log file.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "cardmsg/jvx_flash_msg.h"
#include "tests/port/port_views_util.h"

namespace {

using porttest::PortViews;

const std::string k_image = "/tmp/xcvr_fw_cmd.bin";
const char k_up[] = "\x1b[1A";

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

class XcvrFwCmd : public PortViews {
  protected:
    void SetUp() override {
        PortViews::SetUp();
        std::string data(2000, '\0');
        for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<char>(i * 13 + 1);
        std::ofstream(k_image, std::ios::binary) << data;
    }
    std::vector<std::string> fw(const std::vector<std::string>& more) {
        std::vector<std::string> a = {"update", "port", "transceiver", "firmware", "-c", uuid(0)};
        a.insert(a.end(), more.begin(), more.end());
        return a;
    }
    std::string result(const char* what) {
        return "\n\nNIC " + uuid(0) + " (" + cards[0].bdf + "), Port 1 : " + what + "\n\n";
    }
    std::string lock_file() const { return "/tmp/velnor/tarvok_xcvr_fw_update_" + uuid(0) + "_port1.lock"; }
    static std::string head() {
        return porttest::dashes(94) + porttest::cfmt("%-40s%-36s%-18s\n", "Card Id", "Stage", "Progress") +
               porttest::dashes(94);
    }
};

TEST_F(XcvrFwCmd, ProgressTableUntilDone) {
    // Each chunk the module takes costs 100 ms: the table redraws meanwhile.
    emu::ctl(emu::fault(0, k_fwupdate_xcvr_write_msg, "delay 100"));
    auto r = tarvok(fw({"-p", "1", "-i", k_image, "-l", "/tmp/xcvr_fw_cmd.log"}));
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.out.rfind(head(), 0), 0u) << r.out;
    // At least ten frames: after the first, each moves up over the card's row.
    const size_t frames = count_of(r.out, "\r");
    EXPECT_GE(frames, 10u);
    EXPECT_EQ(count_of(r.out, k_up), frames - 1);
    const size_t last = r.out.rfind('\r');
    const std::string tail = r.out.substr(last + 1);
    EXPECT_TRUE(cardtest::like(tail, porttest::cfmt("%-40s%-36s", uuid(0).c_str(), "Done") + "100% [00:##.###]  " +
                                         result("Successful")))
        << tail;
    // While it ran, a row showed the install stage with a spinner.
    EXPECT_NE(r.out.find("Install [xcvr-eeprom]"), std::string::npos);
    EXPECT_TRUE(r.out.find("% /") != std::string::npos || r.out.find("% -") != std::string::npos) << r.out;
    EXPECT_EQ(emu::ctl({"get", "0", "xcvr_image_1"}).rfind("written 2000 ", 0), 0u);
    // The engine's trace went to the log file; the module's lock is gone.
    std::ifstream log("/tmp/xcvr_fw_cmd.log");
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("xcvr"), std::string::npos) << text;
    EXPECT_NE(access(lock_file().c_str(), F_OK), 0);
}

TEST_F(XcvrFwCmd, SecondUpdateOfTheSameModuleIsRefused) {
    // Long enough a chunk that the second starts while the first still holds the
    // module, however slowly a loaded machine starts a process.
    emu::ctl(emu::fault(0, k_fwupdate_xcvr_write_msg, "delay 4000"));
    testsupport::run_result first;
    std::thread t([&] { first = tarvok(fw({"-p", "1", "-i", k_image})); });
    // The second starts once the first holds the module.
    // (a loaded machine may take many seconds to start the first)
    for (int i = 0; i < 3000 && access(lock_file().c_str(), F_OK) != 0; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(access(lock_file().c_str(), F_OK), 0) << "the first update never took the module";
    auto r = tarvok(fw({"-p", "1", "-i", k_image}));
    t.join();
    EXPECT_EQ(r.status, 255);
    const std::string tail = r.out.substr(r.out.rfind('\r') + 1);
    EXPECT_EQ(tail, porttest::cfmt("%-40s%-36s%-18s", uuid(0).c_str(), "Starting", "0% []") + result("Unsuccessful") +
                        "\n");
    EXPECT_NE(r.err.find("ERROR - Failed to acquire lock " + lock_file() + ", another instance might be running"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.out.find(result("Successful")), std::string::npos);
}

TEST_F(XcvrFwCmd, RefusedBeforeAnyTransfer) {
    // A log file that is a link is not opened: its target stays as it was.
    ASSERT_EQ(system("echo keep > /tmp/xcvr_fw_target && ln -sf /tmp/xcvr_fw_target /tmp/xcvr_fw_link.log"), 0);
    auto r = tarvok(fw({"-p", "1", "-i", k_image, "-l", "/tmp/xcvr_fw_link.log"}));
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "ERROR - Failed to open log file /tmp/xcvr_fw_link.log, doesn't exist or not accessible\n");
    std::ifstream target("/tmp/xcvr_fw_target");
    std::string kept;
    std::getline(target, kept);
    EXPECT_EQ(kept, "keep");

    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {fw({"-p", "1"}), "ERROR - \"--image\" flag is required\n"},
        {fw({"-p", "1", "-i", "/tmp/no_such_image.bin"}),
         "ERROR - Image /tmp/no_such_image.bin does not exist or not accessible\n"},
        {fw({"-p", "3", "-i", k_image}), "ERROR - Invalid value specified for \"physical-port\", max allowed is 2\n"},
        {fw({"-i", k_image}), "ERROR - \"--physical-port\" is mandatory flag\n"},
    };
    for (const auto& [args, err] : cases) {
        r = tarvok(args);
        EXPECT_EQ(r.status, 255) << err;
        EXPECT_EQ(r.err, err);
    }
    EXPECT_TRUE(emu::ctl(std::string("log 0")).find(" ep=12 ") == std::string::npos);

    // The module refusing a chunk ends the card "Failed" with the engine's text.
    emu::ctl(emu::fault(0, k_fwupdate_xcvr_write_msg, "errno 5"));
    r = tarvok(fw({"-p", "1", "-i", k_image}));
    EXPECT_EQ(r.status, 255);
    const std::string tail = r.out.substr(r.out.rfind('\r') + 1);
    EXPECT_TRUE(cardtest::like(tail, porttest::cfmt("%-40s%-36s", uuid(0).c_str(), "Failed") + "0% [00:##.###]    " +
                                         result("Unsuccessful") + "\n"))
        << tail;
    EXPECT_EQ(r.err.rfind(prefix(0), 0), 0u) << r.err;
}

}  // namespace
