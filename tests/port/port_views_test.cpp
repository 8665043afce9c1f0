// The port views show port temperature and show port internal mac against
// the emulator: the temperature marks and N/A rules, the MAC record, and the
// ports and cards that fail or are left out.
#include "cardmsg/jvx_port_msg.h"
#include "tests/port/port_views_util.h"

namespace {

using namespace porttest;

// --- show port temperature ---

TEST_F(PortViews, TemperatureMarksAndNotAvailable) {
    // Each case sets port 1's temperature t, warning threshold w and alarm threshold a. text_value
    // is the expected Temperature value in the text view, and json_na says whether the JSON view
    // prints N/A for all three values.
    struct case_s {
        unsigned t, w, a;
        std::string text_value;  // the Temperature line's value
        bool json_na;
    };
    // From these cases, t at or above w adds WARNING and t at or above a adds CRITICAL. A zero
    // threshold only drops its own check: {95, 0, 90} is still CRITICAL. The JSON turns to N/A as
    // soon as either threshold is zero, while the text shows N/A only when both are.
    const std::vector<case_s> cases = {
        {65, 70, 85, "65", false},
        {70, 70, 85, "70  [WARNING]", false},
        {85, 70, 85, "85  [CRITICAL]", false},
        {75, 70, 0, "75  [WARNING]", true},
        {95, 0, 90, "95  [CRITICAL]", true},
        {40, 0, 0, "N/A", true},
    };
    for (const auto& c : cases) {
        // Names the failing case by its three numbers, since the loop reuses one test body.
        SCOPED_TRACE(cfmt("%u %u %u", c.t, c.w, c.a));
        // Rewrites only port 1 of card 0 in the emulator. The next case overwrites the same
        // fields, so no reset is needed between cases.
        port(0, cfmt("1 temp=%u temp_warning=%u temp_alarm=%u", c.t, c.w, c.a));
        auto r = tarvok({"show", "port", "temperature", "-p", port_uuid(0, 1)});
        EXPECT_EQ(r.status, 0) << r.err;
        // Only when both thresholds are zero do the threshold lines read N/A. For {75, 70, 0} the
        // text still prints 70 and 0, even though that case's JSON is all N/A.
        const bool both_zero = c.w == 0 && c.a == 0;
        // The labels are padded to 30 columns. The ifindex 0x11010000 belongs to port 1 of card 0,
        // and the block closes with 85 dashes.
        const std::string text = "\n" + nic(0) + cfmt("%-30s : %s\n", "Id", port_uuid(0, 1).c_str()) +
                                 cfmt("%-30s : 0x11010000\n", "ifindex") +
                                 cfmt("%-30s : %s\n", "Temperature (in C)", c.text_value.c_str()) +
                                 cfmt("%-30s : %s\n", "Warning temperature (in C)",
                                      both_zero ? "N/A" : std::to_string(c.w).c_str()) +
                                 cfmt("%-30s : %s\n", "Alarm temperature (in C)",
                                      both_zero ? "N/A" : std::to_string(c.a).c_str()) +
                                 dashes(85) + "\n";
        EXPECT_EQ(r.out, text);

        // The same port again with -j. The checks below look for single fields instead of
        // comparing the whole document.
        r = tarvok({"show", "port", "temperature", "-p", port_uuid(0, 1), "-j"});
        EXPECT_EQ(r.status, 0) << r.err;
        // The JSON writer escapes the slash.
        const auto value = [&](unsigned v) { return c.json_na ? std::string("N\\/A") : std::to_string(v); };
        // Each search includes the trailing ",\n", which pins the line's ending. alarm_temperature
        // has no comma, so it must be the last field.
        EXPECT_NE(r.out.find("\"id\": \"" + port_uuid(0, 1) + "\",\n") , std::string::npos) << r.out;
        // The JSON gives the ifindex as a decimal string: 0x11010000 = 285212672 + 65536 =
        // 285278208.
        EXPECT_NE(r.out.find("\"ifindex\": \"285278208\",\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\"temperature\": \"" + value(c.t) + "\",\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\"warning_temperature\": \"" + value(c.w) + "\",\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\"alarm_temperature\": \"" + value(c.a) + "\"\n"), std::string::npos) << r.out;
        // The marks appear only in the text view. The JSON value is the bare number or N/A.
        EXPECT_EQ(r.out.find("WARNING"), std::string::npos);
    }
}

TEST_F(PortViews, TemperatureLeftOutAndFailing) {
    // A port answering status 11 is shown in neither view.
    emu::ctl(emu::fault(0, k_port_temperature_metrics_get_msg, "status 11 times=1"));
    auto r = tarvok({"show", "port", "temperature", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find(port_uuid(0, 1)), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(port_uuid(0, 2)), std::string::npos) << r.out;

    // A card without a port shown: its empty line, and an empty "port".
    emu::ctl("fault clear");
    // With no times limit, every port of card 1 answers status 11, which leaves the card with
    // nothing to show.
    emu::ctl(emu::fault(1, k_port_temperature_metrics_get_msg, "status 11"));
    r = tarvok({"show", "port", "temperature", "-c", uuid(1)});
    EXPECT_EQ(r.status, 0) << r.err;
    // Only the card's blank lines remain. No NIC header is printed for it.
    EXPECT_EQ(r.out, "\n\n");
    r = tarvok({"show", "port", "temperature", "-j"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The card stays in the JSON, but its "port" is an empty string, not an empty list.
    EXPECT_NE(r.out.find("\"id\": \"" + uuid(1) + "\",\n            \"port\": \"\"\n"), std::string::npos) << r.out;

    // A 39-byte reply fails the card with the size text.
    emu::ctl("fault clear");
    // "short 1" cuts one byte off the reply, which gives the 39 against 40 in the error.
    emu::ctl(emu::fault(0, k_port_temperature_metrics_get_msg, "short 1"));
    r = tarvok({"show", "port", "temperature"});
    // One failed card makes the exit status 255, while the other card is still printed below.
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err,
              prefix(0) + "ERROR - PORT_TEMPERATURE_METRICS_GET IPC response size 39 doesn't match expected size 40\n");
    EXPECT_EQ(r.out.find(uuid(0)), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(nic(1)), std::string::npos) << r.out;
}

// --- show port internal mac ---

std::string mac_block(const std::string& nic, unsigned phy, const std::vector<unsigned>& values,
                      const std::vector<unsigned>& regs) {
    // The values vector must hold 14 entries: these 12 labels printed in decimal, then the Tx and
    // Rx lane maps. The regs vector needs 8.
    static const char* const labels[] = {"MAC channel",     "Speed",           "MTU",
                                         "Pause",           "Tx pause enable", "Rx pause enable",
                                         "Number of lanes", "FEC",             "Loopback",
                                         "Tx pad enable",   "Rx pad enable",   "Force global init"};
    static const char* const reg_labels[] = {
        "MAC Tx channel mode",   "MAC Rx channel mode",   "MAC Tx channel config",
        "MAC Rx channel config", "MAC Tx channel status", "MAC Rx channel status",
        "MAC Tx channel interrupt status", "MAC Rx channel interrupt status"};
    // The MAC labels are padded to 25 columns, or 23 after the two-space indent of the description
    // lines.
    std::string s = nic + cfmt("%-25s : %u\n", "Phy port", phy) + cfmt("%-25s\n", "MAC info descriptions");
    for (size_t i = 0; i < 12; i++) s += cfmt("  %-23s : %u\n", labels[i], values[i]);
    // Lane maps are printed as 8 upper-case hex digits, so 0xf reads 0x0000000F.
    s += cfmt("  %-23s : 0x%08X\n", "Tx lane map", values[12]) + cfmt("  %-23s : 0x%08X\n", "Rx lane map", values[13]);
    // Each register gets its own preceding blank line and 14 lower-case hex digits, so 0xabc reads
    // 0x00000000000abc.
    for (size_t i = 0; i < 8; i++) s += cfmt("\n%-25s : 0x%014x\n", reg_labels[i], regs[i]);
    return s + dashes(80) + "\n";
}

TEST_F(PortViews, MacInformation) {
    set(0, "port_count", "3");
    // mac_flags=0x1f sets all five flag fields to 1: Tx/Rx pause, Tx/Rx pad and force global init.
    // 0xe0, which has none of the low five bits, sets them all to 0 on port 3.
    port(0, "2 mac_flags=0x1f tx_lane_map=0xf rx_lane_map=0xabcdef12 tx_ch_mode=0xabc rx_ch_intr=0xffffffff");
    port(0, "3 mac_flags=0xe0 mac_speed=100000 mac_mtu=1500 mac_pause=2 mac_loopback=1 mac_lanes=2 mac_fec=1");
    auto r = tarvok({"show", "port", "internal", "mac", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The emulator's default: pad Tx, pause both ways, lanes 0xF.
    const std::vector<unsigned> regs = {3, 3, 0x2400, 0x2400, 1, 1, 0, 0};
    const std::string p1 = mac_block(nic(0), 1, {0, 200000, 9216, 1, 1, 1, 4, 2, 0, 1, 0, 0, 0xf, 0xf}, regs);
    const std::string p2 = mac_block(nic(0), 2, {0, 200000, 9216, 1, 1, 1, 4, 2, 0, 1, 1, 1, 0xf, 0xabcdef12},
                                     {0xabc, 3, 0x2400, 0x2400, 1, 1, 0, 0xffffffff});
    const std::string p3 = mac_block(nic(0), 3, {0, 100000, 1500, 2, 0, 0, 2, 1, 1, 0, 0, 0, 0xf, 0xf}, regs);
    // One leading blank line, then the blocks in port order, each under its own NIC header.
    EXPECT_EQ(r.out, "\n" + p1 + p2 + p3);
    EXPECT_NE(r.out.find("  Tx lane map             : 0x0000000F\n"), std::string::npos);
    EXPECT_NE(r.out.find("MAC Tx channel mode       : 0x00000000000abc\n"), std::string::npos);

    // Status 11 prints like status 0.
    emu::ctl(emu::fault(0, k_port_mac_info_msg, "status 11 times=1"));
    r = tarvok({"show", "port", "internal", "mac", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + p1 + p2 + p3);
    emu::ctl("fault clear");

    // Only the named ports are asked; a card failing reaches stderr.
    emu::ctl(emu::fault(1, k_port_mac_info_msg, "errno 7"));
    emu::ctl("log clear");
    // Ports are named by UUID, comma-separated, and may span both cards.
    r = tarvok({"show", "port", "internal", "mac", "-p", port_uuid(0, 2) + "," + port_uuid(1, 1)});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(1) + "ERROR - Failed to get port mac info, err : 7\n");
    // Only port 2's block is printed, since card 1 failed before any of its ports could be shown.
    EXPECT_EQ(r.out, "\n\n" + p2);
    // Exactly one MAC request reached card 0, so ports 1 and 3 were never asked.
    EXPECT_EQ(sent(0, 17, 0x10019), std::vector<std::string>{"00000211"});

    // A reply a byte short fails also with IPC errors ignored.
    emu::ctl("fault clear");
    emu::ctl(emu::fault(0, k_port_mac_info_msg, "short 1"));
    // IGNORE_IPC_ERR does not cover a size mismatch: 75 bytes against 76 still fails the card.
    r = tarvok({"show", "port", "internal", "mac", "-c", uuid(0)}, {"IGNORE_IPC_ERR=1"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(0) + "ERROR - PORT_MAC_INFO IPC response size 75 doesn't match expected size 76\n");
    EXPECT_EQ(r.out, "\n\n");

    // The group prints its usage, without an error text.
    r = tarvok({"show", "port", "internal"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "");
    // rfind(..., 0) == 0 checks that the output starts with the usage header.
    EXPECT_EQ(r.out.rfind("Usage:\n  tarvok show port internal", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("  mac "), std::string::npos) << r.out;
}

}  // namespace
