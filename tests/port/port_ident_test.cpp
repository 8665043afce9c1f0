// Port names, the port record's layout and value texts, and how --port picks
// cards and ports.
#include <cstring>

#include "commands/port/port_info.h"
#include "tests/card/card_test_util.h"

namespace {

using cardtest::CardCmd;

// Zero yields the dash; every other ifindex is paired with the exact name the formatter must
// print, with and without a third number after the slash pair.
TEST(PortIdentity, IfindexNames) {
    const std::vector<std::pair<uint32_t, std::string>> cases = {
        {0, "-"},
        {0x11010000, "eth1/1"},
        {0x11010002, "eth1/1/2"},
        {0xD2030004, "crypto2/3/4"},
        {0x01010000, "none1/1"},
        {0xF0010002, "none0/1/2"},
        {0xB1FF0000, "internal-mgmt1/255"},
        {0xE00000FF, "none0/0/255"},
    };
    for (const auto& [ifindex, name] : cases) EXPECT_EQ(port_ifindex_to_name(ifindex), name) << std::hex << ifindex;
}

// The record as bytes at the offsets the card lays them out: a misplaced
// field would pass both the host and the emulator, which share the struct.
TEST(PortRecord, GoldenReply) {
    // The 928 bytes match the PORT_INFO reply size that the update tests expect. The memcpy into
    // the struct below reads sizeof(r) bytes from this buffer.
    uint8_t raw[928] = {};
    const uint8_t cfg[] = {0x4a, 0x15, 0x00, 0x00};  // MGMT, 10G, UP, FC, LINK, short loopback MAC, 0 lanes
    memcpy(raw + 12, cfg, 4);
    raw[16] = 0x64;                                   // debounce 100
    // Read as a little-endian 16-bit value, bytes 00 24 give 0x2400, which is 9216.
    raw[18] = 0x00, raw[19] = 0x24;                   // MTU 9216
    raw[20] = 0x05;                                   // tx pause, auto-negotiation
    raw[24] = 7;                                      // physical port
    // Each term places one operational field at its shift. The asserts below read each field back
    // through a PORT_OPER_* mask, so a mask that moves changes a result here.
    const uint32_t oper = 2u | 24u << 2 | 1u << 7 | 2u << 9 | 8u << 11 | 8u << 17 | 1u << 21 | 0x303u << 22;
    memcpy(raw + 28, &oper, 4);
    raw[32] = 3;                                      // link-down events
    // ID 5 sits in the low bits, channel 9 from bit 6 and transceiver loopback 6 from bit 12. The
    // asserts read these back as 5, 9 and "XCVR-MEDIA-INPUT".
    const uint16_t mac_word = 5 | 9 << 6 | 6 << 12;
    memcpy(raw + 36, &mac_word, 2);
    const uint8_t mac[6] = {0x02, 0x4b, 0x56, 0xa0, 0x01, 0x12};
    memcpy(raw + 38, mac, 6);
    // The transceiver kind takes the low three bits (4) and the state starts at bit 3 (19).
    raw[44] = 4 | 19 << 3;                            // QSFP_CMIS, SPROM-MODULE-LOS
    // xcvr_pid 115 must print as "QSFP-100G-DR".
    raw[45] = 115;
    // These are the current, warning and alarm temperatures, read back as 45, 70 and 80.
    raw[312] = 45, raw[320] = 70, raw[328] = 80;

    port_info_get_rsp_s r;
    memcpy(&r, raw, sizeof(r));
    EXPECT_STREQ(port_type_to_str(port_bits_get(r.cfg, PORT_CFG_TYPE)), "MGMT");
    EXPECT_STREQ(port_speed_to_str(port_bits_get(r.cfg, PORT_CFG_SPEED)), "10G");
    EXPECT_STREQ(port_state_to_str(port_bits_get(r.cfg, PORT_CFG_ADMIN_STATE)), "UP");
    EXPECT_STREQ(port_fec_to_str(port_bits_get(r.cfg, PORT_CFG_FEC)), "FC");
    EXPECT_STREQ(port_pause_to_str(port_bits_get(r.cfg, PORT_CFG_PAUSE)), "LINK");
    EXPECT_STREQ(port_loopback_to_str(port_info_loopback(r)), "MAC");
    EXPECT_EQ(port_bits_get(r.cfg, PORT_CFG_LANES), 0u);
    EXPECT_EQ(r.debounce_ms, 100);
    EXPECT_EQ(r.mtu, 9216);
    EXPECT_EQ(port_bits_get(r.cfg_flags, PORT_CFG_TX_PAUSE), 1u);
    EXPECT_EQ(port_bits_get(r.cfg_flags, PORT_CFG_RX_PAUSE), 0u);
    EXPECT_EQ(port_bits_get(r.cfg_flags, PORT_CFG_AUTONEG), 1u);
    EXPECT_EQ(r.physical_port, 7u);
    EXPECT_STREQ(port_state_to_str(port_bits_get(r.oper, PORT_OPER_STATUS)), "DOWN");
    EXPECT_STREQ(port_link_fsm_state_to_str(port_bits_get(r.oper, PORT_OPER_FSM_STATE)), "UP");
    EXPECT_STREQ(port_fec_to_str(port_bits_get(r.oper, PORT_OPER_FEC)), "FC");
    EXPECT_STREQ(port_cable_to_str(port_bits_get(r.oper, PORT_OPER_CABLE)), "Fiber");
    EXPECT_EQ(port_bits_get(r.oper, PORT_OPER_LANES), 8u);
    EXPECT_STREQ(port_speed_to_str(port_bits_get(r.oper, PORT_OPER_SPEED)), "400G");
    EXPECT_EQ(port_bits_get(r.oper, PORT_OPER_AUTONEG), 1u);
    EXPECT_STREQ(port_down_reason_to_str(port_info_down_reason(r)), "Transceiver removed");  // low 8 bits of 0x303
    EXPECT_EQ(r.link_down_count, 3u);
    EXPECT_EQ(port_bits_get(r.mac_word, PORT_MAC_ID), 5u);
    EXPECT_EQ(port_bits_get(r.mac_word, PORT_MAC_CHANNEL), 9u);
    EXPECT_STREQ(port_loopback_to_str(port_bits_get(r.mac_word, PORT_MAC_XCVR_LOOPBACK)), "XCVR-MEDIA-INPUT");
    EXPECT_EQ(port_mac_str(r.mac), "02:4b:56:a0:01:12");
    EXPECT_STREQ(xcvr_kind_to_str(port_bits_get(r.xcvr, PORT_XCVR_KIND)), "QSFP_CMIS");
    EXPECT_STREQ(xcvr_state_to_str(port_bits_get(r.xcvr, PORT_XCVR_STATE)), "SPROM-MODULE-LOS");
    EXPECT_STREQ(xcvr_type_to_str(r.xcvr_pid), "QSFP-100G-DR");
    EXPECT_EQ(r.temperature, 45u);
    EXPECT_EQ(r.warning_temperature, 70u);
    EXPECT_EQ(r.alarm_temperature, 80u);

    // A loopback byte of its own wins over the short form.
    r.loopback = 7;
    // The short form in cfg still says MAC, so this checks that the separate byte takes
    // precedence.
    EXPECT_STREQ(port_loopback_to_str(port_info_loopback(r)), "XCVR-MEDIA-OUTPUT");
}

// Each name table is probed just inside and just outside its named range. The fallback text
// differs between tables, so "Unknown" and "UNKNOWN" are both checked as written. Speed 0 and 10
// both give "default".
TEST(PortRecord, CodesWithoutNames) {
    EXPECT_STREQ(port_down_reason_to_str(1), "Unknown");
    EXPECT_STREQ(port_down_reason_to_str(17), "Unknown");
    EXPECT_STREQ(port_down_reason_to_str(16), "MAC not synced");
    EXPECT_STREQ(xcvr_state_to_str(5), "UNKNOWN");
    EXPECT_STREQ(xcvr_state_to_str(20), "UNKNOWN");
    EXPECT_STREQ(xcvr_kind_to_str(6), "Unknown");
    EXPECT_STREQ(xcvr_type_to_str(0), "UNKNOWN");
    EXPECT_STREQ(xcvr_type_to_str(58), "UNKNOWN");
    EXPECT_STREQ(xcvr_type_to_str(96), "UNKNOWN");
    EXPECT_STREQ(xcvr_type_to_str(116), "UNKNOWN");
    EXPECT_STREQ(xcvr_type_to_str(1), "QSFP-100G-CR4");
    EXPECT_STREQ(xcvr_type_to_str(100), "OSFP-400G-FR4");
    EXPECT_STREQ(port_link_fsm_state_to_str(33), "SHUTDOWN");
    EXPECT_STREQ(port_link_fsm_state_to_str(36), "UNKNOWN");
    EXPECT_STREQ(port_link_fsm_state_to_str(38), "WAIT_MDI_RECONFIG");
    EXPECT_STREQ(port_link_fsm_state_to_str(42), "WAIT_PMA_RESYNC_RX");
    EXPECT_STREQ(port_link_fsm_state_to_str(43), "UNKNOWN");
    EXPECT_STREQ(port_speed_to_str(0), "default");
    EXPECT_STREQ(port_speed_to_str(10), "default");
    EXPECT_STREQ(port_loopback_to_str(8), "NONE");
}

// --- --port ---

class PortSelect : public CardCmd {
  protected:
    // Both cards get distinct MACs and card 1 gets three ports. The log is cleared so that sent()
    // sees only the requests made by the test itself.
    void SetUp() override {
        CardCmd::SetUp();
        set(0, "mac", "02:00:00:00:00:01");
        set(1, "mac", "02:00:00:00:00:02");
        set(1, "port_count", "3");
        emu::ctl("log clear");
    }
    // Builds a port UUID from a one-digit card and port. For example, port_of(1, 3) gives
    // "02000000-0002-4242-4242-000011030000". Two-digit values would shift the text.
    static std::string port_of(int card, int n) {
        char text[64];
        snprintf(text, sizeof(text), "02000000-000%d-4242-4242-0000110%d0000", card + 1, n);
        return text;
    }
    // The ifindexes the card was asked about, in order.
    std::vector<std::string> asked(int card) { return sent(card, 17, 0x10000); }
};

TEST_F(PortSelect, PortsPickTheirCardsInTheOrderGiven) {
    // The list includes spaces around a comma, a trailing comma and a repeat of the first port.
    // None of these may cause an error or a second request.
    const std::string list = port_of(1, 3) + " , " + port_of(1, 1) + "," + port_of(0, 2) + "," + port_of(1, 3) + ",";
    // The -c names no real card, yet the command succeeds, so here the ports alone pick the cards.
    auto r = tarvok({"show", "port", "--brief", "-p", list, "-c", "no-such-card"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Card 1 first, with its ports as named, the repeat dropped; then card 0.
    const size_t c1 = r.out.find("NIC : " + uuid(1));
    const size_t c0 = r.out.find("NIC : " + uuid(0));
    ASSERT_NE(c1, std::string::npos) << r.out;
    EXPECT_LT(c1, c0);
    EXPECT_LT(r.out.find(port_of(1, 3)), r.out.find(port_of(1, 1)));
    // Ifindex 0x11030000 travels in little-endian byte order as "00000311", followed by four zero
    // bytes. The order is the order the ports were named, and the duplicate is gone.
    EXPECT_EQ(asked(1), (std::vector<std::string>{"0000031100000000", "0000011100000000"}));
    EXPECT_EQ(asked(0), (std::vector<std::string>{"0000021100000000"}));
    // No request of this second kind reaches either card when ports are named.
    EXPECT_TRUE(sent(0, 17, 0x1000b).empty());
    EXPECT_TRUE(sent(1, 17, 0x1000b).empty());
    // Each card was asked for its MAC once to resolve the list, once for its
    // record, and once by its worker.
    EXPECT_EQ(sent(0, 19, 0x10001).size(), 3u);
    EXPECT_EQ(sent(1, 19, 0x10001).size(), 3u);
}

// Every bad list ends with status 255, an empty stdout and no port query to either card. Cases
// include upper-case hex, an empty element between commas, a changed middle group, and a card
// number that no card carries.
TEST_F(PortSelect, BadListsSelectNothing) {
    struct case_s {
        std::string list;
        std::string err;
    };
    const std::string upper = "02000000-0001-4242-4242-00001101000A";
    const std::vector<case_s> cases = {
        {upper, "ERROR - Invalid UUID \"" + upper + "\"\n"},
        {"02000000-0001-4242-4242-000011010000,,", "ERROR - Invalid UUID \"\"\n"},
        {"02000000-0001-4242-4243-000011010000",
         "ERROR - Failed to find port 02000000-0001-4242-4243-000011010000\n"},
        {"02000000-0009-4242-4242-000011010000",
         "ERROR - Failed to find port 02000000-0009-4242-4242-000011010000\n"},
        {"not-a-uuid", "ERROR - Invalid UUID \"not-a-uuid\"\n"},
    };
    // The log is cleared on each pass so that one case's requests cannot satisfy the next case's
    // empty checks.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        emu::ctl("log clear");
        auto r = tarvok({"show", "port", "-p", c.list});
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(sent(0, 17, 0x10000).empty());
        EXPECT_TRUE(sent(1, 17, 0x10000).empty());
    }
    // A text check fails before any card is asked.
    emu::ctl("log clear");
    // The whole emulator log is checked, not just one message kind, to show that nothing at all
    // was exchanged.
    tarvok({"show", "port", "-p", upper});
    EXPECT_EQ(emu::ctl("log"), "");
}

// A port the card does not have is the card's to refuse.
TEST_F(PortSelect, UnknownIfindexReachesTheCard) {
    // Port 9 on card 0 passes the text checks. The card answers status 4, and the error carries
    // that card's prefix.
    auto r = tarvok({"show", "port", "-p", "02000000-0001-4242-4242-000011090000"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Failed to get port information, status : 4\n");
}

}  // namespace
