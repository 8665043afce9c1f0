// The fixed waits of reset card and recover card, with three emulated cards:
// a barrier wait that runs out while a card is still in its cycle, cards
// found again late (or with another serial number never), and the recovery
// of a card whose IPC died.
#include <future>

#include "cardmsg/jvx_card_reset_msg.h"
#include "cardmsg/jvx_device_msg.h"
#include "tests/reset/reset_test_util.h"

namespace {

using pcietest::exists;
using pcietest::reg_read;
using pcietest::reg_write;
using resettest::ResetCmd;
using resettest::secs_since;

class ResetSlow : public ResetCmd {
  protected:
    ResetSlow() { card_count = 3; }
};

TEST_F(ResetSlow, ABarrierWaitThatRunsOutLeavesTheCountAtZero) {
    // Each card waits 1 s + 2 s per card = 7 s, then the host rescans. The
    // third card answers its first look after the reset 25 s late, so it is
    // still in its cycle when the second card's wait (15 s for the one card
    // pending) runs out. The count is cleared then; the third card's leaving
    // must keep it at 0, not wrap it, and no worker waits past the run.
    const auto start = std::chrono::steady_clock::now();
    auto run = std::async(std::launch::async, [&] {
        return tarvok({"reset", "card", "--all", "--delay", "1", "--pcie-rescan-delay", "0"});
    });
    while (sent(2, JVX_EP_DEVICE, CARD_RESET_OPCODE).empty() && secs_since(start) < 20) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(sent(2, JVX_EP_DEVICE, CARD_RESET_OPCODE).empty());
    emu::ctl({"fault", "add", "2", std::to_string(JVX_EP_DEVICE), std::to_string(DEVICE_INFO_GET_OPCODE), "delay",
              "25000", "times=1"});
    auto r = run.get();
    const double took = secs_since(start);

    EXPECT_EQ(r.status, 0) << r.err;
    for (int i = 0; i < 3; i++) {
        EXPECT_NE(r.out.find(prefix(i) + "Card reset triggered, wait for completion (7 secs)\n"), std::string::npos)
            << r.out;
    }
    const std::string tail = "\n\n" + prefix(0) + "Card reset successful\n" + prefix(1) + "Card reset successful\n" +
                             prefix(2) + "Card reset successful\n\n";
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
    // 7 s to the rescan and 25 s to the third card's answer; a wrapped count
    // would have held the third card until the run's deadline (104 s).
    EXPECT_GE(took, 30);
    EXPECT_LT(took, 70);
    for (const auto& c : cards) EXPECT_FALSE(exists(lock_file(c.bdf)));
}

TEST_F(ResetSlow, CardsNotFoundRightAfterTheResetAreLookedForOnceMore) {
    // The first card comes back 5 s after the rescan that missed it; the
    // second comes back as another card (another serial number, so another
    // UUID). Both are missing right after their rescan; one wait of 30 s
    // per missing card later, only the first is found.
    set(0, "rescan", "late");
    set(0, "rescan_late_s", "5");
    set(1, "rescan_serial", "KVX2445000NEW1");
    const auto start = std::chrono::steady_clock::now();
    auto r = tarvok({"reset", "card", "-c", uuid(0) + "," + uuid(1), "--delay", "1", "--pcie-rescan-delay", "0"});
    EXPECT_GE(secs_since(start), 60);
    EXPECT_EQ(r.status, 254) << r.err;
    const std::string tail = "\n\n" + prefix(0) + "Card reset successful\n" + prefix(1) +
                             "Card reset unsuccessful - Failed to detect card after reset\n\n";
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
    EXPECT_NE(r.err.find("ERROR - Failed to find NIC associated with " + uuid(1) + "\n"), std::string::npos) << r.err;
    EXPECT_NE(emu::ctl(std::vector<std::string>{"log", "0"}).find("host hotplug " + cards[0].host), std::string::npos);
}

TEST_F(ResetSlow, RecoverBringsBackACardWhoseIpcDied) {
    const emu::card_info& c = cards[1];
    reg_write(c.host, "ECAP_AER+8.l=0");
    reg_write(c.host, "ECAP_DPC+6.w=1");
    set(1, "ipc", "dead");
    const auto start = std::chrono::steady_clock::now();
    auto r = tarvok({"recover", "card", "-b", c.bdf});
    EXPECT_EQ(r.status, 0) << r.err;
    // The reset waits 17 s (15 s and 2 s for the one card), the rescan 35 s more.
    EXPECT_GE(secs_since(start), 52);
    std::string list = std::string(64, '-') + "\n";
    char head[64];
    snprintf(head, sizeof(head), "%-40s%-15s\n", "Id", "PCIe BDF");
    list += head + std::string(64, '-') + "\n";
    for (int i = 0; i < 3; i++) list += uuid(i) + " : (" + cards[i].bdf + ")\n";
    EXPECT_EQ(r.out, list + "\n");

    EXPECT_EQ(sent(1, JVX_EP_DEVICE, CARD_RESET_OPCODE), std::vector<std::string>{"11000000"});
    std::vector<std::string> cycle;
    for (const auto& w : host_writes(1)) {
        if (w == "remove " + c.bdf || w == "rescan " + c.host) cycle.push_back(w);
    }
    // Removed and found at once, then reset and found again.
    EXPECT_EQ(cycle, (std::vector<std::string>{"remove " + c.bdf, "rescan " + c.host, "remove " + c.bdf,
                                               "rescan " + c.host}));
    EXPECT_EQ(reg_read(c.host, "ECAP_AER+8.l"), "00000000");
    EXPECT_EQ(reg_read(c.host, "ECAP_DPC+6.w"), "0001");
    EXPECT_EQ(emu::ctl({"get", "1", "ipc"}), "ok\n");
    EXPECT_FALSE(exists(lock_file(c.bdf)));
}

}  // namespace
