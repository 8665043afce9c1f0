// Port counters and rates against the emulator: show port statistics in its
// four views, clear port statistics, show port statistics fec; and the
// formatters of counters, rates and BER values.
#include <sstream>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "commands/port/port_stats.h"
#include "tests/card/card_test_util.h"

namespace {

using cardtest::CardCmd;
using cardtest::dashes;

// Values below 1000 print bare; from 1000 up they are divided and shown with two decimals. 999999
// stays in K as "1000.00 K" because it is below 1000000.
TEST(PortStatsFormat, RateTexts) {
    const std::pair<uint64_t, const char*> cases[] = {
        {0, "0 "},           {999, "999 "},         {1000, "1.00 K"},         {1234, "1.23 K"},
        {999999, "1000.00 K"}, {1000000, "1.00 M"}, {999999999, "1000.00 M"}, {1000000000, "1.00 G"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(port_rate_to_str(value), text) << value;
}

// With the exponent field 16 (0x8000), mantissa 5 prints as 5e-8. Mantissa 123 at the same field
// prints as 1e-6, keeping only one digit. An all-zero value gives 0e-24.
TEST(PortStatsFormat, BerTexts) {
    const std::pair<uint16_t, const char*> cases[] = {
        {0, "0e-24"}, {16 << 11 | 5, "5e-8"}, {16 << 11 | 123, "1e-6"}, {0xffff, "2e10"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(format_mantissa_exponent(value), text) << value;
    // The FEC stat names run from index 0 to 87, and 87 is the last named one.
    EXPECT_EQ(port_fec_stat_to_str(0), "RSFEC_CORRECTABLE_SYMBOLS_CH0");
    EXPECT_EQ(port_fec_stat_to_str(53), "PORT_STATS_FEC_CODEWORD_ERROR_BIN_15");
    EXPECT_EQ(port_fec_stat_to_str(87), "FEC_BITS_TOTAL");
}

TEST(PortStatsFormat, NamesAndAnomalies) {
    // Indices 100 and 101 share one name, and 109 is past the table.
    EXPECT_STREQ(port_mac_stat_to_str(100), "FRAMES_RX_ALIGNMENT_ERRORS");
    EXPECT_STREQ(port_mac_stat_to_str(101), "FRAMES_RX_ALIGNMENT_ERRORS");
    EXPECT_STREQ(port_mac_stat_to_str(109), "UNKNOWN");

    port_stats_s rec{};
    rec.counters[0] = 5;   // FRAMES_RX_OK: not an anomaly
    rec.counters[87] = 9;  // RX_PAUSE_1US_COUNT: neither
    std::string out;
    // The return value counts the lines written. A counter that is neither an anomaly nor a
    // link-down count adds nothing.
    EXPECT_EQ(print_port_stats_anomalies(rec, &out), 0);
    EXPECT_EQ(out, "");
    rec.link_down_count = 3;
    EXPECT_EQ(print_port_stats_anomalies(rec, &out), 1);
    // The name is padded to 28 columns and the value to 14.
    EXPECT_EQ(out, "Number of link down events  3             \n");
    out.clear();
    rec.counters[86] = 7;
    rec.counters[2] = 1;
    // The link-down line comes first, then the counters in index order, whatever order they were
    // set in.
    print_port_stats_anomalies(rec, &out);
    EXPECT_EQ(out,
              "Number of link down events  3             \n"
              "FRAMES_RX_BAD_FCS           1             \n"
              "RX_PRIPAUSE_7_1US_COUNT     7             \n");
}

class PortStats : public CardCmd {
  protected:
    void SetUp() override {
        CardCmd::SetUp();
        set(0, "mac", "02:00:00:00:00:01");
        set(1, "mac", "02:00:00:00:00:02");
    }
    // Builds a port line for card 0 only: the UUID and eth1/n name are fixed for that card.
    static std::string port_line(int n) {
        return "Port : 02000000-0001-4242-4242-0000110" + std::to_string(n) + "0000 (eth1/" + std::to_string(n) +
               ")\n";
    }
    // Builds the per-card heading: the card UUID and its BDF in parentheses, followed by a blank
    // line.
    std::string head(int card) const { return "NIC : " + uuid(card) + " (" + cards[card].bdf + ")\n\n"; }
};

TEST_F(PortStats, CountersTextAndJson) {
    auto r = tarvok({"show", "port", "statistics", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    // The emulator's port n counts n * 1000 + i + 1 in counter i.
    std::string block = port_line(1) + dashes(42) + "Field                       Count         \n" + dashes(42);
    // There are 109 counter rows, indices 0 through 108, each padded the same way as the formatter
    // pads them.
    for (int i = 0; i < 109; i++) {
        char line[128];
        snprintf(line, sizeof(line), "%-28s\t%-14d\n", port_mac_stat_to_str(static_cast<uint8_t>(i)), 1000 + i + 1);
        block += line;
    }
    block += dashes(85) + "\n";
    // An rfind at position 0 acts as a prefix test. The output must start with card 0's first port
    // block and run straight into port 2.
    EXPECT_EQ(r.out.rfind("\n" + head(0) + block + port_line(2), 0), 0u) << r.out.substr(0, 600);

    r = tarvok({"show", "port", "statistics", "-c", uuid(0), "-j"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    boost::property_tree::ptree doc;
    boost::property_tree::read_json(in, doc);
    const auto& port = doc.get_child("nic").front().second.get_child("port").front().second;
    EXPECT_EQ(port.get<std::string>("spec.id"), "02000000-0001-4242-4242-000011010000");
    const auto& stats = port.get_child("statistics");
    // There are 108 keys, not 109, because indices 100 and 101 map to one name. The later index's
    // value, 1000 + 101 + 1 = 1102, is the one kept.
    EXPECT_EQ(stats.size(), 108u);
    EXPECT_EQ(stats.count("frames_rx_alignment_errors"), 1u);
    EXPECT_EQ(stats.get<std::string>("frames_rx_alignment_errors"), "1102");  // index 101's
    EXPECT_EQ(stats.get<std::string>("frames_rx_ok"), "1001");
}

TEST_F(PortStats, InternalAndAnomalies) {
    auto r = tarvok({"show", "port", "statistics", "--internal", "--anomalies", "-j"});
    // The option clash is caught before any card output, so stdout stays empty.
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "ERROR - \"--internal\" and \"--anomalies\" are mutually exclusive options\n");
    EXPECT_EQ(r.out, "");

    set(0, "port", "1 last_down=10 link_downs=4 bringup=-3");
    set(0, "port", "2 last_down=9223372036854775807");
    // TZ=UTC fixes the printed date, so last_down 10 shows as 1970-01-01 00:00:10.
    r = tarvok({"show", "port", "statistics", "-c", uuid(0), "--internal", "-j"}, {"TZ=UTC"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Port 2 was given only last_down. Its link-down count 1 and bringup 5 are the emulator's own
    // values, and its maximal int64 timestamp prints as a bare number rather than as a date.
    EXPECT_EQ(r.out, "\n" + head(0) + port_line(1) +
                         "  Number of link down events     : 4\n"
                         "  Last down timestamp            : 1970-01-01 00:00:10\n"
                         "  Bringup duration (in secs)     : -3\n" +
                         dashes(85) + "\n" + port_line(2) +
                         "  Number of link down events     : 1\n"
                         "  Last down timestamp            : 9223372036854775807\n"
                         "  Bringup duration (in secs)     : 5\n" +
                         dashes(85) + "\n");

    // Rates asked for: the internal view has no counters to show.
    r = tarvok({"show", "port", "statistics", "--internal", "--rate"});
    // With --internal and --rate together, only the leading newline is printed.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n");
}

TEST_F(PortStats, ClearThenNoAnomalies) {
    emu::ctl("log clear");
    auto r = tarvok({"clear", "port", "statistics", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    // A reset prints one Successful line per card, not a statistics block.
    EXPECT_EQ(r.out, "\n" + prefix(0) + "Successful\n\n");
    EXPECT_EQ(sent(0, 17, 0x10003), std::vector<std::string>{"00000000"});
    EXPECT_TRUE(sent(0, 19, 0x10001).size() <= 1u);  // selection only: the worker needs no prefix

    r = tarvok({"show", "port", "statistics", "-c", uuid(0), "--anomalies"});
    EXPECT_EQ(r.status, 0) << r.err;
    // After the reset, card 0's anomaly view has port headers and rules but no rows.
    EXPECT_EQ(r.out, "\n" + head(0) + port_line(1) + dashes(85) + "\n" + port_line(2) + dashes(85) + "\n");
    // Card 1 was not reset.
    r = tarvok({"show", "port", "statistics", "-c", uuid(1), "--anomalies"});
    EXPECT_NE(r.out.find("FRAMES_RX_BAD_FCS"), std::string::npos);
}

TEST_F(PortStats, ClearFailures) {
    emu::ctl(emu::fault(0, k_port_metrics_reset_msg, "status 11"));
    auto r = tarvok({"clear", "port", "statistics"});
    EXPECT_EQ(r.status, 255);
    // Only card 0 fails, yet the exit status is 255. Card 1's Successful line is still printed
    // after card 0's Unsuccessful.
    EXPECT_EQ(r.out, "\n" + prefix(0) + "Unsuccessful\n" + prefix(1) + "Successful\n\n\n");
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Failed to reset port statistics, status 11\n");

    // Both named ports fail: both are tried, the second is reported.
    emu::ctl("fault clear");
    emu::ctl(emu::fault(0, k_port_metrics_reset_msg, "status 5"));
    emu::ctl("log clear");
    r = tarvok({"clear", "port", "statistics", "-p",
                "02000000-0001-4242-4242-000011010000,02000000-0001-4242-4242-000011020000"});
    EXPECT_EQ(r.status, 255);
    // Both named ports are requested, in order, even though the first one fails.
    EXPECT_EQ(sent(0, 17, 0x10003), (std::vector<std::string>{"00000111", "00000211"}));
    // Only the last failure is reported, and it names its ifindex.
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Failed to reset port statistics, ifindex 0x11020000, status 5\n");

    // IPC errors are never ignored here; a short reply names its size.
    const std::pair<std::string, std::string> cases[] = {
        {emu::fault(0, k_port_metrics_reset_msg, "errno 7"), "ERROR - Failed to reset port statistics, err 7\n"},
        {emu::fault(0, k_port_metrics_reset_msg, "size 2"), "ERROR - PORT_METRICS_RESET IPC response size 2 doesn't match expected size 4\n"},
    };
    for (const auto& [fault, text] : cases) {
        emu::ctl("fault clear");
        emu::ctl(fault);
        // IGNORE_IPC_ERR=1 is set, yet a transport error or a wrong reply size still fails the
        // card with status 255.
        r = tarvok({"clear", "port", "statistics", "-c", uuid(0)}, {"IGNORE_IPC_ERR=1"});
        EXPECT_EQ(r.status, 255) << fault;
        EXPECT_EQ(r.err, prefix(0) + text);
    }
}

TEST_F(PortStats, Rates) {
    set(0, "port", "1 tx_pps=1234 tx_Bps=125000000 rx_pps=0 rx_Bps=124999");
    // Bytes per second are multiplied by 8 before formatting. 125000000 gives 1.00 Gbps, and
    // 124999 gives 999992, shown as 999.99 Kbps.
    auto r = tarvok({"show", "port", "statistics", "-p", "02000000-0001-4242-4242-000011010000", "--rate"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + head(0) + port_line(1) +
                         "Tx packets per second    : 1.23 Kpps\n"
                         "Tx bits per second       : 1.00 Gbps\n"
                         "Rx packets per second    : 0 pps\n"
                         "Rx bits per second       : 999.99 Kbps\n" +
                         dashes(85) + "\n");
    r = tarvok({"show", "port", "statistics", "-p", "02000000-0001-4242-4242-000011010000", "--rate", "-j"});
    // In JSON the rate keeps its unit text rather than a bare number.
    EXPECT_NE(r.out.find("\"tx_bps\": \"1.00 Gbps\""), std::string::npos) << r.out;
}

TEST_F(PortStats, CounterFailures) {
    // A reply a byte short fails the card, also with IPC errors ignored; a
    // port answered with 11 is left out.
    emu::ctl(emu::fault(0, k_port_metrics_get_msg, "short 1"));
    auto r = tarvok({"show", "port", "statistics", "-j"}, {"IGNORE_IPC_ERR=1"});
    EXPECT_EQ(r.status, 255);
    // A reply one byte short reports 919 against the expected 920. Card 0 then vanishes from the
    // output while card 1 is still shown.
    EXPECT_EQ(r.err, prefix(0) + "ERROR - PORT_METRICS_GET IPC response size 919 doesn't match expected size 920\n");
    EXPECT_NE(r.out.find(uuid(1)), std::string::npos);
    EXPECT_EQ(r.out.find(uuid(0)), std::string::npos);

    emu::ctl("fault clear");
    emu::ctl(emu::fault(0, k_port_rate_metrics_get_msg, "status 11 times=1"));
    emu::ctl(emu::fault(1, k_port_rate_metrics_get_msg, "status 3 skip=1"));
    // Card 0's first port fails with status 11 and is dropped without an error line. Card 1's
    // second port fails with status 3, and that failure is both reported and turns the exit status
    // to 255.
    r = tarvok({"show", "port", "statistics", "--rate"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(1) + "ERROR - Failed to get Port rate statistics, status : 3\n");
    EXPECT_EQ(r.out.find(port_line(1)), std::string::npos);
    EXPECT_NE(r.out.find(port_line(2)), std::string::npos);
}

TEST_F(PortStats, FecJsonAndText) {
    set(0, "port", "1 media_mask=01000080 host_mask=00000000 ber_media0=0,0,0,0x8005 ber_media3=1,1,1,1");
    set(0, "port", "1 ber_media7=0,0xffff,0,0");
    const std::string port2_ber_fails = emu::fault(0, k_port_pre_fec_ber_get_msg, "status 2 skip=1 times=1");
    emu::ctl(port2_ber_fails);
    // Port 2's BER request fails with status 2, yet the command still returns 0.
    auto r = tarvok({"show", "port", "statistics", "fec", "-c", uuid(0), "-j"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    boost::property_tree::ptree doc;
    boost::property_tree::read_json(in, doc);
    const auto& ports = doc.get_child("nic").front().second.get_child("port");
    ASSERT_EQ(ports.size(), 2u);
    const auto& p1 = ports.front().second;
    // There are 88 FEC counters, one for each name from index 0 to 87.
    EXPECT_EQ(p1.get_child("statistics").size(), 88u);
    EXPECT_EQ(p1.get<std::string>("statistics.fec_bits_total"), "187");
    const auto& ber = p1.get_child("pre_fec_ber");
    // This is two lanes times curr, min, avg and max. ber_media3 was set but does not appear,
    // because its lane is outside the mask.
    EXPECT_EQ(ber.size(), 8u);  // media lanes 0 and 7
    // The value 0x8005 is exponent field 16 with mantissa 5, which gives 5e-8.
    EXPECT_EQ(ber.get<std::string>("media_lane0_curr"), "5e-8");
    EXPECT_EQ(ber.get<std::string>("media_lane7_max"), "2e10");
    // A port whose BER request failed has no pre_fec_ber key in JSON, rather than an empty one.
    EXPECT_EQ(ports.back().second.count("pre_fec_ber"), 0u);

    emu::ctl("fault clear");
    emu::ctl(port2_ber_fails);
    r = tarvok({"show", "port", "statistics", "fec", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Pre-FEC BER                             (curr/min/avg/max)\n"
                         "Pre-FEC BER Media Lane0                 5e-8/0e-24/0e-24/0e-24\n"
                         "Pre-FEC BER Media Lane7                 0e-24/0e-24/0e-24/2e10\n" +
                         dashes(85)),
              std::string::npos)
        << r.out;
    // In text, the failed port shows "Unsupported" in place of the BER rows.
    EXPECT_NE(r.out.find("Pre-FEC BER                             Unsupported   \n" + dashes(85)), std::string::npos);
    EXPECT_TRUE(r.out.ends_with(dashes(85) + "\n\n"));

    emu::ctl("fault clear");
    emu::ctl(emu::fault(0, k_port_fec_stats_get_msg, "short 1"));
    r = tarvok({"show", "port", "statistics", "fec", "-c", uuid(0)});
    EXPECT_EQ(r.status, 255);
    // A FEC reply one byte short fails card 0, and the message gives 711 against the expected 712.
    EXPECT_EQ(r.err, prefix(0) + "ERROR - PORT_FEC_STATS_GET IPC response size 711 doesn't match expected size 712\n");
}

TEST_F(PortStats, EmulatorRefusesBadCounterFields) {
    // Each field is out of range or malformed for the emulator: an index past 108 or 87, a short
    // mask, host lane 8, three BER values, an unknown key, a negative rate, or non-numeric text.
    // This keeps the fixture's own settings honest.
    for (const char* bad : {"1 c109=1", "1 c-1=1", "1 f88=1", "1 media_mask=0100", "1 ber_host8=1,1,1,1",
                            "1 ber_media0=1,1,1", "1 ber=2", "1 tx_pps=-1", "1 last_down=x"}) {
        std::string answer;
        EXPECT_FALSE(emu::ctl_try({"set", "0", "port", bad}, &answer)) << bad;
    }
}

}  // namespace
