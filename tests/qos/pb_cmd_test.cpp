// tarvok show card statistics packet-buffer (diagram, tables, JSON, drop and
// summary) and clear card statistics packet-buffer, end to end against the
// emulated cards; the diagrams and the number centring on their own.
#include <unistd.h>

#include <sstream>

#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include "commands/qos/pb_report.h"
#include "sdk/include/sdk/json_read.h"
#include "tests/card/card_test_util.h"

namespace {

using cardtest::CardCmd;
using cardtest::dashes;

// Splits the text on '\n'. A final newline adds no element, but a trailing blank line shows up as
// an empty last element.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

// Characters of a UTF-8 line.
size_t chars(const std::string& s) {
    // Counts every byte except UTF-8 continuation bytes (10xxxxxx). A three-byte arrow such as
    // U+2190 counts as 1, so display width can be compared for lines with and without arrows.
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xc0) != 0x80;
    return n;
}

// True when no byte has its high bit set. An empty string counts as ASCII.
bool ascii(const std::string& s) {
    for (unsigned char c : s) {
        if (c >= 0x80) return false;
    }
    return true;
}

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    // Matches do not overlap, because the search resumes after each match.
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) n++;
    return n;
}

boost::property_tree::ptree json_of(const std::string& text) {
    boost::property_tree::ptree tree;
    std::istringstream in(text);
    sdk::json_read_bounded(in, tree, "");
    return tree;
}

// The cards' objects, each made on its own (as a worker makes its card's), printed as one
// document: what the emitter prints of one document that holds them all.
// Empty values and lists are where the two forms could part.
TEST(PbReport, CardObjectsMadeApartPrintAsOneDocument) {
    using card_fn = void (*)(json_obj_s*);
    // The quote inside the value checks that escaping comes out the same in both forms.
    const card_fn plain = [](json_obj_s* o) { json_put(o, "id", "a\"b"); };
    // This object mixes an empty string value, an empty object and arrays built different ways,
    // which are the spots where joined and separate printing could differ.
    const card_fn nested = [](json_obj_s* o) {
        json_put(o, "id", "n");
        json_obj_s* ports = json_put_arr(o, "ports");
        json_put(json_push_obj(o, "queues"), "depth", "");
        json_put(json_put_obj(ports, {}), "port", "UPLINK0");
        json_put_obj(o, "empty_section");
        json_put_arr(o, "no_items", JSON_EMPTY_TEXT);
    };
    // Larger than the blocks the document is written in.
    const card_fn large = [](json_obj_s* o) {
        // 3000 keys with 40-character values is over 120 KB of text for one card.
        for (int i = 0; i < 3000; i++) json_put(o, "key" + std::to_string(i), std::string(40, 'v'));
    };
    struct case_s {
        std::vector<card_fn> cards;
        bool empty_as_list;
    };
    // The cases cover no card at all, repeats of one kind, and the nested card with empty_as_list
    // both on and off.
    const case_s cases[] = {
        {{}, false},
        {{plain}, false},
        {{nested}, true},
        {{plain, nested, plain}, false},
        {{nested, plain, nested}, true},
        {{large, plain, large}, false},
    };
    for (const case_s& c : cases) {
        json_doc_s whole;
        whole.empty_as_list = c.empty_as_list;
        std::vector<std::string> apart;  // the cards' objects, each made on its own
        for (card_fn fill : c.cards) {
            // Each card is added once into the whole document and once rendered alone as text.
            // Both go through the same fill function.
            fill(json_nic_add(&whole));
            apart.push_back(out_card_json([&](out_fields_s& out) { fill(out.json); }, c.empty_as_list));
        }
        // json_doc_print writes to stdout, so its output is captured for comparison.
        testing::internal::CaptureStdout();
        json_doc_print(whole);
        const std::string want = testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();
        json_doc_s objects;
        for (const std::string& text : apart) {
            // Each separately rendered text is attached to a second document as an already-written
            // card object. Printing that document must give byte for byte what the whole document
            // gave.
            out_fields_s out = out_json_object(&objects);
            out_card_written(out, text);
        }
        json_doc_print(objects);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), want) << c.cards.size() << " " << c.empty_as_list;
    }
}

class PbCmd : public CardCmd {
  protected:
    void reg_write(int card, uint64_t pa, uint32_t v) {
        // Registers are written through the emulator's control channel, not through a mapped card.
        emu::ctl({"reg", std::to_string(card), "write", std::to_string(pa), std::to_string(v)});
    }
    uint32_t reg_read(int card, uint64_t pa) {
        return static_cast<uint32_t>(
            std::stoul(emu::ctl({"reg", std::to_string(card), "read", std::to_string(pa)}), nullptr, 16));
    }
    // The packet-buffer banner has two spaces before the colon.
    std::string head(int i) const { return "NIC  : " + uuid(i) + " (" + cards[i].bdf + ")\n\n"; }
};

TEST(PbReport, CentrePad10) {
    // Padding goes to width 10 with the odd space on the right: "0" gets 4 blanks before and 5
    // after, and "12345" gets 2 and 3. A ten-digit value fills the field with no padding.
    EXPECT_EQ(centre_pad_10("0"), "    0     ");
    EXPECT_EQ(centre_pad_10("12345"), "  12345   ");
    EXPECT_EQ(centre_pad_10("4294967295"), "4294967295");
}

TEST(PbReport, PortNames) {
    // The first argument picks the family and the second is a port number. 3 stays UPLINK3, DMA 10
    // gives DMA1, 11 gives P4IG0 and 12 gives P4EG0. An unknown family prints only the number.
    EXPECT_EQ(pb_port_name(0, 3), "UPLINK3");
    EXPECT_EQ(pb_port_name(3, 10), "DMA1");
    EXPECT_EQ(pb_port_name(1, 11), "P4IG0");
    EXPECT_EQ(pb_port_name(2, 12), "P4EG0");
    EXPECT_EQ(pb_port_name(255, 12), "12");
}

// The two-pair diagram with both pipelines' counters, and lists shorter than
// the diagram reads (a missing entry prints 0).
TEST(PbReport, TwoPairDiagram) {
    // A UTF-8 locale makes the diagram use arrow characters. The C locale is restored before any
    // assertion can return early.
    setlocale(LC_ALL, "C.UTF-8");
    pb_diagram_lists_s l;
    l.dma_in = {1, 2};
    l.dma_out = {3, 4};
    l.p4ig_in = {11, 12};
    l.p4ig_out = {13, 14};
    l.p4eg_in = {21};
    l.p4eg_out = {23};
    l.uplink_in = {100, 101};
    l.uplink_out = {200, 4294967295u};
    testing::internal::CaptureStdout();
    print_pb_diagram_two_pairs(l);
    const std::vector<std::string> v = lines_of(testing::internal::GetCapturedStdout());
    setlocale(LC_ALL, "C");
    // The 23 lines include an empty last one, so the diagram ends with a blank line.
    ASSERT_EQ(v.size(), 23u);
    const std::string sp128(128, ' ');
    EXPECT_EQ(v[6], "| P |" + sp128 + "| P |");
    // The values are aligned to the diagram's inner edges. The out arrow on the left pipeline
    // points left, and the egress side mirrors it.
    EXPECT_EQ(v[7], "| 4 | \u2190 13        " + std::string(102, ' ') + "        23 \u2192 | 4 |");
    EXPECT_EQ(v[8], "| I | \u2192 11        " + std::string(102, ' ') + "        21 \u2190 | E |");
    EXPECT_EQ(v[10], "| 0 |" + sp128 + "| 0 |");
    EXPECT_EQ(v[11], "|   |" + std::string(58, ' ') + "Packet Buffer" + std::string(57, ' ') + "|   |");
    EXPECT_EQ(v[13], "| 4 | \u2190 14        " + std::string(102, ' ') + "         0 \u2192 | 4 |");
    EXPECT_EQ(v[14], "| I | \u2192 12        " + std::string(102, ' ') + "         0 \u2190 | E |");
    EXPECT_EQ(v[16], "| 1 |" + sp128 + "| 1 |");
    EXPECT_EQ(v[17], "|   |" + sp128 + "|   |");
    // 4294967295 fills all ten columns of its field without widening the line.
    EXPECT_EQ(v[18].substr(0, 41), "|   |" + std::string(13, ' ') + "       101   4294967295");
    EXPECT_EQ(v[21].substr(0, 28), std::string(5, ' ') + "       100   200       ");
    // Rows 5 to 18 are 138 characters wide each, counted as characters so multi-byte arrows do not
    // skew the width.
    for (size_t i = 5; i <= 18; i++) EXPECT_EQ(chars(v[i]), 138u) << i << ": " << v[i];
    EXPECT_EQ(v[22], "");
}

TEST_F(PbCmd, DiagramLinesKeepTheirWidth) {
    // EOP-in of DMA0 (PB port 2, RB0 bits 16-55): 4294967295 in its low 32 bits.
    reg_write(0, 0x41e40bb0, 0xffff0000);
    // The counter field runs from bit 16 of the first word into the second word. The low word
    // 0xffff0000 supplies bits 16 to 31 and the high word 0xffff supplies bits 32 to 47, so the
    // field's low 32 bits are all ones: 4294967295.
    reg_write(0, 0x41e40bb4, 0xffff);
    auto r = tarvok({"show", "card", "statistics", "packet-buffer", "-c", uuid(0)}, {"LANG=C.UTF-8", "-LC_ALL"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> v = lines_of(r.out);
    ASSERT_EQ(v.size(), 20u) << r.out;
    EXPECT_EQ(v[0], "NIC  : " + uuid(0) + " (" + cards[0].bdf + ")");
    EXPECT_EQ(v[2], "Packet Buffer (PB) statistics:");
    // The widest value still sits in its field, followed by the down arrow.
    EXPECT_NE(v[7].find("4294967295 \u2193"), std::string::npos) << v[7];
    for (size_t i = 7; i <= 15; i++) {
        EXPECT_EQ(chars(v[i]), 138u) << i << ": " << v[i];
    }
    // The up arrow and the dot character show that the Unicode form of the diagram was used.
    EXPECT_NE(r.out.find("\u2191"), std::string::npos);
    EXPECT_NE(r.out.find("\u25cf"), std::string::npos);

    // The C locale has no arrows: the same lines in ASCII, none cut short.
    auto c = tarvok({"show", "card", "statistics", "packet-buffer", "-c", uuid(0)}, {"LANG=C", "-LC_ALL"});
    ASSERT_EQ(c.status, 0) << c.err;
    const std::vector<std::string> a = lines_of(c.out);
    // The ASCII run must give as many lines as the UTF-8 run, and each of its lines must be as
    // many bytes as the UTF-8 line has characters.
    ASSERT_EQ(a.size(), v.size());
    for (size_t i = 0; i < a.size(); i++) {
        EXPECT_TRUE(ascii(a[i])) << a[i];
        EXPECT_EQ(a[i].size(), chars(v[i])) << i;
    }
    // In ASCII the down arrow becomes 'v' and the up arrow becomes '^'.
    EXPECT_NE(a[7].find("4294967295 v"), std::string::npos) << a[7];
    EXPECT_EQ(a[17].substr(0, 19), std::string(14, ' ') + "^ 0 v");
}

TEST_F(PbCmd, QueueTables) {
    auto r = tarvok({"show", "card", "statistics", "packet-buffer", "--output", "-c", uuid(0)});
    ASSERT_EQ(r.status, 0) << r.err;
    // --output starts with the output queue depth table, directly after the banner. dashes(n)
    // includes its own newline.
    EXPECT_EQ(r.out.rfind(head(0) + "Output queue depth:\n" + dashes(262), 0), 0u) << r.out;
    EXPECT_EQ(count_of(r.out, "Output queue port monitor:\n"), 1u);
    EXPECT_EQ(count_of(r.out, "Output queue peak occupancy:\n"), 1u);
    // No input table is printed when only --output is asked for.
    EXPECT_EQ(r.out.find("Input"), std::string::npos);
    // DMA0 has 32 valid queues: two rows of 16 and a line of 8 blanks and a bar.
    const std::string zero16 = "0" + std::string(15, ' ');
    std::string row;
    for (int i = 0; i < 16; i++) row += zero16;
    EXPECT_NE(r.out.find("DMA0    |" + row + "\n        |" + row + "\n        |\n"), std::string::npos) << r.out;
    // An uplink's eight queues on one row.
    std::string eight;
    for (int i = 0; i < 8; i++) eight += zero16;
    EXPECT_NE(r.out.find("\nUPLINK3 |" + eight + "\n"), std::string::npos);

    r = tarvok({"show", "card", "statistics", "packet-buffer", "--ingress", "-c", uuid(0)});
    // --ingress alone is a usage error. It prints nothing on stdout and exits 255.
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "ERROR - \"ingress\" or \"egress\" are supported only when \"pf-statistics\" is specified\n");
    EXPECT_EQ(r.out, "");

    set(0, "pf_stats", "2:1:40");
    emu::ctl("log clear");
    // With --pf-statistics both FIFO tables are printed, ingress first, each with its own header
    // and dash widths.
    r = tarvok({"show", "card", "statistics", "packet-buffer", "--pf-statistics", "--ingress", "--egress", "-c",
                uuid(0)});
    ASSERT_EQ(r.status, 0) << r.err;
    const size_t in = r.out.find("Packet ingress FIFO statistics:\n" + dashes(110) +
                                 "Port      Queue     IBufPktCount      IBufByteCount     IBufPktDrop       "
                                 "IBufByteDrop      IBufQSize      \n" +
                                 dashes(110));
    const size_t eg = r.out.find("Packet egress FIFO statistics:\n" + dashes(75) +
                                 "Port      Queue     EBufPktCount      EBufByteCount     EBufQSize      \n" + dashes(75));
    EXPECT_NE(in, std::string::npos) << r.out;
    EXPECT_NE(eg, std::string::npos) << r.out;
    EXPECT_LT(in, eg);
    // The PF setting puts 40 to 44 in queue 1's five ingress columns. The port cell of that row is
    // blank.
    EXPECT_NE(r.out.find("\n          1         40                41                42                43                "
                         "44             \n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("UPLINK2   0         0 "), std::string::npos);
    // One PF request per uplink: eight in all after the log was cleared.
    EXPECT_EQ(sent(0, 17, 42).size(), 8u);  // the ingress check came before any child
}

TEST_F(PbCmd, Json) {
    // All eight queues of PF 6 are switched off, so that uplink's pf_statistics list is empty. PF
    // 1 queue 0 is given the value 5.
    for (int q = 0; q < 8; q++) set(0, "pf_stats", "6:" + std::to_string(q) + ":off");
    set(0, "pf_stats", "1:0:5");
    auto r = tarvok({"show", "card", "statistics", "packet-buffer", "-j", "-c", uuid(0)});
    ASSERT_EQ(r.status, 0) << r.err;
    // One packet_buffer_statistics block per card, and pf_statistics only under the eight uplinks.
    EXPECT_EQ(count_of(r.out, "\"packet_buffer_statistics\""), 1u);
    EXPECT_EQ(count_of(r.out, "\"pf_statistics\""), 8u);  // uplinks only
    EXPECT_EQ(count_of(r.out, "\"pf_statistics\": []"), 1u) << r.out;
    EXPECT_NE(r.out.find("\"ingress_buffer_count\": \"5\""), std::string::npos);
    // No value is an empty string: empty fields are left out, not printed as "".
    EXPECT_EQ(r.out.find(": \"\""), std::string::npos);
    EXPECT_EQ(r.out.back(), '\n');
    // The document ends with its closing brace and a blank line.
    EXPECT_EQ(r.out.substr(r.out.size() - 3), "}\n\n");
    const size_t dma = r.out.find("\"port\": \"DMA0\"");
    ASSERT_NE(dma, std::string::npos);
    // The DMA0 object has no pf_statistics key after it.
    EXPECT_EQ(r.out.find("pf_statistics", dma), std::string::npos);

    auto p = tarvok({"show", "card", "statistics", "packet-buffer", "-j", "--peak", "-c", uuid(0)});
    // --peak changes nothing in the JSON output.
    EXPECT_EQ(p.out, r.out);
}

// Over every card, each view's document holds each card's object as the card
// alone shows it, in card order; a failed card leaves the others' document
// whole.
TEST_F(PbCmd, JsonOfEveryCard) {
    using boost::property_tree::ptree;
    // Each of the three views (default, drop and summary) runs once per card alone and then over
    // every card.
    for (const char* view : {"", "drop", "summary"}) {
        std::vector<std::string> args = {"show", "card", "statistics", "packet-buffer"};
        if (*view) args.push_back(view);
        args.push_back("-j");
        std::vector<ptree> alone;
        for (int i = 0; i < 2; i++) {
            std::vector<std::string> one = args;
            one.insert(one.end(), {"-c", uuid(i)});
            auto r = tarvok(one);
            ASSERT_EQ(r.status, 0) << view << r.err;
            // From each single-card run, only the first and only card object is kept.
            alone.push_back(json_of(r.out).get_child("nic").front().second);
        }
        auto r = tarvok(args);
        ASSERT_EQ(r.status, 0) << view << r.err;
        EXPECT_EQ(r.out.substr(r.out.size() - 3), "}\n\n");
        const ptree nic = json_of(r.out).get_child("nic");
        ASSERT_EQ(nic.size(), 2u) << view;
        // Property trees compare as whole trees, key order included, so card order and content
        // must both match.
        EXPECT_TRUE(nic.front().second == alone[0]) << view;
        EXPECT_TRUE(nic.back().second == alone[1]) << view;
    }

    // Card 0's sixth PF exchange fails, and this fault fires only once.
    emu::ctl("fault add 0 17 42 status 5 skip=5 times=1");
    auto r = tarvok({"show", "card", "statistics", "packet-buffer", "-j"});
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find(prefix(0) + "ERROR - Failed to get uplink TM port 5 statistics\n"), std::string::npos) << r.err;
    // The failed card is left out of the "nic" array, and the document still parses with card 1
    // alone.
    const ptree nic = json_of(r.out).get_child("nic");
    ASSERT_EQ(nic.size(), 1u);
    EXPECT_EQ(nic.front().second.get<std::string>("id"), uuid(1));
}

TEST_F(PbCmd, DropAndSummary) {
    reg_write(0, 0x41e40360, 7);        // UPLINK0: intrinsic drop (R60 c0 of PB port 0)
    reg_write(0, 0x41c00540, 100 << 16);  // uplinks out 100, in 0
    reg_write(0, 0x324d0550, 3);        // PRD drops, both sides
    reg_write(0, 0x32490550, 4);
    auto r = tarvok({"show", "card", "statistics", "packet-buffer", "drop", "-c", uuid(0)});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string table_head = dashes(70) + "Reason" + std::string(44, ' ') + "Drop Count  \n" + dashes(70);
    char row[80];
    // A drop row is the reason left-justified in 50 columns followed by the count in 12.
    snprintf(row, sizeof(row), "%-50s%-12u\n", "Intrinsic drop", 7u);
    // UPLINK0 shows one row for its intrinsic drop. UPLINK1, with nothing seeded, shows its table
    // head and no rows.
    EXPECT_EQ(r.out.rfind(head(0) + "Port : UPLINK0\n" + table_head + row + "\nPort : UPLINK1\n" + table_head + "\n", 0),
              0u)
        << r.out;
    // All 12 PB ports get a section even when empty.
    EXPECT_EQ(count_of(r.out, "Port : "), 12u);

    r = tarvok({"show", "card", "statistics", "packet-buffer", "drop", "-j", "-c", uuid(0)});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"id\": \"UPLINK0\",\n                    \"drop_statistics\": {\n"
                         "                        \"intrinsic_drop\": \"7\""),
              std::string::npos)
        << r.out;
    // In JSON, the 11 ports without drops carry drop_statistics as an empty string, not an object.
    EXPECT_EQ(count_of(r.out, "\"drop_statistics\": \"\""), 11u);

    r = tarvok({"show", "card", "statistics", "packet-buffer", "summary", "-c", uuid(0)});
    ASSERT_EQ(r.status, 0) << r.err;
    auto value = [&](const std::string& label) {
        const size_t at = r.out.find(label);
        // Reads the number 50 columns after the start of the label. A missing label gives ~0, so
        // every check on it fails instead of matching zero.
        return at == std::string::npos ? ~0ull : std::stoull(r.out.substr(at + 50, 20));
    };
    EXPECT_EQ(r.out.rfind(head(0) + "Packet Buffer Statistics Summary:\n" + dashes(70), 0), 0u) << r.out;
    EXPECT_EQ(value("Total packets out towards uplinks"), 100u);
    EXPECT_EQ(value("Total packets in from uplinks"), 0u);
    // With 0 packets in and 100 packets out, the difference is reported as 0.
    EXPECT_EQ(value("Difference (packets in - packets out)"), 0u);
    // PRD drops are the two seeded sides added together: 3 + 4 = 7.
    EXPECT_EQ(value("Total drops in PRD"), 7u);
    EXPECT_EQ(value("Total packet drops"),
              value("Total drops in PB") + value("Total tail drops") + value("Total drops in PRD"));
    // The summary ends with a 70-dash line and then a blank line.
    EXPECT_EQ(r.out.substr(r.out.size() - 72), dashes(70) + "\n");

    r = tarvok({"show", "card", "statistics", "packet-buffer", "summary", "-j", "-c", uuid(0)});
    EXPECT_NE(r.out.find("\"difference_between_packets_in_packets_out\": \"0\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"total_drops_in_prd\": \"7\""), std::string::npos);
}

TEST_F(PbCmd, FailingCards) {
    // Card 1's sixth exchange fails, once. The failure is reported twice: as the PF status and as
    // the uplink port 5 failure.
    emu::ctl("fault add 1 17 42 status 5 skip=5 times=1");
    auto r = tarvok({"show", "card", "statistics", "packet-buffer", "--pf-statistics"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(1) + "ERROR - Failed to get PF stats, status : 5\n" + prefix(1) +
                         "ERROR - Failed to get uplink TM port 5 statistics\n");
    // Card 0's table is printed in full, and card 1 appears nowhere on stdout.
    EXPECT_EQ(r.out.rfind(head(0) + "Packet FIFO statistics:\n\n", 0), 0u) << r.out;
    EXPECT_EQ(r.out.find(uuid(1)), std::string::npos);

    // A card that cannot be mapped fails without a text of the routine's own.
    ASSERT_EQ(unlink(("/sys/bus/pci/devices/" + cards[1].rsc + "/resource0").c_str()), 0);
    r = tarvok({"show", "card", "statistics", "packet-buffer", "drop"});
    EXPECT_EQ(r.status, 255);
    // The system's own file error comes first, then the drop routine's generic line under card 1's
    // prefix.
    EXPECT_TRUE(cardtest::like(r.err, "*resource0: No such file or directory\n" + prefix(1) +
                                          "ERROR - Failed to get packet buffer drop statistics\n"))
        << r.err;
    EXPECT_EQ(r.out.rfind(head(0) + "Port : UPLINK0\n", 0), 0u);

    // A detected card the selection could not read: the other is shown.
    emu::ctl("fault clear");
    // Every message to card 1 fails once with errno 5, so the card is detected but cannot be read.
    emu::ctl({"fault", "add", "1", "*", "*", "errno", "5", "times=1"});
    r = tarvok({"show", "card", "statistics", "packet-buffer", "summary"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out.rfind(head(0) + "Packet Buffer Statistics Summary:\n", 0), 0u) << r.out;
    EXPECT_EQ(r.out.find(uuid(1)), std::string::npos);
}

TEST_F(PbCmd, ClearSummaryOnTwoCards) {
    emu::ctl("syslog clear");
    // Without -c the clear runs on both cards. Each gets a Successful line, in card order.
    auto r = tarvok({"clear", "card", "statistics", "packet-buffer", "summary"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + prefix(0) + "Successful\n" + prefix(1) + "Successful\n\n");
    const std::string log = emu::ctl("syslog");
    // One command entry is logged for the whole run, with result 0, and nothing is marked
    // terminated.
    EXPECT_EQ(count_of(log, "cmd:"), 1u) << log;
    EXPECT_EQ(count_of(log, "clear card statistics packet-buffer summary, result:0"), 1u) << log;
    EXPECT_EQ(log.find("result:terminated"), std::string::npos);
}

TEST_F(PbCmd, ClearDropWithAFailingPf) {
    for (int c : {0, 1}) {
        // Both cards get the same intrinsic drop and PF 6 data, so the failing card's reset can be
        // compared with the healthy one's.
        reg_write(c, 0x41e40360, 7);
        set(c, "pf_stats", "6:0:9");
    }
    emu::ctl("log clear");
    // skip=4 makes card 1's fifth reset request, the one for PF 4, fail with status 5. That
    // matches "port 4" in the error.
    emu::ctl("fault add 1 17 42 status 5 skip=4 times=1");
    auto r = tarvok({"clear", "card", "statistics", "packet-buffer", "drop"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\n" + prefix(0) + "Successful\n" + prefix(1) + "Unsuccessful\n\n\n");
    EXPECT_EQ(r.err, prefix(1) + "ERROR - Failed to reset PF stats, status : 5\n" + prefix(1) +
                         "Failed to clear packet-buffer port 4 drop statistics\n");
    for (int c : {0, 1}) {
        // Each card still gets eight reset requests, one per PF from 0 to 7, in order. A failed PF
        // does not stop the later ones.
        const std::vector<std::string> reqs = sent(c, 17, 42);
        ASSERT_EQ(reqs.size(), 8u) << c;
        for (uint32_t pf = 0; pf < 8; pf++) {
            char want[32];
            snprintf(want, sizeof(want), "%02x00000001000000", pf);
            EXPECT_EQ(reqs[pf], want);
        }
        // The drop register is cleared on both cards, including the one whose PF reset failed.
        EXPECT_EQ(reg_read(c, 0x41e40360), 0u) << c;
    }
    // PF 6 of the failing card was still reset.
    r = tarvok({"show", "card", "statistics", "packet-buffer", "-j", "-c", uuid(1)});
    EXPECT_EQ(r.out.find("\"ingress_buffer_count\": \"9\""), std::string::npos);
}

}  // namespace
