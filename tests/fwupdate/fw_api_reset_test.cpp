// A firmware update with the reset that follows it: the card's reset cycle
// waits its fixed delays (the rescan comes 75 seconds after the
// decommission), while the caller's display reads the stage.
#include <unistd.h>

#include <algorithm>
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
    if (stages.empty() || stages.back() != rsp.stage.get()) stages.push_back(rsp.stage.get());
    EXPECT_EQ(status, 0u) << rsp.error;
    EXPECT_EQ(rsp.error, "");
    EXPECT_EQ(rsp.progress.load(), 100);
    // The reset cycle's steps in order. Commission is a few register writes
    // and one card read, so a look every 50 ms may miss it on a busy machine
    // (the reset command's own test reads it as the last step reached);
    // Decommission and Rescan wait out their delays and are always seen.
    const std::vector<std::string> order = {"Decommission", "Rescan", "Commission", "Done"};
    const auto first = std::find(stages.begin(), stages.end(), order[0]);
    ASSERT_NE(first, stages.end()) << testing::PrintToString(stages);
    size_t next = 0;
    for (auto it = first; it != stages.end(); ++it) {
        const auto at = std::find(order.begin() + next, order.end(), *it);
        ASSERT_NE(at, order.end()) << *it << " out of order " << testing::PrintToString(stages);
        next = at - order.begin() + 1;
    }
    EXPECT_EQ(stages.back(), "Done");
    EXPECT_NE(std::find(stages.begin(), stages.end(), "Rescan"), stages.end()) << testing::PrintToString(stages);
}

}  // namespace
