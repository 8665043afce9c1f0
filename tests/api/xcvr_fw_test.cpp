// The transceiver firmware update through the firmware engine, watched from a
// display thread as the port command watches it.
#include <atomic>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "api/jvx_port.h"
#include "cardmsg/jvx_flash_msg.h"
#include "sdk/include/sdk/sha512.h"
#include "tests/support/emu_ctl.h"

namespace {

// Image path written by SetUp and read by every update that names it; the missing-image case below
// uses a different path on purpose.
const std::string k_image = "/tmp/xcvr_fw_test.bin";

class XcvrFw : public testing::Test {
  protected:
    void SetUp() override {
        emu::reset();
        cards = emu::cards();
        ASSERT_FALSE(cards.empty());
        // Card 0 gets four ports, so physical port 3, which the updates use, is a port the card
        // has.
        emu::ctl("set 0 port_count 4");
        std::string data(2000, '\0');
        // Each byte is the low 8 bits of i*7+3; for example, byte 40 is 283 & 0xff = 27.
        for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<char>(i * 7 + 3);
        // The temporary ofstream is destroyed at the end of this statement, so the file is flushed
        // and closed before any update reads it.
        std::ofstream(k_image, std::ios::binary) << data;
        sdk::sha512_s h;
        h.update(reinterpret_cast<const uint8_t*>(data.data()), data.size());
        digest = h.hex();
        // Cleared after setup so that a later "log 0" holds only the requests the test itself
        // causes.
        emu::ctl("log clear");
    }

    std::vector<emu::card_info> cards;
    std::string digest;
};

TEST_F(XcvrFw, ProgressReachesTheDisplayAndTheImageTheModule) {
    // Each chunk takes a while, so the display sees every step.
    emu::ctl(emu::fault(0, k_fwupdate_xcvr_write_msg, "delay 150"));
    jvx_port_xcvr_fw_upd_req_s req{{"", cards[0].bdf}, k_image, 3, nullptr};
    jvx_port_xcvr_fw_upd_rsp_s rsp;
    std::set<std::pair<std::string, int>> seen;
    std::atomic<bool> stop{false};
    // Polls every 2 ms. done is read with acquire before stage and progress, so the sample taken
    // in the round that sees done is the final one, and the loop then exits.
    std::thread display([&] {
        while (!stop) {
            const int done = rsp.done.load(std::memory_order_acquire);
            // The set keeps each distinct stage and percent pair once, however many polls see it.
            seen.insert({rsp.stage.get(), rsp.progress.load()});
            if (done) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const jvx_status_e status = jvx_port_xcvr_fw_update(&req, &rsp);
    stop = true;
    display.join();
    ASSERT_EQ(status, JVX_STATUS_OK) << rsp.error;
    EXPECT_EQ(rsp.error, "");
    EXPECT_EQ(rsp.done.load(), 1);
    EXPECT_EQ(rsp.progress.load(), 100);
    EXPECT_EQ(rsp.stage.get(), "Done");
    for (int pct : {0, 48, 96}) {
        EXPECT_TRUE(seen.count({"Install [xcvr-eeprom]", pct})) << pct << " " << testing::PrintToString(seen);
    }
    // The emulator reports what reached port 3's image: its byte count and the SHA-512 digest that
    // SetUp computed over the same bytes.
    EXPECT_EQ(emu::ctl("get 0 xcvr_image_3"), "written 2000 " + digest + "\n");
}

TEST_F(XcvrFw, RefusalsAndEngineFailures) {
    // The wire has one byte for the port: 257 would reach port 1.
    jvx_port_xcvr_fw_upd_req_s req{{"", cards[0].bdf}, k_image, 257, nullptr};
    jvx_port_xcvr_fw_upd_rsp_s rsp;
    // Refused before any message goes out, so card 0's log stays empty and done is never set.
    EXPECT_EQ(jvx_port_xcvr_fw_update(&req, &rsp), JVX_STATUS_INVALID_INPUT);
    EXPECT_NE(rsp.error.find("ERROR - Invalid physical port 257 specified\n"), std::string::npos) << rsp.error;
    EXPECT_EQ(rsp.done.load(), 0);
    EXPECT_EQ(emu::ctl("log 0"), "");

    struct {
        const char* setting;
        std::string image;
        jvx_status_e status;
        std::string error;
        bool transcript;
    } cases[] = {
        {"xcvr_states 3", k_image, JVX_STATUS_GENERIC_ERR, "XCVR firmware update failed for port 3, err 255", true},
        // An image that is not there fails before the engine says a word.
        {"xcvr_states 0", "/tmp/xcvr_fw_none.bin", JVX_STATUS_GENERIC_ERR, "ERROR - Generic error", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        emu::ctl(std::string("set 0 ") + c.setting);
        FILE* log = tmpfile();
        jvx_port_xcvr_fw_upd_req_s r{{"", cards[0].bdf}, c.image, 3, log};
        jvx_port_xcvr_fw_upd_rsp_s out;
        EXPECT_EQ(jvx_port_xcvr_fw_update(&r, &out), c.status);
        // Unlike the refusal above, these failures happen inside the update, which still sets done
        // and the stage "Failed".
        EXPECT_EQ(out.done.load(), 1);
        EXPECT_EQ(out.stage.get(), "Failed");
        EXPECT_NE(out.error.find(") : " + c.error + "\n"), std::string::npos) << out.error;
        // The caller's stream got the transcript too.
        EXPECT_EQ(ftell(log) > 0, c.transcript);
        fclose(log);
    }

    // This BDF is refused as a card handle, before done is set.
    jvx_port_xcvr_fw_upd_req_s bad{{"", "0000:08:00-0"}, k_image, 3, nullptr};
    rsp.error.clear();
    EXPECT_NE(jvx_port_xcvr_fw_update(&bad, &rsp), JVX_STATUS_OK);
    EXPECT_NE(rsp.error.find("ERROR - Invalid card handle\n"), std::string::npos) << rsp.error;
    EXPECT_EQ(rsp.done.load(), 0);

    // The progress callback refuses a null context with -1.
    EXPECT_EQ(jvx_xcvr_fw_progress_cb(nullptr, "x", 5), -1);
}

}  // namespace
