// Transceiver views and the EEPROM write against the emulator: show port
// eeprom (the card's page walk and one explicit page), show port transceiver,
// debug update port transceiver eeprom.
#include <sstream>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "cardmsg/jvx_port_msg.h"
#include "commands/port/show_port_transceiver.h"
#include "tests/card/card_test_util.h"

namespace {

using cardtest::CardCmd;
using cardtest::dashes;

const std::string k_port1 = "02000000-0001-4242-4242-000011010000";

// xcvr_eeprom_field_str takes an inclusive byte range of an EEPROM image. Bytes outside the
// printable range become '_', and trailing blanks are dropped. With image[0..9], (0, 9) reads '
// ','A','B',0x7f,0x1f,'C' and four blanks, which gives " AB__C". A range that holds only blanks,
// or whose start lies past its end, gives "". The result is capped at 32 characters.
TEST(XcvrText, EepromFieldText) {
    const uint8_t image[] = {' ', 'A', 'B', 0x7f, 0x1f, 'C', ' ', ' ', ' ', ' '};
    EXPECT_EQ(xcvr_eeprom_field_str(image, 0, 9), " AB__C");  // leading blanks kept, trailing dropped
    EXPECT_EQ(xcvr_eeprom_field_str(image, 6, 9), "");
    // A start past the end (5 > 4) is not swapped: it gives an empty field.
    EXPECT_EQ(xcvr_eeprom_field_str(image, 5, 4), "");
    uint8_t long_text[40];
    memset(long_text, 'x', sizeof(long_text));
    // Forty printable bytes come back as 32 characters, so the cap applies even when the range is
    // longer.
    EXPECT_EQ(xcvr_eeprom_field_str(long_text, 0, 39).size(), 32u);
}

// Each test starts on emulated cards whose MACs are distinct, so the two cards can be told apart.
class Xcvr : public CardCmd {
  protected:
    void SetUp() override {
        CardCmd::SetUp();
        set(0, "mac", "02:00:00:00:00:01");
        set(1, "mac", "02:00:00:00:00:02");
    }
    // This card banner has one space before the colon, unlike the packet-buffer banner. A blank
    // line follows it before the port body.
    std::string head(int card) const { return "NIC : " + uuid(card) + " (" + cards[card].bdf + ")\n\n"; }
};

TEST_F(Xcvr, PageWalk) {
    // With only -c and no -p or page, every cage of card 0 is walked through all its pages.
    auto r = tarvok({"show", "port", "eeprom", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    // Two cages, each with its lower page and upper pages 0 to 3.
    EXPECT_EQ(r.out.rfind("\n" + head(0) + "Port : 1\nPAGE LOW\n18 01 02 03 04 05 06 07    08 09 0a 0b 0c 0d 0e 0f\n", 0),
              0u)
        << r.out;
    // Each page header must appear exactly twice, once per cage. A missing or repeated page
    // changes the count.
    for (const char* page : {"PAGE LOW\n", "\nPAGE HIGH0\n", "\nPAGE HIGH1\n", "\nPAGE HIGH2\n", "\nPAGE HIGH3\n"}) {
        size_t n = 0;
        // Searching from at + 1 counts every occurrence, including ones that would overlap.
        for (size_t at = r.out.find(page); at != std::string::npos; at = r.out.find(page, at + 1)) n++;
        EXPECT_EQ(n, 2u) << page;
    }
    EXPECT_NE(r.out.find("Port : 2\n"), std::string::npos);
    EXPECT_NE(r.out.find("\nPAGE HIGH3\n03 00 00"), std::string::npos);  // each upper page starts with its number
    // The ten requests are two cages times five pages. Only the first request's payload is pinned.
    EXPECT_EQ(sent(0, 17, 0x1000c).size(), 10u);
    EXPECT_EQ(sent(0, 17, 0x1000c).front(), "ff000000000000000f000000");

    // A walk that names a third port, or a page code past 4, or never ends,
    // fails the card; the other card is still shown.
    const std::pair<const char*, std::string> faults[] = {
        {"third", "ERROR - PORT_QSFP_GET page walk named a third port (3)\n"},
        {"page5", "ERROR - PORT_QSFP_GET page walk named page code 5\n"},
        {"endless", "ERROR - PORT_QSFP_GET page walk did not end after 16 pages\n"},
    };
    // Each fault is injected on card 0 only. Card 0's banner is followed directly by card 1's
    // banner and its port 1, so the failed card prints no port body while the run still exits 255.
    for (const auto& [fault, text] : faults) {
        set(0, "qsfp_walk", fault);
        // No -c is given, so both cards are processed and the failure of one does not stop the
        // other.
        r = tarvok({"show", "port", "eeprom"});
        EXPECT_EQ(r.status, 255) << fault;
        EXPECT_EQ(r.err, prefix(0) + text);
        EXPECT_NE(r.out.find(head(0) + head(1) + "Port : 1\n"), std::string::npos) << r.out;
    }
}

TEST_F(Xcvr, WriteThenRead) {
    auto r = tarvok({"debug", "update", "port", "transceiver", "eeprom", "-c", uuid(0), "-p", "1", "--page", "0",
                     "--bank", "0", "--offset", "0x80", "--data", "0x41"});
    EXPECT_EQ(r.status, 0) << r.err;
    // A successful write prints one line naming the card, its BDF and the port, framed by blank
    // lines.
    EXPECT_EQ(r.out, "\nNIC " + uuid(0) + " (" + cards[0].bdf + "), Port 1 : Successful\n\n");
    // Exactly one request carries the write, so argument parsing sends nothing extra.
    EXPECT_EQ(sent(0, 17, 0x10018), std::vector<std::string>{"0100008041"});

    // The port is chosen by UUID instead of -c and -p. Bank and page are both given, so one page
    // is dumped instead of the walk.
    r = tarvok({"show", "port", "eeprom", "-p", k_port1, "--bank", "0", "--page", "0"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(head(0) + "Physical port/page/bank : 1/0/0\n\n00000000: 18 01"), std::string::npos) << r.out;
    // The written byte 0x41 now leads the row at offset 0x80 and shows as 'A' in the text column.
    // The rest of that row keeps the emulator's bytes.
    EXPECT_NE(r.out.find("00000080: 41 4a 56 58 20 4f 50 54  49 43 53 20 20 20 20 20 |AJVX OPT ICS     |\n"),
              std::string::npos)
        << r.out;
    // Each dump row has 16 bytes, with two spaces after the eighth. The text column has a space
    // after eight characters, and 0x7f prints as '.'.
    EXPECT_NE(r.out.find("00000070: 70 71 72 73 74 75 76 77  78 79 7a 7b 7c 7d 7e 7f |pqrstuvw xyz{|}~.|\n"),
              std::string::npos);
}

TEST_F(Xcvr, WriteRefusals) {
    // The card log is cleared so the check at the end proves that none of the refused commands
    // reached a card.
    emu::ctl("log clear");
    const std::vector<std::string> base = {"debug", "update", "port", "transceiver", "eeprom"};
    struct case_s {
        std::vector<std::string> flags;
        std::string err;
    };
    const std::vector<case_s> cases = {
        {{"-p", "1", "--page", "0", "--bank", "0", "--offset", "1", "--data", "1"},
         "ERROR - \"--card\" or \"--bdf\" is mandatory\n"},
        {{"-c", uuid(0), "-p", "1", "--page", "0", "--bank", "0", "--offset", "3"}, "ERROR - \"--data\" is mandatory\n"},
        {{"-c", uuid(0), "--page", "0", "--bank", "0", "--offset", "3", "--data", "1"},
         "ERROR - \"--physical-port (starting from 1)\" is mandatory\n"},
        {{"-c", uuid(0), "-p", "1", "--page", "0", "--bank", "0", "--offset", "300", "--data", "1"},
         "ERROR - Invalid value specified for \"--offset\", max allowed is 255\n"},
        {{"-c", uuid(0), "-p", "256", "--page", "0", "--bank", "0", "--offset", "3", "--data", "1"},
         "ERROR - Invalid value specified for \"--physical-port\", max allowed is 255\n"},
    };
    for (const auto& c : cases) {
        // Each case is the fixed command words followed by that case's flags.
        std::vector<std::string> args = base;
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        auto r = tarvok(args);
        EXPECT_EQ(r.status, 255) << c.err;
        EXPECT_EQ(r.err, c.err);
        // Every refusal also prints the command's help on stdout, not only the error on stderr.
        EXPECT_NE(r.out.find("Debug update port transceiver EEPROM commands"), std::string::npos);  // the help
    }
    // The log is still empty: every case below was rejected before any request was sent.
    EXPECT_EQ(emu::ctl("log"), "");

    // A card's refusal: the line says so, its text follows.
    auto r = tarvok({"debug", "update", "port", "transceiver", "eeprom", "-c", uuid(0), "-p", "3", "--page", "0",
                     "--bank", "0", "--offset", "3", "--data", "1"});
    // Port 3 passes argument checks but is refused by the card. The result line says Unsuccessful
    // and carries one extra blank line, and stderr gives the card's status 2 under the card
    // prefix.
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\nNIC " + uuid(0) + " (" + cards[0].bdf + "), Port 3 : Unsuccessful\n\n\n");
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Failed to update port transceiver eeprom, status : 2\n");
}

TEST_F(Xcvr, ExplicitReadFailures) {
    // The log is cleared so the empty request list checked below belongs to this command alone.
    emu::ctl("log clear");
    auto r = tarvok({"show", "port", "eeprom", "-p", k_port1, "--bank", "1"});
    EXPECT_EQ(r.status, 255);
    // A bank without a page is refused before any card is contacted, as the empty request log
    // shows.
    EXPECT_EQ(r.err, "ERROR - Please provide both bank and page\n");
    EXPECT_TRUE(sent(0, 17, 0x1000c).empty());

    r = tarvok({"show", "port", "eeprom", "-p", k_port1, "--bank", "0", "--page", "256"});
    EXPECT_EQ(r.status, 255);
    // A page over 255 fails range checking with the same wording as the other byte-sized options.
    EXPECT_EQ(r.err, "ERROR - Invalid value specified for \"--page\", max allowed is 255\n");

    r = tarvok({"show", "port", "eeprom", "-p", k_port1, "--bank", "0", "--page", "7"});
    EXPECT_EQ(r.status, 255);
    // Page 7 gets status 2 from the card. The header is still printed with the page and bank the
    // user asked for, followed by two hint lines.
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Failed to get port qsfp eeprom page dump, status : 2\n");
    EXPECT_EQ(r.out, "\n\n" + head(0) +
                         "Physical port/page/bank : 0/7/0\nUnable to dump QSFP port page info\nCheck page/bank value\n");

    // A forced status 11 on the page-dump message gives the generic "Failed to get page dump"
    // text, which carries no status value. The same hint text still reaches stdout.
    emu::ctl(emu::fault(0, k_port_qsfp_get_msg, "status 11"));
    r = tarvok({"show", "port", "eeprom", "-p", k_port1, "--bank", "0", "--page", "0"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Failed to get page dump\n");
    EXPECT_NE(r.out.find("Unable to dump QSFP port page info\n"), std::string::npos);
}

TEST_F(Xcvr, TransceiverView) {
    // "ACME" and blanks in the CMIS vendor name; an SFP module reads bytes 20-35.
    set(0, "port", "1 ee129=41434d4520202020202020202020202020 dom=0");
    set(0, "port", "2 xcvr_kind=1 ee20=4f4e457f202020202020202020202020");
    auto r = tarvok({"show", "port", "transceiver", "-c", uuid(0), "--detail"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The separator is followed by the name and one blank. The trailing blanks of the field itself
    // were dropped.
    EXPECT_NE(r.out.find("Vendor name                    : ACME \n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Type                           : SFP\n"), std::string::npos);
    // The SFP name's 0x7f byte becomes '_', the same rule EepromFieldText checks.
    EXPECT_NE(r.out.find("Vendor name                    : ONE_ \n"), std::string::npos);
    EXPECT_NE(r.out.find("Length Single Mode Fiber       : 2.000000 KM\n"), std::string::npos);
    EXPECT_NE(r.out.find("Length 50um   OM4 Fiber        : 100 Meters\n"), std::string::npos);
    // Port 1 was set with dom=0, so its monitoring values and thresholds print as N/A. Port 2
    // keeps real thresholds, such as the -9.5 dBm warning.
    EXPECT_NE(r.out.find("Tx bias in mA                  : N/A\n"), std::string::npos);
    EXPECT_NE(r.out.find("Rx power low warning in dBm    : N/A\n"), std::string::npos);
    EXPECT_NE(r.out.find("Rx power low warning in dBm    : -9.500000\n"), std::string::npos);  // port 2
    // The firmware line is the last field of a port's block, directly followed by the 85-dash
    // separator.
    EXPECT_NE(r.out.find("Firmware Inactive-Version      : 2.0.1\n" + dashes(85)), std::string::npos);
    // The hex dump starts on the line after its label, indented 32 columns.
    EXPECT_NE(r.out.find("Xcvr sprom (hex dump)          : \n" + std::string(32, ' ') + " 18 01 02"),
              std::string::npos);
    // The transceiver-detail bit went out with every request.
    EXPECT_EQ(sent(0, 17, 0x10000).front(), "0000011101000000");

    // -j -d gives the same detail as a JSON document. It is parsed with the property-tree reader,
    // which keeps every value as a string.
    r = tarvok({"show", "port", "transceiver", "-c", uuid(0), "-j", "-d"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    boost::property_tree::ptree doc;
    boost::property_tree::read_json(in, doc);
    // The path runs from "nic" to the first card to "port". front() and back() are ports 1 and 2
    // in output order.
    const auto& ports = doc.get_child("nic").front().second.get_child("port");
    const auto& p1 = ports.front().second;
    // The JSON vendor name carries no trailing blank, unlike the text view.
    EXPECT_EQ(p1.get<std::string>("vendor_name"), "ACME");
    EXPECT_EQ(p1.get_child("lanes").size(), 8u);
    EXPECT_EQ(p1.get_child("thresholds").size(), 12u);
    // N/A survives into JSON as a string where the text view showed N/A.
    EXPECT_EQ(p1.get<std::string>("thresholds.tx_bias_high_alarm_ma"), "N/A");
    // loopback_mode is left out of this port's object entirely, and the raw EEPROM dump bytes
    // never appear in the JSON output.
    EXPECT_EQ(p1.count("loopback_mode"), 0u);
    EXPECT_EQ(r.out.find("18 01 02"), std::string::npos);
    const auto& p2 = ports.back().second;
    // Booleans are read back as the strings "true" or "false" because the tree stores text.
    EXPECT_EQ(p2.get_child("lanes").back().second.get<std::string>("rx_los"), "true");
    EXPECT_EQ(p2.get<std::string>("thresholds.tx_bias_high_alarm_ma"), "13");
}

}  // namespace
