// reset card against the emulator: the reset cycle as the card and the host
// see it, the second cycle, the lock, and the failures of a cycle.
#include "tests/reset/reset_test_util.h"
#include "tests/support/lock_holder.h"

namespace {

using pcietest::exists;
using pcietest::file_write;
using pcietest::reg_read;
using pcietest::reg_write;
using resettest::k_bin;
using resettest::ResetCard;

TEST_F(ResetCard, OneCardGoesThroughOneResetCycle) {
    const emu::card_info& c = cards[0];
    reg_write(c.host, "ECAP_AER+8.l=0");
    reg_write(c.host, "ECAP_DPC+6.w=1");
    auto r = tarvok({"reset", "card", "-c", uuid(0), "--delay", "1", "--pcie-rescan-delay", "0"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, cycle_out(0, "3", "Card reset successful"));
    EXPECT_EQ(r.err, "");
    // The card waits its delay (1 s, 2 s for the one card) before it resets.
    EXPECT_EQ(reset_requests(0), std::vector<std::string>{"CARD_RESET 03000000"});
    EXPECT_EQ(removes_and_rescans(0), (std::vector<std::string>{"remove " + c.bdf, "rescan " + c.host}));
    // The host port reports errors again as it did before.
    EXPECT_EQ(reg_read(c.host, "ECAP_AER+8.l"), "00000000");
    EXPECT_EQ(reg_read(c.host, "ECAP_DPC+6.w"), "0001");
    EXPECT_FALSE(exists(lock_file(c.bdf)));
    EXPECT_TRUE(host_writes(1).empty());
    EXPECT_TRUE(reset_requests(1).empty());
}

TEST_F(ResetCard, ASecondCycleIsAnnouncedWithTheFirst) {
    struct case_s {
        const char* name;
        std::vector<std::string> setup;  // cardemu ctl lines
        std::vector<std::string> env;
        std::vector<std::string> requests;
    };
    const case_s cases[] = {
        {"the card asks for it", {"set 0 card_reset_word 1"}, {}, {"CARD_RESET 03000000", "CARD_RESET 03000000"}},
        // The CPLD reload comes first; the second cycle is a plain reset.
        {"CPLD reload", {}, {"VELNOR_CPLD_RELOAD=1"}, {"CPLD_RELOAD 03000000", "CARD_RESET 03000000"}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        emu::reset();
        for (const auto& line : t.setup) emu::ctl(line);
        auto r = tarvok({"reset", "card", "-c", uuid(0), "--delay", "1", "--pcie-rescan-delay", "0"}, t.env);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, cycle_out(0, "6", "Card reset successful"));
        EXPECT_EQ(reset_requests(0), t.requests);
        const std::string rm = "remove " + cards[0].bdf, rescan = "rescan " + cards[0].host;
        EXPECT_EQ(removes_and_rescans(0), (std::vector<std::string>{rm, rescan, rm, rescan}));
        EXPECT_FALSE(exists(lock_file(cards[0].bdf)));
    }
}

TEST_F(ResetCard, ALockedCardIsLeftAloneAndTheOtherReset) {
    testsupport::lock_holder_s holder;
    holder.start(cards[1].bdf, lock_file(cards[1].bdf));
    auto r = tarvok({"reset", "card", "--all", "--delay", "1", "--pcie-rescan-delay", "0"});
    holder.release();
    EXPECT_EQ(r.status, 255);
    // 1 s and 2 s for each of the two cards.
    EXPECT_EQ(r.out, "\n" + prefix(0) + "Card reset triggered, wait for completion (5 secs)\n\n" + prefix(0) +
                         "Card reset successful\n" + prefix(1) + "NIC (" + cards[1].bdf +
                         ") : ERROR - Failed to acquire lock " + lock_file(cards[1].bdf) +
                         ", another instance might be running for card " + cards[1].bdf + "\n\n\n");
    EXPECT_EQ(reset_requests(0), std::vector<std::string>{"CARD_RESET 05000000"});
    EXPECT_TRUE(reset_requests(1).empty());
    EXPECT_TRUE(host_writes(1).empty());
}

// setpci that refuses to write the host port's AER mask back to 0 (the
// restore; the decommission writes 20).
void setpci_failing_restore() {
    file_write(k_bin + "/setpci",
               "#!/bin/sh\n"
               "case \"$*\" in *ECAP_AER+8.l=0) exit 3 ;; esac\n"
               "exec /usr/bin/setpci \"$@\"\n",
               0755);
}

TEST_F(ResetCard, FailuresOfTheCycle) {
    const std::string refused = prefix(0) + "ERROR - CARD_RESET IPC operation failed, err Input/output error\n";
    struct case_s {
        const char* name;
        std::vector<std::string> setup;  // cardemu ctl lines
        bool setpci_fails;
        std::string out;
    };
    const case_s cases[] = {
        // Announced as a failed trigger; the card stays where it was.
        {"the card refuses the reset",
         {"fault add 0 19 0x10008 errno 5"},
         false,
         "\n" + prefix(0) + "Card reset trigger failed (" + refused + ")\n\n" + prefix(0) + refused + "\n\n"},
        {"the host port's error reporting is not restored",
         {},
         true,
         cycle_out(0, "3", "Card reset successful - " + prefix(0) + "ERROR - Failed to set uemsk, err 3\n")},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        emu::reset();
        for (const auto& line : t.setup) emu::ctl(line);
        if (t.setpci_fails) setpci_failing_restore();
        std::vector<std::string> env;
        if (t.setpci_fails) env.push_back("PATH=" + k_bin + ":" + getenv("PATH"));
        auto r = tarvok({"reset", "card", "-c", uuid(0), "--delay", "1", "--pcie-rescan-delay", "0"}, env);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, t.out);
        EXPECT_FALSE(exists(lock_file(cards[0].bdf)));
        unlink((k_bin + "/setpci").c_str());
    }
}

}  // namespace
