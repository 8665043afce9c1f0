// Port changes against the emulator: update port (read, merge, write back),
// the breakout commands, and the transceiver loopback and reset.
#include <functional>

#include "cardmsg/jvx_port_msg.h"
#include "tests/port/port_views_util.h"

namespace {

using porttest::cfmt;
using porttest::PortViews;

// The seeded settings of port 1: every field distinct, the short loopback
// form at pcs (3) and the transceiver byte at host-output (5).
constexpr uint32_t k_cfg = 0xABC5B6E9;

std::string hex(const void* p, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; i++) s += cfmt("%02x", static_cast<const uint8_t*>(p)[i]);
    return s;
}

port_spec_s seeded_spec() {
    port_spec_s s{};
    s.ifindex = 0x11010000;
    s.cfg = k_cfg;
    s.debounce_ms = 0x1234;
    s.mtu = 1500;
    s.cfg_flags = 0x5;  // TX pause, auto-negotiation
    s.loopback = 5;
    return s;
}

class PortUpdate : public PortViews {
  protected:
    void seed_port1() {
        port(0, cfmt("1 cfg=0x%x debounce=0x1234 mtu=1500 tx_pause=1 rx_pause=0 autoneg=1 loopback=5", k_cfg));
    }
    bool nothing_sent() { return emu::ctl(std::string("log 0")).find(" ep=17 ") == std::string::npos; }
    std::string ok_line(int card, const char* result = "Successful") { return "\n" + prefix(card) + result + "\n\n"; }
};

TEST_F(PortUpdate, WritesBackWhatWasReadWithOnlyTheAskedFieldsChanged) {
    const std::string p1 = port_uuid(0, 1);
    struct case_s {
        std::vector<std::string> flags;
        std::function<void(port_spec_s&)> change;
    };
    const case_s cases[] = {
        {{"--mtu", "9000"}, [](port_spec_s& s) { s.mtu = 9000; }},
        {{"--mtu", "64"}, [](port_spec_s& s) { s.mtu = 64; }},
        {{"--mtu", "0x2400"}, [](port_spec_s& s) { s.mtu = 9216; }},
        {{"--admin-state", "down"}, [](port_spec_s& s) { s.cfg = port_bits_set(s.cfg, PORT_CFG_ADMIN_STATE, 2); }},
        {{"--pause-type", "pfc"}, [](port_spec_s& s) { s.cfg = port_bits_set(s.cfg, PORT_CFG_PAUSE, 2); }},
        // none clears both loopback forms; phy only the short one; an xcvr mode only the byte.
        {{"--loopback-mode", "none"},
         [](port_spec_s& s) {
             s.cfg = port_bits_set(s.cfg, PORT_CFG_LOOPBACK, 0);
             s.loopback = 0;
         }},
        {{"--loopback-mode", "phy"}, [](port_spec_s& s) { s.cfg = port_bits_set(s.cfg, PORT_CFG_LOOPBACK, 2); }},
        {{"--loopback-mode", "xcvr-media-output"}, [](port_spec_s& s) { s.loopback = 7; }},
        {{"--auto-neg", "disable", "--rx-pause", "enable", "--tx-pause", "disable"},
         [](port_spec_s& s) { s.cfg_flags = 0x2; }},
    };
    for (const case_s& c : cases) {
        seed_port1();
        emu::ctl(std::string("log clear"));
        std::vector<std::string> args = {"update", "port", "-p", p1};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        auto r = tarvok(args);
        EXPECT_EQ(r.status, 0) << c.flags[0] << r.err;
        EXPECT_EQ(r.out, ok_line(0)) << c.flags[0];
        port_spec_s want = seeded_spec();
        c.change(want);
        EXPECT_EQ(sent(0, 17, 0x10000), std::vector<std::string>{"0000011100000000"}) << c.flags[0];
        EXPECT_EQ(sent(0, 17, 0x10009), std::vector<std::string>{hex(&want, sizeof(want))}) << c.flags[0];
    }

    // The card keeps what was written, and show port shows it.
    seed_port1();
    ASSERT_EQ(tarvok({"update", "port", "-p", p1, "--mtu", "9000"}).status, 0);
    auto r = tarvok({"show", "port", "-p", p1});
    EXPECT_NE(r.out.find("    MTU                                      : 9000\n"), std::string::npos) << r.out;
}

TEST_F(PortUpdate, AllPortsOfTheNamedCards) {
    set(0, "port_count", "3");
    auto r = tarvok({"update", "port", "--all", "-c", uuid(0), "--mtu", "9000"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, ok_line(0));
    EXPECT_EQ(sent(0, 17, 0x10009).size(), 3u);
    EXPECT_TRUE(sent(1, 17, 0x10009).empty());

    // A card that reports no ports is changed without an exchange.
    set(1, "port_count", "0");
    r = tarvok({"update", "port", "--all", "-c", uuid(1), "--mtu", "9000"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, ok_line(1));
    EXPECT_TRUE(sent(1, 17, 0x10000).empty());
}

TEST_F(PortUpdate, FlagsRefusedBeforeAnyCardIsTouched) {
    const std::string p1 = port_uuid(0, 1);
    struct case_s {
        std::vector<std::string> flags;
        const char* err;
        bool help;
    };
    const case_s cases[] = {
        {{"-p", p1, "--all", "--mtu", "9000"}, "ERROR - Cannot specify both \"--port\" and \"--all\"\n", false},
        {{"-p", p1, "-c", uuid(0), "--mtu", "9000"},
         "ERROR - \"--card\" or \"--bdf\" cannot be specified without \"--all\"\n\n", true},
        {{"--mtu", "9000"}, "ERROR - \"--port\" or \"--all\" is mandatory\n\n", true},
        {{"--all", "--admin-state", "UP"}, "ERROR - Invalid value specified for \"--admin-state\"\n\n", true},
        {{"--all", "--mtu", "0"}, "ERROR - No modifiable parameter specified to update the port\n\n", true},
        {{"--all", "--auto-neg", "on"}, "ERROR - Invalid value specified for \"--auto-neg\"\n\n", true},
        {{"--all", "--loopback-mode", "mac"}, "ERROR - Invalid value specified for \"--loopback-mode, refer to help\"\n\n",
         true},
        {{"--all", "--pause-type", "PFC"}, "ERROR - Invalid value specified for \"--pause-type\"\n\n", true},
        {{"--all", "--rx-pause", "yes"}, "ERROR - Invalid value specified for \"--rx-pause\"\n\n", true},
        {{"--all", "--tx-pause", "no"}, "ERROR - Invalid value specified for \"--tx-pause\"\n\n", true},
        {{"--all", "--mtu", "63"}, "ERROR - Invalid value specified for \" --mtu\", value must be in the range 64-9216\n\n",
         true},
        {{"--all", "--mtu", "9217"},
         "ERROR - Invalid value specified for \" --mtu\", value must be in the range 64-9216\n\n", true},
    };
    for (const case_s& c : cases) {
        std::vector<std::string> args = {"update", "port"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        auto r = tarvok(args);
        EXPECT_EQ(r.status, 255) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out.find("Usage:\n  tarvok update port [flags]\n") != std::string::npos, c.help) << c.err << r.out;
    }
    EXPECT_TRUE(nothing_sent());
    // Speed and FEC type are not settings this command changes.
    EXPECT_EQ(tarvok({"update", "port", "--all", "--speed", "100G"}).status, 255);
    EXPECT_TRUE(nothing_sent());
}

TEST_F(PortUpdate, CardFailures) {
    const std::string p1 = port_uuid(0, 1);
    struct case_s {
        const card_msg_s& msg;
        const char* fault;
        std::vector<std::string> env;
        const char* err;
        size_t updates;  // PORT_UPDATE requests sent
    };
    const case_s cases[] = {
        {k_port_update_msg, "status 11", {}, "ERROR - Failed to update port, ifindex 0x11010000, status 11\n", 1},
        {k_port_update_msg, "errno 5", {"IGNORE_IPC_ERR=1"}, "ERROR - Failed to update port, ifindex 0x11010000, err 5\n",
         1},
        {k_port_update_msg, "size 3", {}, "ERROR - PORT_UPDATE IPC response size 3 doesn't match expected size 4\n", 1},
        {k_port_info_get_msg, "status 11", {},
         "ERROR - Failed to get port information, ifindex 0x11010000, status 11\n", 0},
        {k_port_info_get_msg, "errno 5", {"IGNORE_IPC_ERR="},
         "ERROR - Failed to get port information, ifindex 0x11010000, err : 5\n", 0},
        {k_port_info_get_msg, "short 1", {}, "ERROR - PORT_INFO IPC response size 927 doesn't match expected size 928\n", 0},
    };
    for (const case_s& c : cases) {
        emu::ctl(std::string("fault clear"));
        emu::ctl(std::string("log clear"));
        emu::ctl(emu::fault(0, c.msg, c.fault));
        auto r = tarvok({"update", "port", "-p", p1, "--mtu", "9000"}, c.env);
        EXPECT_EQ(r.status, 255) << c.err;
        EXPECT_EQ(r.out, ok_line(0, "Unsuccessful") + "\n") << c.err;
        EXPECT_EQ(r.err, prefix(0) + c.err);
        EXPECT_EQ(sent(0, 17, 0x10009).size(), c.updates) << c.err;
    }

    // A failing port leaves the card's other ports changed; the text names it.
    emu::ctl(std::string("fault clear"));
    emu::ctl(std::string("log clear"));
    set(0, "port_count", "3");
    emu::ctl(emu::fault(0, k_port_update_msg, "status 5 skip=1 times=1"));
    auto r = tarvok({"update", "port", "--all", "-c", uuid(0), "--admin-state", "down"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Failed to update port, ifindex 0x11020000, status 5\n");
    EXPECT_EQ(sent(0, 17, 0x10009).size(), 3u);
}

// --- breakout ---

std::string breakout_head() {
    return "\n" + porttest::dashes(85) +
           cfmt("%-40s%-15s%-16s%-14s\n", "Card Id", "PCIe BDF", "Physical Port", "Breakout mode") + porttest::dashes(84);
}

TEST_F(PortUpdate, BreakoutUpdateThenShow) {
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
    emu::ctl(emu::fault(1, k_port_breakout_mode_get_msg, "status 5"));
    r = tarvok({"show", "port", "breakout"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(1) + "ERROR - Failed to get port breakout-mode, status : 5\n");
    EXPECT_EQ(r.out, "\n\n" + want.substr(1));
}

TEST_F(PortUpdate, BreakoutRefusals) {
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
    EXPECT_TRUE(nothing_sent());

    // Status 11 is success; another status fails the card.
    emu::ctl(emu::fault(0, k_port_breakout_mode_update_msg, "status 11 times=1"));
    EXPECT_EQ(tarvok({"update", "port", "breakout", "-c", uuid(0), "-p", "0", "--mode", "4x100g"}).status, 0);
    EXPECT_EQ(sent(0, 17, 0x10014), std::vector<std::string>{"0002"});
    emu::ctl(emu::fault(0, k_port_breakout_mode_update_msg, "status 5 times=1"));
    auto r = tarvok({"update", "port", "breakout", "-c", uuid(0), "-p", "1", "--mode", "4x100g"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\nNIC " + uuid(0) + " (" + cards[0].bdf + "), Port 1 : Unsuccessful\n\n\n");
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Failed to update port breakout-mode, status : 5\n");

    // Hidden from their parents' listings, runnable all the same.
    for (const char* parent : {"show", "update"}) {
        r = tarvok({parent, "port", "--help"});
        EXPECT_EQ(r.out.find("breakout"), std::string::npos) << parent;
        EXPECT_NE(r.out.find("Available commands:"), std::string::npos) << parent;
    }
}

// --- transceiver loopback and reset ---

TEST_F(PortUpdate, TransceiverLoopbackAndReset) {
    auto r = tarvok({"update", "port", "transceiver", "-c", uuid(0), "--physical-port", "2", "--loopback-mode",
                     "media-input"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, ok_line(0));
    EXPECT_EQ(sent(0, 17, 0x1002c), std::vector<std::string>{"0206"});
    ASSERT_EQ(tarvok({"update", "port", "transceiver", "-c", uuid(0), "--physical-port", "1", "-m", "none"}).status, 0);
    EXPECT_EQ(sent(0, 17, 0x1002c).back(), "0100");

    r = tarvok({"update", "port", "transceiver", "reset", "-b", cards[1].bdf, "-p", "2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\nNIC " + uuid(1) + " (" + cards[1].bdf + "), Port 2 : Successful\n\n");
    EXPECT_EQ(sent(1, 17, 0x1002b), std::vector<std::string>{"02"});

    // The card's refusal reaches the user as the API's text.
    emu::ctl(emu::fault(1, k_port_xcvr_reset_msg, "status 5"));
    r = tarvok({"update", "port", "transceiver", "reset", "-b", cards[1].bdf, "-p", "2"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\nNIC " + uuid(1) + " (" + cards[1].bdf + "), Port 2 : Unsuccessful\n\n\n");
    EXPECT_EQ(r.err.rfind(prefix(1) + "ERROR - Failed to reset port transceiver reset, status : ", 0), 0u) << r.err;
}

TEST_F(PortUpdate, TransceiverRefusals) {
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
