// update port against the emulator: each port read, merged and written back.
#include <functional>

#include "cardmsg/jvx_port_msg.h"
#include "tests/port/port_views_util.h"

namespace {

using porttest::cfmt;
using porttest::PortViews;

// The seeded settings of port 1: every field distinct, the short loopback
// form at pcs (3) and the transceiver byte at host-output (5).
constexpr uint32_t k_cfg = 0xABC5B6E9;

// Emits each byte in memory order as two lower-case hex digits. This lets a struct be compared
// with the emulator's log of what was sent.
std::string hex(const void* p, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; i++) s += cfmt("%02x", static_cast<const uint8_t*>(p)[i]);
    return s;
}

// This is port 1's record as seed_port1 leaves it on the card. Each case starts from it and
// applies only its own change.
port_settings_s seeded_settings() {
    port_settings_s s{};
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
    // The port is reseeded before every case so that the previous case's write does not carry into
    // the next.
    void seed_port1() {
        port(0, cfmt("1 cfg=0x%x debounce=0x1234 mtu=1500 tx_pause=1 rx_pause=0 autoneg=1 loopback=5", k_cfg));
    }
};

TEST_F(PortUpdate, WritesBackWhatWasReadWithOnlyTheAskedFieldsChanged) {
    const std::string p1 = port_uuid(0, 1);
    struct case_s {
        std::vector<std::string> flags;
        std::function<void(port_settings_s&)> change;
    };
    const case_s cases[] = {
        {{"--mtu", "9000"}, [](port_settings_s& s) { s.mtu = 9000; }},
        {{"--mtu", "64"}, [](port_settings_s& s) { s.mtu = 64; }},
        {{"--mtu", "0x2400"}, [](port_settings_s& s) { s.mtu = 9216; }},
        {{"--admin-state", "down"}, [](port_settings_s& s) { s.cfg = port_bits_set(s.cfg, PORT_CFG_ADMIN_STATE, 2); }},
        {{"--pause-type", "pfc"}, [](port_settings_s& s) { s.cfg = port_bits_set(s.cfg, PORT_CFG_PAUSE, 2); }},
        // none clears both loopback forms; phy only the short one; an xcvr mode only the byte.
        {{"--loopback-mode", "none"},
         [](port_settings_s& s) {
             s.cfg = port_bits_set(s.cfg, PORT_CFG_LOOPBACK, 0);
             s.loopback = 0;
         }},
        {{"--loopback-mode", "phy"}, [](port_settings_s& s) { s.cfg = port_bits_set(s.cfg, PORT_CFG_LOOPBACK, 2); }},
        {{"--loopback-mode", "xcvr-media-output"}, [](port_settings_s& s) { s.loopback = 7; }},
        {{"--auto-neg", "disable", "--rx-pause", "enable", "--tx-pause", "disable"},
         [](port_settings_s& s) { s.cfg_flags = 0x2; }},
    };
    for (const case_s& c : cases) {
        seed_port1();
        emu::ctl(std::string("log clear"));
        // Every case names port 1 explicitly, so exactly one read and one write are expected.
        std::vector<std::string> args = {"update", "port", "-p", p1};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        auto r = tarvok(args);
        EXPECT_EQ(r.status, 0) << c.flags[0] << r.err;
        EXPECT_EQ(r.out, ok_line(0)) << c.flags[0];
        port_settings_s want = seeded_settings();
        c.change(want);
        // The port is read exactly once, so the write is based on the card's own current values.
        EXPECT_EQ(sent(0, 17, 0x10000), std::vector<std::string>{"0000011100000000"}) << c.flags[0];
        // The whole record is written back, and only the asked fields may differ from what was
        // read.
        EXPECT_EQ(sent(0, 17, 0x10009), std::vector<std::string>{hex(&want, sizeof(want))}) << c.flags[0];
    }

    // The card keeps what was written, and show port shows it.
    seed_port1();
    ASSERT_EQ(tarvok({"update", "port", "-p", p1, "--mtu", "9000"}).status, 0);
    auto r = tarvok({"show", "port", "-p", p1});
    // A later show must reflect the write, which proves the emulator stored it.
    EXPECT_NE(r.out.find("    MTU                                      : 9000\n"), std::string::npos) << r.out;
}

TEST_F(PortUpdate, AllPortsOfTheNamedCards) {
    set(0, "port_count", "3");
    auto r = tarvok({"update", "port", "--all", "-c", uuid(0), "--mtu", "9000"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, ok_line(0));
    // All three ports of card 0 are written, and card 1 sees no write at all.
    EXPECT_EQ(sent(0, 17, 0x10009).size(), 3u);
    EXPECT_TRUE(sent(1, 17, 0x10009).empty());

    // A card that reports no ports is changed without an exchange.
    set(1, "port_count", "0");
    r = tarvok({"update", "port", "--all", "-c", uuid(1), "--mtu", "9000"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, ok_line(1));
    // With no ports, there is no info request either, yet the card still reports success.
    EXPECT_TRUE(sent(1, 17, 0x10000).empty());
}

TEST_F(PortUpdate, FlagsRefusedBeforeAnyCardIsTouched) {
    const std::string p1 = port_uuid(0, 1);
    struct case_s {
        std::vector<std::string> flags;
        const char* err;
        bool help;
    };
    // The help text follows every refusal except the --port with --all clash. --mtu 0 counts as no
    // change at all, while 63 and 9217 fall just outside 64 to 9216.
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
    // Every refusal happens before the emulator receives any message.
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
    // Only the second port's write fails, yet all three writes are sent, and the error names
    // ifindex 0x11020000.
    emu::ctl(emu::fault(0, k_port_update_msg, "status 5 skip=1 times=1"));
    auto r = tarvok({"update", "port", "--all", "-c", uuid(0), "--admin-state", "down"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Failed to update port, ifindex 0x11020000, status 5\n");
    EXPECT_EQ(sent(0, 17, 0x10009).size(), 3u);
}

}  // namespace
