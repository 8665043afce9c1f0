// debug update firmware and debug update firmware secure-boot against the
// emulator: the command-line checks and the confirmation before any card is
// asked, the next boot image through the firmware engine (once, with its full
// pauses) and through the host tool's stand-in (FWUPDATE_LEGACY), a card that
// outlives the time-out, and secure boot switched on a card that is enrolled
// and on one that refuses.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tests/firmware/debug_fw_fixture.h"
#include "tests/support/lock_holder.h"

namespace {

using namespace fwcmdtest;
const std::string k_warning =
    "WARNING: Failure to install signed Korvex Software images can cause the adapter to become inoperable. Refer to "
    "the user guide to ensure correct enablement of secure boot.\nDo you want to continue? (yes/no): ";

class DebugUpdateFirmware : public DebugUpdateFirmwareCmd {};

// Each refusal speaks before any card or tool is asked, the secure-boot
// switches even before the warning.
TEST_F(DebugUpdateFirmware, RefusedBeforeAnyCard) {
    const std::string help_flag = "--next-boot-image, -n <next-boot-image>";
    const std::string one_of = "ERROR - \"next-boot-image\" must be one of \"fw-a\", \"fw-b\" or \"fw-gold\"\n";
    struct case_s {
        strings args;
        std::string err;
        std::string out;  // what the output begins with; empty: nothing
    };
    const case_s cases[] = {
        {{}, "ERROR - \"next-boot-image\" must be specified\n", "Debug update firmware\n"},
        {{"-n", ""}, "ERROR - \"next-boot-image\" must be specified\n", "Debug update firmware\n"},
        // Exact and in lower case; the API's own "fw-alt" is not offered.
        {{"-n", "FW-A"}, one_of, "Debug update firmware\n"},
        {{"-n", "fw-alt"}, one_of, "Debug update firmware\n"},
        {{"--next-boot-image", "fw-a "}, one_of, "Debug update firmware\n"},
        {{"secure-boot", "--enable", "--disable", "-c", "nocard"},
         "ERROR - Specify either --enable or --disable, not both\n", ""},
        {{"secure-boot", "-c", "nocard"}, "ERROR - Specify enable or disable \n", ""},
        {{"secure-boot", "--enable", "-n", "fw-a"}, "Error : Unknown flag: n\n", "Usage:\n"},
        {{"secure-boot", "--next-boot-image", "fw-a"}, "Error : Unknown flag: next-boot-image\n", "Usage:\n"},
        // A group: its usage, no card.
        {{"secure-boot", "commit", "-c", "nocard"}, "", "Usage:\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        auto r = tarvok(words(c.args), {"FWUPDATE_LEGACY=1"}, "yes\n");
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, c.err);
        if (c.out.empty()) {
            EXPECT_EQ(r.out, "");
        } else {
            EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << r.out;
        }
        if (c.err.find("next-boot-image\" must") != std::string::npos) {
            EXPECT_NE(r.out.find(help_flag), std::string::npos) << r.out;
        }
    }
    EXPECT_EQ(emu::ctl("log"), "");
    EXPECT_TRUE(tool_calls().empty());
}

// Through the firmware engine: the image is the card's boot target, on the
// card named alone. (The other images and a locked card: the scaled tests.)
TEST_F(DebugUpdateFirmware, NextBootImage) {
    const std::string untouched = boot_option(1);
    auto r = tarvok(words({"-n", "fw-b", "-c", uuid(0)}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + prefix(0) + "Successful\n\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(boot_option(0), "1");
    EXPECT_EQ(boot_option(1), untouched);
}

// Through the host tool, whatever FWUPDATE_LEGACY holds: its name for the
// image and the card's BDF, each as one argument; its output is not shown
// and its exit code (a signal's raw wait status) is the card's status. The
// command's result is the last failed card's status.
TEST_F(DebugUpdateFirmware, LegacyTool) {
    const struct {
        const char* image;
        const char* name;
    } names[] = {{"fw-a", "mainfwa"}, {"fw-b", "mainfwb"}, {"fw-gold", "goldfw"}};
    for (const auto& n : names) {
        SCOPED_TRACE(n.image);
        unlink(tool_log().c_str());
        auto r = tarvok(words({"-n", n.image}), {"FWUPDATE_LEGACY="});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, report("Successful", "Successful"));
        EXPECT_EQ(r.err, "");
        auto calls = tool_calls();
        std::sort(calls.begin(), calls.end());
        EXPECT_EQ(calls, (strings{std::string("kelvast -s ") + n.name + " -B " + cards[0].bdf,
                                  std::string("kelvast -s ") + n.name + " -B " + cards[1].bdf}));
    }
    EXPECT_EQ(boot_requests(0) + boot_requests(1), 0u);

    const struct {
        const char *exit0, *signal0, *exit1;
        int status;
        std::string out;
    } cases[] = {
        {"0", "0", "3", 3, report("Successful", "Unsuccessful")},
        {"4", "0", "0", 4, report("Unsuccessful", "Successful")},
        {"4", "0", "3", 3, report("Unsuccessful", "Unsuccessful")},
        {"0", "9", "0", 9, report("Unsuccessful", "Successful")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        set(0, "kelvast_exit", c.exit0);
        set(0, "kelvast_signal", c.signal0);
        set(1, "kelvast_exit", c.exit1);
        auto r = tarvok(words({"-n", "fw-gold"}), {"FWUPDATE_LEGACY="});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
    }

    // A busy card's -1 before the other card's exit code leaves the result
    // at that code.
    set(0, "kelvast_signal", "0");
    set(1, "kelvast_exit", "2");
    testsupport::lock_holder_s holder;
    holder.start(cards[0].bdf, card_lock_file(cards[0].bdf));
    unlink(tool_log().c_str());
    auto r = tarvok(words({"-n", "fw-a"}), {"FWUPDATE_LEGACY=1"});
    holder.release();
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, report("Unsuccessful", "Unsuccessful") + "\n");
    EXPECT_EQ(r.err, lock_text(0));
    EXPECT_EQ(tool_calls(), strings{"kelvast -s mainfwa -B " + cards[1].bdf});

    // No tool to start: the card says why.
    r = tarvok(words({"-n", "fw-a", "-c", uuid(1)}), {"FWUPDATE_LEGACY=1", "PATH=/usr/sbin:/usr/bin:/sbin:/bin"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\n" + prefix(1) + "Unsuccessful\n\n\n");
    EXPECT_EQ(r.err, prefix(1) + "ERROR - Failed to initiate firmware update, err " + strerror(ENOENT) + "\n");
}

// A card still busy at the deadline is reported timed out, whatever its
// worker does after.
TEST_F(DebugUpdateFirmware, TimedOutCard) {
    emu::ctl(emu::fault(0, k_fwupdate_boot_ops_set_msg, "delay 3000"));
    auto r = tarvok(words({"-n", "fw-b", "-c", uuid(0)}), {"TARVOK_CMD_TIMEOUT=1"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\n" + prefix(0) + "Unsuccessful\n\n\n");
    EXPECT_EQ(r.err, prefix(0) + "ERROR - " + strerror(ETIMEDOUT) + "\n");
}

// Only a first word of "yes", in any case, goes on; anything else (end of
// input too) ends the command before a card is selected.
TEST_F(DebugUpdateFirmware, SecureBootConfirmation) {
    for (const char* answer : {"no\n", "y\n", "", "   \n", "yess\n", "no yes\n"}) {
        SCOPED_TRACE(testing::PrintToString(answer));
        auto r = tarvok(words({"secure-boot", "--enable"}), {}, answer);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, k_warning + "Exiting...\n");
        EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(emu::ctl("log"), "");

    set(0, "secure_enable", "1");
    for (const char* answer : {"YES\n", "Yes", "  yes please\n"}) {
        SCOPED_TRACE(testing::PrintToString(answer));
        set(0, "secure_boot", "0");
        auto r = tarvok(words({"secure-boot", "--enable", "-c", uuid(0)}), {}, answer);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, k_warning + "\n" + prefix(0) + "Successful\n\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(get(0, "secure_boot"), "1");
    }
}

// The card's refusals are its line's "Unsuccessful" and the engine's text;
// the card that agrees switches. The selection's own refusal comes after the
// answer.
TEST_F(DebugUpdateFirmware, SecureBootSwitch) {
    set(0, "secure_enable", "1");
    set(0, "secure_boot", "1");
    set(0, "life_cycle_state", "3");
    auto r = tarvok(words({"secure-boot", "--disable", "-c", uuid(0)}), {}, "YES\n");
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, k_warning + "\n" + prefix(0) + "Unsuccessful\n\n\n");
    EXPECT_EQ(r.err.rfind(prefix(0), 0), 0u) << r.err;
    EXPECT_NE(r.err.find("LCS state is prod, cannot disable secure boot"), std::string::npos) << r.err;
    EXPECT_EQ(get(0, "secure_boot"), "1");

    // Card 1 is not enrolled; card 0, out of production, switches off.
    set(0, "life_cycle_state", "2");
    r = tarvok(words({"secure-boot", "--disable"}), {}, "yes\n");
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, k_warning + report("Successful", "Unsuccessful") + "\n");
    EXPECT_EQ(r.err.rfind(prefix(1), 0), 0u) << r.err;
    EXPECT_EQ(get(0, "secure_boot"), "0");

    r = tarvok(words({"secure-boot", "--enable", "-c", uuid(0), "-b", cards[0].bdf}), {}, "yes\n");
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, k_warning);
    EXPECT_EQ(r.err, "ERROR - Cannot specify both UUID(s) and PCIe BDF(s) as input\n");
    EXPECT_EQ(get(0, "secure_boot"), "0");
}

}  // namespace
