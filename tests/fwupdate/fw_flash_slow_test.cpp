// The card's erase takes its time: the host asks again every 10 s until the
// card is done or the caller's time-out flag is set.
#include <chrono>

#include "tests/fwupdate/fw_card_fixture.h"

namespace {

using FwErase = FwCard;

TEST_F(FwErase, PollsUntilDoneOrTimedOut) {
    emu::ctl("set 0 erase_states 3,3,0");
    emu::ctl("log clear");
    auto start = std::chrono::steady_clock::now();
    auto got = probe({"erase", "soc-zephyr", "4096"});
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(got, (std::vector<std::string>{"status 0", "progress 0"}));
    EXPECT_EQ(logged(0, "0x10002"), 3u);
    EXPECT_GE(took, std::chrono::seconds(20));

    // The flag set after the second answer ends the wait then, with no third
    // request.
    emu::ctl("set 0 erase_states 3,3,0");
    emu::ctl("log clear");
    start = std::chrono::steady_clock::now();
    got = probe({"flag-after", "15", "--", "erase", "soc-zephyr", "4096"});
    took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(got, (std::vector<std::string>{"status 0", "trace 1 Erase operation aborted due to timeout",
                                             "status 39", "progress 0"}));
    EXPECT_EQ(logged(0, "0x10002"), 2u);
    EXPECT_LT(took, std::chrono::seconds(20)) << "the wait ends when the flag is set";

    // Set before the first request: nothing is sent.
    emu::ctl("log clear");
    got = probe({"flag-after", "0", "--", "erase-hash", "soc-zephyr", "4096", "sha512", "-", "1"});
    EXPECT_EQ(got.back(), "progress 0");
    EXPECT_EQ(logged(0, "0x10016"), 0u);
}

}  // namespace
