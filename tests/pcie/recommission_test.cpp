// The whole reset cycle of the profile update, with its fixed delays (the
// rescan comes 75 seconds after the decommission): four cards at once, as the
// reset command runs them, each coming back differently.
#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "api/jvx_status.h"
#include "tests/pcie/pcie_test_util.h"

namespace {

using namespace pcietest;

TEST(Recommission, StagesAndHowTheCardCameBack) {
    // Starts from a fresh emulator; the test relies on exactly four cards to give each a different
    // outcome.
    emu::reset();
    const auto cards = emu::cards();
    ASSERT_EQ(cards.size(), 4u);
    // Writes known values into the AER and DPC registers of each host port before the cycle. They
    // are read back afterwards on cards 0 and 1 to check that the cycle leaves them at these
    // values.
    for (const auto& c : cards) {
        reg_write(c.host, "ECAP_AER+8.l=0");
        reg_write(c.host, "ECAP_DPC+6.w=1");
    }
    // Card 1's rescan is set to nobar and card 2's to none. These lead to the BAR and populate
    // errors expected below, while card 0 keeps the default rescan.
    emu::ctl("set 1 rescan nobar");
    emu::ctl("set 2 rescan none");
    std::vector<std::string> uuid;
    // UUIDs are taken before the cycle. They build the error prefixes and let card 0's UUID be
    // compared after it comes back.
    for (const auto& c : cards) uuid.push_back(probe({"uuid", c.bdf})["uuid"]);

    std::vector<probe_out_s> out(cards.size());
    std::vector<std::thread> workers;
    const auto t0 = std::chrono::steady_clock::now();
    // Each worker writes only its own out[i] and captures i by value, so the four cycles run at
    // once without locking.
    for (size_t i = 0; i < cards.size(); i++) {
        workers.emplace_back([&, i] { out[i] = probe({"recommission", "-b", cards[i].bdf}); });
    }
    // Card 3's host port goes away while the cycle waits for its rescan.
    bool removed = false;
    // Polls card 3's log up to 600 times at 100 ms (about 60 s) for its host-remove line. Only
    // then does it remove the host port through sysfs, so the removal lands while the cycle waits
    // for the rescan.
    for (int tries = 0; tries < 600 && !removed; tries++) {
        for (const auto& line : card_log(3)) removed |= line == "host remove " + cards[3].bdf;
        if (!removed) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(removed);
    std::ofstream(("/sys/bus/pci/devices/" + cards[3].host + "/remove").c_str()) << "1";
    for (auto& w : workers) w.join();
    // All four cycles together still take at least the 75 seconds of fixed delay, so the delays
    // run concurrently, not one after another.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::seconds(75));

    auto prefix = [&](size_t i) { return "NIC " + uuid[i] + " (" + cards[i].bdf + ") : "; };
    EXPECT_EQ(out[0].status(), 0) << out[0].error;
    EXPECT_EQ(out[0]["stage"], "Commission");
    EXPECT_EQ(out[0].error, "");
    EXPECT_EQ(probe({"uuid", cards[0].bdf})["uuid"], uuid[0]);
    EXPECT_EQ(reg_read(cards[0].host, "ECAP_AER+8.l"), "00000000");
    EXPECT_EQ(reg_read(cards[0].host, "ECAP_DPC+6.w"), "0001");
    bool reset_asked = false;
    for (const auto& line : card_log(0)) {
        // Looks in card 0's log for the reset request whose 4-byte payload is 1e000000.
        reset_asked |= line.find(" ep=19 op=0x10008 ") != std::string::npos &&
                       line.find(" len=4 data=1e000000") != std::string::npos;  // 30 seconds
    }
    EXPECT_TRUE(reset_asked);

    EXPECT_EQ(out[1].status(), JVX_STATUS_PCIE_BAR_ERR);
    EXPECT_EQ(out[1]["stage"], "Commission");
    // rfind with position 0 is a prefix match; the BDF that follows "0000:" is not fixed by the
    // test.
    EXPECT_EQ(out[1].error.rfind(prefix(1) + "Failed to assign BAR memory for 0000:", 0), 0u) << out[1].error;
    EXPECT_EQ(reg_read(cards[1].host, "ECAP_AER+8.l"), "00000000");

    EXPECT_EQ(out[2].status(), JVX_STATUS_PCIE_FUNC_ERR);
    EXPECT_EQ(out[2]["stage"], "Commission");
    EXPECT_EQ(out[2].error, prefix(2) + "Failed to populate PCIe devices after reset\n");

    EXPECT_EQ(out[3].status(), JVX_STATUS_PCIE_RESCAN_ERR);
    EXPECT_EQ(out[3]["stage"], "Rescan");
    // Card 3 fails at the Rescan stage, and its error carries no NIC prefix, unlike those of cards
    // 1 and 2.
    EXPECT_EQ(out[3].error, "Failed to perform PCIe rescan");
}

}  // namespace
