// Switching an emulated card to another card profile, with packages written
// by mkfwpkg, watched from a display thread as the update command watches it.
// The cases that reach the card's reset cycle wait its fixed delays (slow).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/jvx_profile.h"
#include "tests/api/profile_update_util.h"

namespace {

// Refused before the engine writes anything: neither a flash request nor a
// breakout mode reaches the card.
TEST_F(ProfileUpdate, UnusableProfilesStopBeforeAnythingIsWritten) {
    const std::string with = package({"--profile", k_profiles}, "with.tar");
    const std::string without = package({"--no-profile"}, "without.tar");
    struct {
        std::string image, profile;
        jvx_status_e status;
        std::string error;
    } cases[] = {
        // The card takes a port as one byte: 300 would program port 44.
        {with, "wide", JVX_STATUS_INVALID_INPUT,
         "ERROR - Failed to parse card profiles from card_profile.json in firmware package " + with},
        {without, "perf", JVX_STATUS_NOT_FOUND,
         "ERROR - card_profile.json file not found in firmware package " + without},
        // Without a package the card's stored file counts, and it has none.
        {"", "perf", JVX_STATUS_NOT_FOUND, "ERROR - card_profile.json file not found in firmware package "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image + " " + c.profile);
        emu::ctl("log clear");
        jvx_card_profile_upd_req_s req{{"", bdf}, c.image, c.profile};
        jvx_card_profile_upd_rsp_s rsp;
        EXPECT_EQ(jvx_card_profile_update(&req, &rsp), c.status);
        EXPECT_NE(rsp.error.find(") : " + c.error + "\n"), std::string::npos) << rsp.error;
        EXPECT_EQ(logged(0, " ep=12 "), 0u);
        EXPECT_EQ(logged(0, " op=0x10014 "), 0u);
        EXPECT_EQ(emu::ctl("get 0 breakout_mode"), "0,0,0,0,0,0,0,0\n");
    }

    jvx_card_profile_upd_req_s bad{{"", "0000:08:00-0"}, with, "perf"};
    jvx_card_profile_upd_rsp_s rsp;
    EXPECT_EQ(jvx_card_profile_update(&bad, &rsp), JVX_STATUS_INVALID_INPUT);
    EXPECT_NE(rsp.error.find("ERROR - Invalid card handle\n"), std::string::npos) << rsp.error;
    EXPECT_EQ(rsp.log, "");
}

// A card on its gold firmware without a package only records the profile.
TEST_F(ProfileUpdate, GoldCardOnlyActivates) {
    emu::ctl("set 0 fw_running 3");
    emu::ctl("log clear");
    jvx_card_profile_upd_req_s req{{"", bdf}, "", "default"};
    jvx_card_profile_upd_rsp_s rsp;
    rsp.stage.set("Pre-processing");
    stage_reader reader(rsp);
    const jvx_status_e status = jvx_card_profile_update(&req, &rsp);
    const auto seen = reader.stop();
    ASSERT_EQ(status, JVX_STATUS_OK) << rsp.error << rsp.log;
    // Activation may pass between two looks; nothing else may come.
    auto want = seen;
    want.erase(std::remove(want.begin(), want.end(), "Activation"), want.end());
    EXPECT_EQ(want, (std::vector<std::string>{"Pre-processing", "Done"})) << testing::PrintToString(seen);
    EXPECT_EQ(logged(0, " ep=19 op=0x10008 "), 0u) << "no reset";
    EXPECT_EQ(logged(0, " op=0x10014 "), 0u);
    EXPECT_EQ(logged(0, " ep=12 op=0x10002 "), 0u) << "no erase";
}

// Without a package the card's stored profile file decides the ports, and the
// engine installs the device configuration from what the card keeps; an
// engine failure leaves its last error line and the whole transcript.
TEST_F(ProfileUpdate, WithoutPackageTheEngineFailureIsReported) {
    ASSERT_EQ(system(("mkdir -p '" + card_dir + "'").c_str()), 0);
    std::ofstream(card_dir + "card_profile.json") << k_profiles;
    emu::ctl("log clear");
    jvx_card_profile_upd_req_s req{{"", bdf}, "", "perf"};
    jvx_card_profile_upd_rsp_s rsp;
    EXPECT_EQ(jvx_card_profile_update(&req, &rsp), JVX_STATUS_GENERIC_ERR) << rsp.error << rsp.log;
    EXPECT_NE(rsp.error.find(") : Both the main firmware partitions must run same firmware version for profile "
                             "update"),
              std::string::npos)
        << rsp.error;
    EXPECT_NE(rsp.log, "");
    EXPECT_EQ(logged(0, " op=0x10014 "), 0u);
    EXPECT_EQ(logged(0, " ep=19 op=0x10008 "), 0u) << "no reset";
}

// The command's deadline marks the request; an erase the card keeps busy ends
// at once instead of after its next ten-second poll.
TEST_F(ProfileUpdate, TimeOutMarkEndsAWaitingErase) {
    const std::string pkg = package(full_package_args());
    emu::ctl("set 0 erase_states 3,3,3,3,3,3,3,3,3,3,3,3");
    jvx_card_profile_upd_req_s req{{"", bdf}, pkg, "perf"};
    jvx_card_profile_upd_rsp_s rsp;
    std::atomic<bool> returned{false};
    std::thread deadline([&] {
        while (!returned && rsp.stage.get().rfind("Erase [", 0) != 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        req.timed_out = true;
    });
    const auto start = std::chrono::steady_clock::now();
    const jvx_status_e status = jvx_card_profile_update(&req, &rsp);
    const auto took = std::chrono::steady_clock::now() - start;
    returned = true;
    deadline.join();
    EXPECT_EQ(status, JVX_STATUS_TIMEOUT) << rsp.error << rsp.log;
    EXPECT_LT(took, std::chrono::seconds(60));
    EXPECT_NE(rsp.log.find("Erase operation aborted due to timeout"), std::string::npos) << rsp.log;
    EXPECT_EQ(emu::ctl("get 0 breakout_mode"), "0,0,0,0,0,0,0,0\n");
    EXPECT_EQ(slurp(card_dir + "card.conf"), "");
}

}  // namespace
