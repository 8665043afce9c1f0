// The breakout commands and the transceiver loopback and reset against the
// emulator.
#include "cardmsg/jvx_port_msg.h"
#include "commands/port/port_breakout.h"
#include "tests/port/port_views_util.h"

namespace {

using porttest::cfmt;
using PortChange = porttest::PortViews;

// --- breakout ---

std::string breakout_head() {
    // The header pads its columns to 40, 15, 16 and 14 characters, the same widths row() uses
    // below for each port line.
    return "\n" + porttest::dashes(85) +
           cfmt("%-40s%-15s%-16s%-14s\n", "Card Id", "PCIe BDF", "Physical Port", "Breakout mode") + porttest::dashes(84);
}

TEST(BreakoutText, ModeNamesAndTexts) {
    // Either text of the unbroken port selects 0; names are looked up in lower case.
    const std::pair<const char*, int> names[] = {{"1x400g", 0}, {"1x800g-8", 0}, {"2x200g", 1}, {"8x100g-1", 5},
                                                 {"4x100g-1", 10}, {"1x400g-8", -1}, {"2X200G", -1}, {"", -1}};
    // The lookup itself returns -1 for 2X200G, so the lowering happens in the command, which
    // accepts 2X200G below. 1x400g-8 is no name at all.
    for (const auto& [name, code] : names) EXPECT_EQ(port_breakout_mode_code(name), code) << name;
    // Code 0 reads "None" rather than either unbroken name, and any code past 10 reads "Unknown".
    const std::pair<uint8_t, const char*> texts[] = {{0, "None"}, {1, "2x200g"}, {10, "4x100g-1"}, {11, "Unknown"},
                                                     {255, "Unknown"}};
    for (const auto& [code, text] : texts) EXPECT_STREQ(port_breakout_mode_text(code), text) << +code;
}

TEST_F(PortChange, BreakoutUpdateThenShow) {
    // The payload recorded for 0x10014 is the port byte, then the mode code. Port 1 with mode 1
    // gives "0101", and port 8 with code 0 gives "0800" below.
    auto r = tarvok({"update", "port", "breakout", "-c", uuid(0), "-p", "1", "--mode", "2X200G"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\nNIC " + uuid(0) + " (" + cards[0].bdf + "), Port 1 : Successful\n\n");
    EXPECT_EQ(sent(0, 17, 0x10014), std::vector<std::string>{"0101"});

    // Both texts of the unbroken port send 0; port 8 is the last one.
    ASSERT_EQ(tarvok({"update", "port", "breakout", "-c", uuid(0), "-p", "8", "--mode", "1X800G-8"}).status, 0);
    EXPECT_EQ(sent(0, 17, 0x10014).back(), "0800");

    const auto row = [&](int card, int port, const char* mode) {
        return cfmt("%-40s%-15s%-16d%-14s\n", uuid(card).c_str(), cards[card].bdf.c_str(), port, mode);
    };
    r = tarvok({"show", "port", "breakout", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    // With the emulator's defaults only ports 1 and 2 are listed, and port 1 shows the mode just
    // set. The get request carries "00" when no port is named.
    EXPECT_EQ(r.out, breakout_head() + row(0, 1, "2x200g") + row(0, 2, "None"));
    EXPECT_EQ(sent(0, 17, 0x10013).back(), "00");

    // A named port: every row shows it with its own mode; unknown codes; a
    // count past the eight ports the reply holds.
    set(0, "breakout_mode", "0,0,10,0,0,0,0,11");
    set(0, "port_count", "12");
    r = tarvok({"show", "port", "breakout", "-c", uuid(0), "-p", "3"});
    EXPECT_EQ(r.out, breakout_head() + row(0, 3, "4x100g-1"));
    r = tarvok({"show", "port", "breakout", "-b", cards[0].bdf});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string want = breakout_head();
    for (int p = 1; p <= 8; p++) want += row(0, p, p == 3 ? "4x100g-1" : p == 8 ? "Unknown" : "None");
    EXPECT_EQ(r.out, want);

    // Without --card every card is shown; a failing card's text goes to stderr.
    emu::ctl(emu::fault(1, k_port_breakout_mode_get_msg, "status 11"));
    r = tarvok({"show", "port", "breakout"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(row(1, 2, "None")), std::string::npos) << r.out;
    emu::ctl(std::string("fault clear"));
    // Status 5 gives exit 255 and card 1's error on stderr, while card 0's table still reaches
    // stdout with one more leading newline than want has.
    emu::ctl(emu::fault(1, k_port_breakout_mode_get_msg, "status 5"));
    r = tarvok({"show", "port", "breakout"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(1) + "ERROR - Failed to get port breakout-mode, status : 5\n");
    EXPECT_EQ(r.out, "\n\n" + want.substr(1));
}

// Each refusal exits 255, puts its text on stderr and the usage on stdout. Ports above 8 are
// refused by show as well as update.
TEST_F(PortChange, BreakoutRefusals) {
    struct case_s {
        std::vector<std::string> args;
        const char* err;
    };
    const case_s cases[] = {
        {{"update", "port", "breakout", "-p", "1", "--mode", "2x200g"}, "ERROR - \"--card\" or \"--bdf\" is mandatory\n"},
        {{"update", "port", "breakout", "-c", uuid(0)}, "ERROR - \"--physical-port\" is mandatory flag\n"},
        {{"update", "port", "breakout", "-c", uuid(0), "-p", "1"}, "ERROR - \"--mode\" is mandatory flag\n"},
        {{"update", "port", "breakout", "-c", uuid(0), "-p", "9", "--mode", "2x200g"},
         "ERROR - Invalid value specified for \"physical-port\", max allowed is 8\n"},
        {{"update", "port", "breakout", "-c", uuid(0), "-p", "1", "--mode", "2x200"},
         "ERROR - Invalid value specified for \"--mode\", refer to help string\n"},
        {{"show", "port", "breakout", "-p", "9"}, "ERROR - Invalid value specified for \"physical-port\", max allowed is 8\n"},
    };
    for (const case_s& c : cases) {
        auto r = tarvok(c.args);
        EXPECT_EQ(r.status, 255) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_NE(r.out.find("Usage:\n"), std::string::npos) << c.err;
    }
    // None of the refused runs sent a message to any card.
    EXPECT_TRUE(nothing_sent());

    // Status 11 is success; another status fails the card.
    emu::ctl(emu::fault(0, k_port_breakout_mode_update_msg, "status 11 times=1"));
    // Port 0 passes the check and 4x100g has code 2, so the payload is "0002".
    EXPECT_EQ(tarvok({"update", "port", "breakout", "-c", uuid(0), "-p", "0", "--mode", "4x100g"}).status, 0);
    EXPECT_EQ(sent(0, 17, 0x10014), std::vector<std::string>{"0002"});
    emu::ctl(emu::fault(0, k_port_breakout_mode_update_msg, "status 5 times=1"));
    // A failed update still prints the port line as Unsuccessful with one extra newline, and puts
    // the card's error on stderr.
    auto r = tarvok({"update", "port", "breakout", "-c", uuid(0), "-p", "1", "--mode", "4x100g"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\nNIC " + uuid(0) + " (" + cards[0].bdf + "), Port 1 : Unsuccessful\n\n\n");
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Failed to update port breakout-mode, status : 5\n");

    // Hidden from their parents' listings, runnable all the same.
    for (const char* parent : {"show", "update"}) {
        // The parent's help lists its subcommands but not breakout.
        r = tarvok({parent, "port", "--help"});
        EXPECT_EQ(r.out.find("breakout"), std::string::npos) << parent;
        EXPECT_NE(r.out.find("Available commands:"), std::string::npos) << parent;
    }
}

// --- transceiver loopback and reset ---

TEST_F(PortChange, TransceiverLoopbackAndReset) {
    // Loopback uses message 0x1002c with the port byte, then the mode. Port 2 with media-input
    // sends "0206", and port 1 with none sends "0100".
    auto r = tarvok({"update", "port", "transceiver", "-c", uuid(0), "--physical-port", "2", "--loopback-mode",
                     "media-input"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, ok_line(0));
    EXPECT_EQ(sent(0, 17, 0x1002c), std::vector<std::string>{"0206"});
    ASSERT_EQ(tarvok({"update", "port", "transceiver", "-c", uuid(0), "--physical-port", "1", "-m", "none"}).status, 0);
    EXPECT_EQ(sent(0, 17, 0x1002c).back(), "0100");

    // Reset uses message 0x1002b and carries only the port byte, "02" for port 2, on card 1 chosen
    // by its BDF.
    r = tarvok({"update", "port", "transceiver", "reset", "-b", cards[1].bdf, "-p", "2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\nNIC " + uuid(1) + " (" + cards[1].bdf + "), Port 2 : Successful\n\n");
    EXPECT_EQ(sent(1, 17, 0x1002b), std::vector<std::string>{"02"});

    // The card's refusal reaches the user as the API's text.
    emu::ctl(emu::fault(1, k_port_xcvr_reset_msg, "status 5"));
    r = tarvok({"update", "port", "transceiver", "reset", "-b", cards[1].bdf, "-p", "2"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\nNIC " + uuid(1) + " (" + cards[1].bdf + "), Port 2 : Unsuccessful\n\n\n");
    // The text is matched only as a prefix up to "status : ", so the status wording after it is
    // not pinned.
    EXPECT_EQ(r.err.rfind(prefix(1) + "ERROR - Failed to reset port transceiver reset, status : ", 0), 0u) << r.err;
}

TEST_F(PortChange, TransceiverRefusals) {
    // Media-Input and media_input below are both refused with this list, so the value must match
    // exactly in case and spelling.
    const std::string loopback_list =
        "ERROR - Invalid value specified for \"--loopback-mode\", valid values are: host-input, host-output, "
        "media-input, media-output, none\n";
    struct case_s {
        std::vector<std::string> args;
        std::string err;
        bool help;
    };
    const std::vector<std::string> xcvr = {"update", "port", "transceiver"};
    const auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> a = xcvr;
        a.insert(a.end(), more.begin(), more.end());
        return a;
    };
    // Only the missing --loopback-mode case prints the usage. Transceiver commands cap the port at
    // 2, where breakout allows 8.
    const case_s cases[] = {
        {with({"-c", uuid(0), "--physical-port", "1"}), "ERROR - \"--loopback-mode\" flag is required\n", true},
        {with({"-c", uuid(0), "--physical-port", "1", "-m", "Media-Input"}), loopback_list, false},
        {with({"-c", uuid(0), "--physical-port", "1", "-m", "media_input"}), loopback_list, false},
        {with({"--physical-port", "1", "-m", "none"}), "ERROR - \"--card\" or \"--bdf\" is mandatory\n", false},
        {with({"-c", uuid(0), "-m", "none"}), "ERROR - \"--physical-port\" is mandatory flag\n", false},
        {with({"-c", uuid(0), "--physical-port", "3", "-m", "none"}),
         "ERROR - Invalid value specified for \"physical-port\", max allowed is 2\n", false},
        {with({"reset", "-c", uuid(0), "-p", "3"}), "ERROR - Invalid value specified for \"physical-port\", max allowed is 2\n",
         false},
        {with({"reset", "-c", uuid(0)}), "ERROR - \"--physical-port\" is mandatory flag\n", false},
        {with({"reset", "-p", "1"}), "ERROR - \"--card\" or \"--bdf\" is mandatory\n", false},
    };
    for (const case_s& c : cases) {
        auto r = tarvok(c.args);
        EXPECT_EQ(r.status, 255) << c.err;
        EXPECT_EQ(r.err, c.err);
        // Each case states whether the usage must appear, so its absence is checked too.
        EXPECT_EQ(r.out.find("Usage:\n") != std::string::npos, c.help) << c.err;
    }
    // --physical-port has no short form on the loopback node.
    EXPECT_EQ(tarvok(with({"-c", uuid(0), "-p", "1", "-m", "none"})).status, 255);
    EXPECT_TRUE(nothing_sent());

    // Both --card and --bdf: the selection refuses them, not the check.
    auto r = tarvok(with({"reset", "-c", uuid(0), "-b", cards[0].bdf, "-p", "1"}));
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err.find("is mandatory"), std::string::npos) << r.err;
    EXPECT_TRUE(nothing_sent());
}

}  // namespace
