// The API's shared text routines and command runner.
#include <gtest/gtest.h>

#include "api/jvx_util.h"

// The id is stored with 0x70000000 set: 5 becomes 0x70000005, whose bytes appear lowest first in
// the first group (05 00 00 70), and the MAC forms the last group.
TEST(JvxUtil, LifUuidRoundTrip) {
    const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    std::string uuid = jvx_lif_uuid_from_id(5, mac);
    EXPECT_EQ(uuid, "05000070-0100-0000-4242-001122334455");
    EXPECT_EQ(jvx_lif_id_from_uuid(uuid), 0x70000005u);
    EXPECT_EQ(jvx_lif_id_from_uuid(jvx_lif_uuid_from_id(0xbeef, mac)), 0x7000beefu);
}

TEST(JvxUtil, BreakoutModes) {
    // Names match only in lower case, so "4x100G" falls back to NONE.
    EXPECT_EQ(jvx_port_breakout_mode(std::string("4x100G")), JVX_PORT_BREAKOUT_MODE_NONE);
    EXPECT_EQ(jvx_port_breakout_mode(std::string("4x100g")), JVX_PORT_BREAKOUT_MODE_4X100G);
    EXPECT_EQ(jvx_port_breakout_mode(std::string("4x100g-1")), JVX_PORT_BREAKOUT_MODE_4X100G_1);
    // The enum overload gives the card's numeric mode; an enum value out of range gives 0.
    EXPECT_EQ(jvx_port_breakout_mode(static_cast<jvx_port_breakout_mode_e>(11)), 0u);
    EXPECT_EQ(jvx_port_breakout_mode(JVX_PORT_BREAKOUT_MODE_1X800G_4), 6u);
    EXPECT_STREQ(jvx_port_breakout_mode_name(JVX_PORT_BREAKOUT_MODE_2X400G_2), "2x400g-2");
}

// The previous contents of out are replaced, the command's exit code is returned, and only one
// trailing newline is removed; a 300-character line comes back whole.
TEST(JvxUtil, ExecuteCommandKeepsOutputAndExitCode) {
    std::string out = "stale";
    EXPECT_EQ(jvx_execute_command("echo one; echo two; exit 3", out), 3);
    EXPECT_EQ(out, "one\ntwo");
    std::string longline(300, 'x');
    EXPECT_EQ(jvx_execute_command("printf '" + longline + "\\n\\n'", out), 0);
    EXPECT_EQ(out, longline + "\n") << "only the last newline goes";
}

// Only checks the shape: no blanks or colons, and at least one underscore.
TEST(JvxUtil, CurrentTimeHasNoBlanksOrColons) {
    std::string t = jvx_current_time_get();
    EXPECT_EQ(t.find(' '), std::string::npos);
    EXPECT_EQ(t.find(':'), std::string::npos);
    EXPECT_NE(t.find('_'), std::string::npos);
}
