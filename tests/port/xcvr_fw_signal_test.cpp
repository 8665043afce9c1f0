// update port transceiver firmware under a termination signal: the module
// has no way to drop half an image, so the image it is taking goes on to its
// end; the card's line says the command was interrupted, and it fails. A
// second signal is the user's insistence: the process ends, once the module
// holds the whole image.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "cardmsg/jvx_flash_msg.h"
#include "tests/port/port_views_util.h"

namespace {

using porttest::PortViews;

const std::string k_image = "/tmp/xcvr_fw_signal.bin";
constexpr size_t k_image_size = 20 * 960 + 300;  // 21 chunks

class XcvrFwSignal : public PortViews {
  protected:
    void SetUp() override {
        PortViews::SetUp();
        std::ofstream(k_image, std::ios::binary) << std::string(k_image_size, '\x5a');
    }
    std::vector<std::string> fw() const {
        return {testsupport::built("tarvok"), "update", "port", "transceiver", "firmware", "-c", uuid(0), "-p", "1",
                "-i", k_image, "-l", "/tmp/xcvr_fw_signal.log"};
    }
    size_t chunks_sent() const { return sent(0, k_fwupdate_xcvr_write_msg.endpoint, k_fwupdate_xcvr_write_msg.opcode).size(); }

    // Starts the update, lets the module take a few of its chunks, then sends
    // the signals, the second once the first has been taken.
    testsupport::run_result signalled(const std::vector<int>& sigs) {
        auto run = testsupport::run_until(fw(), [this] { return chunks_sent() >= 3; }, std::chrono::seconds(30));
        EXPECT_GT(run.pid, 0);
        for (int sig : sigs) {
            if (run.pid > 0) kill(run.pid, sig);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        return run.done.get();
    }
};

TEST_F(XcvrFwSignal, TheImageUnderWayIsFinishedAndTheCardReportedInterrupted) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(sig));
        emu::reset();
        // 100 ms a chunk: the signal comes well before the last.
        emu::ctl(emu::fault(0, k_fwupdate_xcvr_write_msg, "delay 100"));
        auto r = signalled({sig});
        EXPECT_EQ(r.status, 255) << r.err;
        EXPECT_NE(r.out.find("\n\nNIC " + uuid(0) + " (" + cards[0].bdf + "), Port 1 : Successful (interrupted)\n\n"),
                  std::string::npos)
            << r.out;
        // Every chunk went, the last acknowledged: the module holds the whole image.
        EXPECT_EQ(chunks_sent(), 21u);
        EXPECT_EQ(emu::ctl({"get", "0", "xcvr_image_1"}).rfind("written " + std::to_string(k_image_size) + " ", 0), 0u);
        EXPECT_NE(access(("/tmp/velnor/tarvok_xcvr_fw_update_" + uuid(0) + "_port1.lock").c_str(), F_OK), 0);
    }
}

TEST_F(XcvrFwSignal, ASecondSignalEndsTheProcessOnceTheImageIsWhole) {
    emu::ctl(emu::fault(0, k_fwupdate_xcvr_write_msg, "delay 100"));
    auto r = signalled({SIGTERM, SIGHUP});
    // Ended by the second signal, with no report, but only after the last
    // chunk: the module holds the whole image.
    EXPECT_EQ(r.status, 128 + SIGHUP) << r.err;
    EXPECT_EQ(r.out.find("), Port 1 : "), std::string::npos) << r.out;
    EXPECT_EQ(chunks_sent(), 21u);
    EXPECT_EQ(emu::ctl({"get", "0", "xcvr_image_1"}).rfind("written " + std::to_string(k_image_size) + " ", 0), 0u);
}

}  // namespace
