// A firmware update with the reset that follows it: the card's reset cycle
// waits its fixed delays (the rescan comes 75 seconds after the
// decommission), while the caller's display reads the stage.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "api/jvx_fw_update.h"
#include "tests/api/api_test_util.h"
#include "tests/support/emu_ctl.h"

namespace {

TEST(FwUpdateReset, DevlinkUpdateThenRecommission) {
    emu::reset();
    const auto cards = emu::cards();
    ASSERT_FALSE(cards.empty());
    ASSERT_EQ(system("mkdir -p /tmp/fwapi_slow && head -c 1000 /dev/urandom > /tmp/fwapi_slow/boot.img"), 0);
    jvx_card_firmware_upd_req_s req;
    req.handle = {apitest::card_uuid(cards[0].serial), cards[0].bdf};
    req.image = "/tmp/fwapi_slow/boot.img";
    req.boot0 = 1;
    req.reset = 1;
    jvx_card_firmware_upd_rsp_s rsp;
    jvx_status_e status = JVX_STATUS_GENERIC_ERR;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        status = jvx_card_firmware_update(&req, &rsp);
        done = true;
    });
    std::vector<std::string> stages;
    while (!done) {
        const std::string s = rsp.stage.get();
        if (stages.empty() || stages.back() != s) stages.push_back(s);
        usleep(50000);
    }
    worker.join();
    stages.push_back(rsp.stage.get());
    EXPECT_EQ(status, 0u) << rsp.error;
    EXPECT_EQ(rsp.error, "");
    EXPECT_EQ(rsp.progress.load(), 100);
    ASSERT_GE(stages.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(stages.end() - 4, stages.end()),
              (std::vector<std::string>{"Decommission", "Rescan", "Commission", "Done"}))
        << testing::PrintToString(stages);
}

}  // namespace
