// A card switched to another profile end to end: the package installed by the
// firmware engine, the breakout modes programmed, the profile recorded, and
// the card's reset cycle with its fixed delays (hence its own, slow binary).
#include <algorithm>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "api/jvx_profile.h"
#include "api/jvx_state.h"
#include "cardmsg/jvx_port_msg.h"
#include "tests/api/profile_update_util.h"

namespace {

TEST_F(ProfileUpdate, PackageProfileProgrammedRecordedAndCardReset) {
    const std::string pkg = package(full_package_args());
    // Each port takes a while, so the display sees the port step.
    emu::ctl(emu::fault(0, k_port_breakout_mode_update_msg, "delay 100"));
    emu::ctl("log clear");
    jvx_card_profile_upd_req_s req{{"", bdf}, pkg, "perf"};
    jvx_card_profile_upd_rsp_s rsp;
    rsp.stage.set("Pre-processing");
    stage_reader reader(rsp);
    const jvx_status_e status = jvx_card_profile_update(&req, &rsp);
    const auto seen = reader.stop();
    ASSERT_EQ(status, JVX_STATUS_OK) << rsp.error << rsp.log;
    EXPECT_EQ(rsp.error, "");
    EXPECT_NE(rsp.log, "");

    // In this order, the engine's own stages between the caller's and the port
    // step. A stage that lasts no longer than a look or two (Activation, Done)
    // may pass unseen; those that wait on the card or the host may not.
    const std::vector<std::string> order = {"Port Profile", "Activation", "Done", "Decommission", "Rescan",
                                            "Commission"};
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), "Pre-processing");
    size_t next = 0;  // in order
    bool engine = false;
    for (size_t i = 1; i < seen.size(); i++) {
        auto it = std::find(order.begin() + next, order.end(), seen[i]);
        if (it != order.end()) {
            next = it - order.begin() + 1;
        } else {
            EXPECT_EQ(next, 0u) << seen[i] << " after the engine " << testing::PrintToString(seen);
            engine |= seen[i].rfind("Install [", 0) == 0;
        }
    }
    EXPECT_EQ(next, order.size()) << testing::PrintToString(seen);
    EXPECT_TRUE(engine) << testing::PrintToString(seen);
    for (const char* waited : {"Port Profile", "Decommission", "Rescan", "Commission"}) {
        EXPECT_NE(std::find(seen.begin(), seen.end(), waited), seen.end()) << waited;
    }

    EXPECT_EQ(emu::ctl("get 0 breakout_mode"), "3,2,0,0,0,0,0,0\n");
    EXPECT_NE(slurp(card_dir + "card.conf").find("\"perf\""), std::string::npos);
    EXPECT_EQ(logged(0, " ep=19 op=0x10008 "), 1u) << "one reset";
}

// The port step stops at the first port the card refuses; the ports before it
// keep their new mode, and the profile is neither recorded nor the card reset.
TEST_F(ProfileUpdate, RefusedPortEndsTheUpdate) {
    const std::string pkg = package(full_package_args());
    emu::ctl("log clear");
    // The card has no front-panel port 9.
    jvx_card_profile_upd_req_s req{{"", bdf}, pkg, "odd"};
    jvx_card_profile_upd_rsp_s rsp;
    EXPECT_EQ(jvx_card_profile_update(&req, &rsp), JVX_STATUS_INVALID_INPUT) << rsp.log;
    EXPECT_NE(rsp.error.find(") : ERROR - Failed to update port breakout-mode, status : Invalid input\n"),
              std::string::npos)
        << rsp.error;
    EXPECT_EQ(rsp.stage.get(), "Port Profile");
    EXPECT_EQ(emu::ctl("get 0 breakout_mode"), "1,0,0,0,0,0,0,0\n");
    EXPECT_EQ(logged(0, " op=0x10014 "), 2u);
    EXPECT_EQ(logged(0, " ep=19 op=0x10008 "), 0u) << "no reset";
    EXPECT_EQ(slurp(card_dir + "card.conf"), "");
}

}  // namespace
