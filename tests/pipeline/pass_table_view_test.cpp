// The views of the tables read in two passes or row by row, against answering
// cards: the pages and rows asked for, the tables byte for byte, and what
// fails a card.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "cardmsg/jvx_pipeline_msg.h"
#include "tests/pipeline/pipeline_test_util.h"

namespace {

using namespace pipelinetest;
using cardtest::dashes;

// Printed once, right after the leading blank line and before the first card's heading; the second
// call below shows it is not repeated for card 1.
const std::string k_s2h_legend = "Legend\nDir : Direction   I : Ingress   E : Egress\n\n";
// The Hash Type column itself is printed in decimal (63, not 0x3F), so this bit list is the
// reader's key for decoding it.
const std::string k_rss_params_legend =
    "Legend\n"
    "Dir       : Direction   I : Ingress   E : Egress\n"
    "Hash Type : RSS hash type bitmask\n"
    "            Bit 0 (1)  = IPv4\n"
    "            Bit 1 (2)  = IPv4-TCP\n"
    "            Bit 2 (4)  = IPv4-UDP\n"
    "            Bit 3 (8)  = IPv6\n"
    "            Bit 4 (16) = IPv6-TCP\n"
    "            Bit 5 (32) = IPv6-UDP\n"
    "Key       : RSS hash key (40 bytes, hex)\n\n";
// The space after "Egress" is part of the expected bytes; removing it breaks the output match.
const std::string k_nacl_legend =
    "Legend\n"
    "D   : Drop Action    R : Redirect Action\n"
    "Dir : NACL direction I : Ingress         E : Egress \n\n";

// The format attribute lets the compiler check each call's arguments against its printf string,
// which matters because every expected row is built through this helper.
std::string fmt(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char* f, ...) {
    // Output longer than 511 characters is silently cut by vsnprintf; the widest line built here,
    // the NACL row at about 156 characters, fits.
    char b[512];
    va_list ap;
    va_start(ap, f);
    vsnprintf(b, sizeof(b), f, ap);
    va_end(ap);
    return b;
}

// Column widths 10+5+10+15+15 add up to 55, the same width as the rules around the header.
std::string s2h_head() {
    return dashes(55) + fmt("%-10s%-5s%-10s%-15s%-15s\n", "Index", "Dir", "Valid", "Strip Vlan", "Vlan Tunnel") +
           dashes(55);
}
// Each value is left-aligned and padded to its column, matching the header widths above.
std::string s2h_row(unsigned i, const char* dir, unsigned valid, unsigned strip, unsigned tunnel) {
    return fmt("%-10u%-5s%-10u%-15u%-15u\n", i, dir, valid, strip, tunnel);
}
// The first four columns take 40 characters and the key is unpadded; 40 plus an 80-digit key gives
// the 120 of the rule.
std::string rss_params_head() {
    return dashes(120) + fmt("%-10s%-8s%-12s%-10s%-s\n", "Index", "Dir", "Hash Type", "App Type", "Key") +
           dashes(120);
}
// The columns add up to 155 characters, inside the 160-wide rule.
std::string nacl_head() {
    return dashes(160) + fmt("%-10s%-15s%-20s%-10s%-20s%-20s%-20s%-10s%-15s%-15s\n", "Index", "Dir", "LIF Id",
                             "TM Port", "Action", "Nexthop Type", "Nexthop Id", "LIF", "Queue Type", "Queue Id") +
           dashes(160);
}
std::string nacl_row(unsigned i, const char* dir, unsigned lif_id, unsigned tm, const char* action, const char* nh,
                     unsigned nh_id, unsigned lif, const char* qtype, unsigned qid) {
    // The doubled newline is the empty line the NACL view prints after every row.
    return fmt("%-10u%-15s%-20u%-10u%-20s%-20s%-20u%-10u%-15s%-15u\n\n", i, dir, lif_id, tm, action, nh, nh_id, lif,
               qtype, qid);
}
// Widths 10+8+20+10+8+6+12+12 add up to 86, the rule width.
std::string h2s_head() {
    return dashes(86) + fmt("%-10s%-8s%-20s%-10s%-8s%-6s%-12s%-12s\n", "Index", "Valid", "Station MAC", "Uplink",
                            "VLAN", "PCP", "is_dot1ad", "SpoofChkEn") +
           dashes(86);
}
std::string mac_vlan_head() {
    return dashes(120) + fmt("%-10s%-15s%-50s%-20s%-10s%-20s\n", "Index", "Port/Mask", "Mac Address/Mask", "Vlan/Mask",
                             "LIF", "Multicast LIF") +
           dashes(120);
}
// LIF comes before Multicast LIF here, while the emulator setting lists the multicast LIF first
// (see the filter test below).
std::string mac_vlan_row(unsigned i, const char* port, const char* mac, const char* vlan, unsigned lif,
                         unsigned mcast) {
    return fmt("%-10u%-15s%-50s%-20s%-10u%-20u\n", i, port, mac, vlan, lif, mcast);
}

class PassTableCmd : public TableCmd {
  protected:
    // Extra arguments follow the table name, e.g. {"-c", uuid(0)} limits the run to card 0.
    std::vector<std::string> table(const std::string& name, std::vector<std::string> more = {}) {
        std::vector<std::string> a = {"show", "pipeline", "internal", "table", name};
        a.insert(a.end(), more.begin(), more.end());
        return a;
    }
    // "start/pass" (or "start" for a request without a pass byte) of each
    // request the card got with the opcode, in order.
    static std::vector<std::string> pages(int card, uint32_t opcode) {
        std::vector<std::string> out;
        // The spaces on both sides keep op=0x1 from also matching log lines for op=0x10 and the
        // like.
        const std::string head = fmt(" ep=24 op=0x%x ", opcode);
        std::istringstream log(emu::ctl({"log", std::to_string(card)}));
        for (std::string l; std::getline(log, l);) {
            if (l.find(head) == std::string::npos) continue;
            // Returns the text after name up to the next space, or to the line's end when no space
            // follows; it returns an empty string when the field is absent.
            auto field = [&](const char* name) {
                const size_t at = l.find(name);
                if (at == std::string::npos) return std::string();
                const size_t from = at + strlen(name);
                return l.substr(from, l.find(' ', from) - from);
            };
            // Row-by-row tables log no pass, so their entries read "3" rather than "10/1".
            const std::string pass = field(" pass=");
            out.push_back(field(" start=") + (pass.empty() ? "" : "/" + pass));
        }
        return out;
    }
    // The mac-vlan views start each card with this line instead of the base class heading.
    std::string nic(int i) const { return "NIC : " + uuid(i) + " (" + cards[i].bdf + ")\n\n"; }
};

// 16 rows a pass, served 10 + 6: both passes in one table, the first pass's
// rows first; a direction byte other than 0 is ingress.
TEST_F(PassTableCmd, S2hTwoPasses) {
    std::string pass0, pass1, rows;
    for (unsigned i = 0; i < 16; i++) {
        // Fields are index:dir:valid:strip:tunnel; for i=4 this gives "4:1:1:0:0", shown as row 4,
        // I, valid 1, strip 0, tunnel 0.
        pass0 += (i ? "," : "") + fmt("%u:%u:1:%u:0", i, i % 3, i % 2);
        pass1 += (i ? "," : "") + fmt("%u:0:0:0:%u", 100 + i, i % 2);
        // i%3 is 0, 1 or 2, and only 0 prints E, so direction 2 counts as ingress.
        rows += s2h_row(i, i % 3 ? "I" : "E", 1, i % 2, 0);
    }
    // The second pass's rows follow all of the first pass's rows, all egress and invalid.
    for (unsigned i = 0; i < 16; i++) rows += s2h_row(100 + i, "E", 0, 0, i % 2);
    set(0, "lif_properties_s2h", pass0);
    set(0, "lif_properties_s2h_pass1", pass1);
    auto r = tarvok(table("lif-properties-s2h", {"-c", uuid(0)}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // This view ends on the closing rule, with no blank line after it.
    EXPECT_EQ(r.out, "\n" + k_s2h_legend + heading(0) + s2h_head() + rows + dashes(55));
    // Each pass starts again at 0, and its second page starts at 10 because the first reply
    // brought 10 entries.
    EXPECT_EQ(pages(0, LIF_PROPERTIES_S2H_TABLE_GET_OPCODE),
              (std::vector<std::string>{"0/0", "10/0", "0/1", "10/1"}));
    // With -c, card 1 is never asked.
    EXPECT_TRUE(pages(1, LIF_PROPERTIES_S2H_TABLE_GET_OPCODE).empty());

    // Replies that all carry no entry: the frame and header alone, each card.
    for (int c = 0; c < 2; c++) {
        set(c, "lif_properties_s2h", "0");
        set(c, "lif_properties_s2h_pass1", "0");
    }
    // Without -c both cards are shown, each with its heading, header and rule, under the single
    // legend.
    r = tarvok(table("lif-properties-s2h"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + k_s2h_legend + heading(0) + s2h_head() + dashes(55) + heading(1) + s2h_head() +
                         dashes(55));
}

// An empty first pass, 3 entries in the second: each key as 80 lower-case
// hex digits in byte order, the hash type in decimal.
TEST_F(PassTableCmd, RssParamsSecondPassOnly) {
    set(0, "rss_params", "0");
    set(0, "rss_params_pass1", "5:1:63:2:0,6:0:1:0:10,7:2:0:255:0xF0");
    set(0, "rss_params_next", "0xFFFFFFFF");
    auto r = tarvok(table("rss-params", {"-c", uuid(0)}));
    EXPECT_EQ(r.status, 0) << r.err;
    // Byte b of the expected key is (from + b) & 0xFF, so key(0xF0) runs f0 to ff and then wraps
    // to 00.
    auto key = [](unsigned from) {
        std::string k;
        for (unsigned b = 0; b < 40; b++) k += fmt("%02x", (from + b) & 0xFF);
        return k;
    };
    // Checks the helper itself: byte 10 of key(0) sits at hex offset 20 and reads "0a".
    EXPECT_EQ(key(0).substr(20, 2), "0a");
    const char* f = "%-10u%-8s%-12u%-10u%-s\n";
    // The setting's fields are index:dir:hash:app:key start; entry 7 has direction 2 and still
    // prints I. Unlike the s2h view, a blank line follows the closing rule.
    EXPECT_EQ(r.out, "\n" + k_rss_params_legend + heading(0) + rss_params_head() +
                         fmt(f, 5, "I", 63, 2, key(0).c_str()) + fmt(f, 6, "E", 1, 0, key(10).c_str()) +
                         fmt(f, 7, "I", 0, 255, key(0xF0).c_str()) + dashes(120) + "\n");
    // Setting next to 0xFFFFFFFF ends each pass after its first page, so one request per pass.
    EXPECT_EQ(pages(0, RSS_PARAMS_TABLE_GET_OPCODE), (std::vector<std::string>{"0/0", "0/1"}));
}

// 12 entries in the first pass (10 + 2), 3 in the second; each row followed
// by an empty line; a row's columns by its direction.
TEST_F(PassTableCmd, NaclRowsByDirection) {
    // Fields are index:dir:lif_id:tm:action:nh:nh_id:lif:qtype:qid. The egress entry 0 prints LIF
    // id 0, LIF 0, RXQ and queue 0 despite 77, 88, 4 and 99, and the ingress entry 1 prints TM
    // port 0 despite 5.
    std::string pass0 = "0:0:77:5:1:3:9:88:4:99,1:1:7:5:2:1:12:300:3:70000";
    // Action 3, next hop 7 and queue type 8 are codes with no name, printed as "-", "-" and
    // "None".
    for (unsigned i = 2; i < 12; i++) pass0 += fmt(",%u:1:%u:0:3:7:0:0:8:0", i, i);
    set(0, "nacl", pass0);
    set(0, "nacl_pass1", "20:0:0:2:2:0:0:0:0:0,21:1:1:0:1:6:2:3:7:4,22:0:0:1:1:2:1:0:0:0");
    auto r = tarvok(table("nacl", {"-c", uuid(0)}));
    EXPECT_EQ(r.status, 0) << r.err;
    std::string rows = nacl_row(0, "Egress", 0, 5, "D", "Uplink", 9, 0, "RXQ", 0) +
                       nacl_row(1, "Ingress", 7, 0, "R", "LIF", 12, 300, "SQ", 70000);
    for (unsigned i = 2; i < 12; i++) rows += nacl_row(i, "Ingress", i, 0, "-", "-", 0, 0, "None", 0);
    rows += nacl_row(20, "Egress", 0, 2, "R", "-", 0, 0, "RXQ", 0) +
            nacl_row(21, "Ingress", 1, 0, "D", "Mcast", 2, 3, "SVC", 4) +
            nacl_row(22, "Egress", 0, 1, "D", "Tunnel", 1, 0, "RXQ", 0);
    EXPECT_EQ(r.out, "\n" + k_nacl_legend + heading(0) + nacl_head() + rows + dashes(160));
    // The first pass's 12 entries take two pages (0 and 10); the second pass's 3 take one.
    EXPECT_EQ(pages(0, NACL_TABLE_GET_OPCODE), (std::vector<std::string>{"0/0", "10/0", "0/1"}));
}

// What fails a card of the paged two-pass tables: its text on stderr, its
// table not shown, the other card's shown.
TEST_F(PassTableCmd, TwoPassFailures) {
    // The message descriptor tells emu::fault which request to corrupt; a reference is enough
    // because the descriptors are long-lived constants.
    struct case_s {
        std::string view, fault, text;
        const card_msg_s& msg;
    };
    // A skip count lets that many replies through before the fault hits, so "skip=1" corrupts the
    // second request.
    const std::vector<case_s> cases = {
        {"nacl", "size 263",
         "ERROR - IPC_MSG_OPCODE_NACL_TABLE_GET IPC response size 263 doesn't match expected size 264\n",
         k_nacl_table_get_msg},
        {"rss-params", "status 5 skip=1", "ERROR - Failed to get RSS params table get, status : 5\n",
         k_rss_params_table_get_msg},
        {"lif-properties-s2h", "errno 7", "ERROR - Failed to get LIF properties s2h table get, err : 7\n",
         k_lif_properties_s2h_table_get_msg},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.view + " " + c.fault);
        // Clears the previous case's fault and settings so cases do not leak into each other.
        emu::reset();
        emu::ctl(emu::fault(0, c.msg, c.fault));
        auto r = tarvok(table(c.view));
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, prefix(0) + c.text);
        // A failed card loses its whole table, not just the rest of it, and the exit status is
        // still 255 even though card 1 printed.
        EXPECT_EQ(r.out.find(heading(0)), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(heading(1)), std::string::npos) << r.out;
        // The card alone: no legend, nothing but the blank lines.
        r = tarvok(table(c.view, {"-c", uuid(0)}));
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "\n\n");
    }
    // Status 11 is success.
    emu::reset();
    // Status 11 on both cards' replies must not be reported as a failure.
    emu::ctl(emu::fault(-1, k_nacl_table_get_msg, "status 11"));
    auto r = tarvok(table("nacl"));
    EXPECT_EQ(r.status, 0) << r.err;
}

// Rows 0 to 15, one request each; the station MAC most significant byte first.
TEST_F(PassTableCmd, H2sRowByRow) {
    // Fields are index:uplink:vlan:is_dot1ad:valid:pcp:mac:spoof, the same order as the reply
    // bytes in the golden test.
    std::string list = "0:2:0x0FFF:1:1:5:0x112233445566:1";
    for (unsigned i = 1; i < 16; i++) list += fmt(",%u:0:%u:0:1:0:0:0", 40 + i, i);
    set(0, "lif_properties_h2s", list);
    auto r = tarvok(table("lif-properties-h2s", {"-c", uuid(0)}));
    EXPECT_EQ(r.status, 0) << r.err;
    const char* f = "%-10u%-8u%-20s%-10u%-8u%-6u%-12u%-12u\n";
    // The MAC value 0x112233445566 is printed from its most significant byte, giving
    // 11:22:33:44:55:66.
    std::string rows = fmt(f, 0, 1, "11:22:33:44:55:66", 2, 4095, 5, 1, 1);
    for (unsigned i = 1; i < 16; i++) rows += fmt(f, 40 + i, 1, "00:00:00:00:00:00", 0, i, 0, 0, 0);
    EXPECT_EQ(r.out, "\n" + heading(0) + h2s_head() + rows + dashes(86));
    std::vector<std::string> want;
    for (int i = 0; i < 16; i++) want.push_back(std::to_string(i));
    // Requests go by row position 0 to 15, while the printed index comes from each reply (41 to
    // 55).
    EXPECT_EQ(pages(0, LIF_PROPERTIES_H2S_TABLE_GET_OPCODE), want);
}

// A short reply at row 3 fails its card with none of its rows; the other
// card's table is shown.
TEST_F(PassTableCmd, H2sShortRowFailsItsCard) {
    // Rows 0 to 2 answer normally and row 3 comes back 20 bytes instead of 24.
    emu::ctl(emu::fault(0, k_lif_properties_h2s_table_get_msg, "size 20 skip=3"));
    auto r = tarvok(table("lif-properties-h2s"));
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err,
              prefix(0) + "ERROR - LIF_PROPERTIES_H2S_TABLE_GET IPC response size 20 doesn't match expected size 24\n");
    // Card 0 contributes nothing between the leading newlines and card 1's heading; its three good
    // rows are dropped too.
    EXPECT_EQ(r.out.rfind("\n\n" + heading(1) + h2s_head(), 0), 0u) << r.out;
    // The walk stops at the failing row; no request follows row 3.
    EXPECT_EQ(pages(0, LIF_PROPERTIES_H2S_TABLE_GET_OPCODE), (std::vector<std::string>{"0", "1", "2", "3"}));
}

// The index checked before any card: out of range without --all, whatever
// the cards, and not at all with it.
TEST_F(PassTableCmd, MacVlanRange) {
    // No -i at all, 1024 and 5000 (with an unknown card) all fail the same range check.
    for (const auto& args : std::vector<std::vector<std::string>>{{}, {"-i", "1024"}, {"-i", "5000", "-c", "x"}}) {
        auto r = tarvok(table("mac-vlan-filter", args));
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "ERROR - Invalid range specified, please enter id between 0 to 1023\n");
    }
    // Empty logs show that the check runs before any card is asked.
    EXPECT_EQ(emu::ctl("log 0"), "");
    EXPECT_EQ(emu::ctl("log 1"), "");

    set(0, "mac_vlan_filter", "0:3:0x112233445566:100:0xFF:0xFFFFFFFFFFFF:0x0FFF:7:9");
    // --all skips the range check, so -i 5000 is accepted, and it uses the get-all opcode.
    auto r = tarvok(table("mac-vlan-filter", {"--all", "-i", "5000", "-c", uuid(0)}));
    EXPECT_EQ(r.status, 0) << r.err;
    // Port and VLAN are shown as value/mask in hex, e.g. VLAN 100 as 0x0064/0x0FFF.
    EXPECT_EQ(r.out, "\n" + nic(0) + mac_vlan_head() +
                         mac_vlan_row(0, "0x03/0xFF", "11:22:33:44:55:66/ff:ff:ff:ff:ff:ff", "0x0064/0x0FFF", 9, 7));
    EXPECT_EQ(pages(0, MAC_VLAN_FILTER_TABLE_GET_ALL_OPCODE), (std::vector<std::string>{"0"}));
}

// One index: one request; a count above 1 adds rows of zeros, a count of 0
// no row.
TEST_F(PassTableCmd, MacVlanOneIndex) {
    // -i also accepts hex; 0x3ff is 1023, the last valid index.
    auto r = tarvok(table("mac-vlan-filter", {"-i", "0x3ff", "-c", uuid(0)}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + nic(0) + mac_vlan_head() +
                         mac_vlan_row(1023, "0x03/0xFF", "02:00:00:00:03:ff/ff:ff:ff:ff:ff:ff", "0x03FF/0x0FFF",
                                      1023, 1));
    // A single index is one request with the plain get opcode, starting at that index; the walk
    // opcode and card 1 stay unused.
    EXPECT_EQ(pages(0, MAC_VLAN_FILTER_TABLE_GET_OPCODE), (std::vector<std::string>{"1023"}));
    EXPECT_TRUE(pages(0, MAC_VLAN_FILTER_TABLE_GET_ALL_OPCODE).empty());
    EXPECT_TRUE(pages(1, MAC_VLAN_FILTER_TABLE_GET_OPCODE).empty());

    set(0, "mac_vlan_filter_page", "2");
    // A reply count of 2 adds a second, all-zero row after the requested entry.
    r = tarvok(table("mac-vlan-filter", {"-i", "1", "-c", uuid(0)}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + nic(0) + mac_vlan_head() +
                         mac_vlan_row(1, "0x01/0xFF", "02:00:00:00:00:01/ff:ff:ff:ff:ff:ff", "0x0001/0x0FFF", 1, 1) +
                         mac_vlan_row(0, "0x00/0x00", "00:00:00:00:00:00/00:00:00:00:00:00", "0x0000/0x0000", 0, 0));

    set(0, "mac_vlan_filter", "0");
    // A count of 0 leaves only the card line and header; this view prints no closing rule.
    r = tarvok(table("mac-vlan-filter", {"-i", "1", "-c", uuid(0)}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + nic(0) + mac_vlan_head());
}

// The whole table in 64 pages of 16, every card; the next card's line
// follows the last row directly.
TEST_F(PassTableCmd, MacVlanWalk) {
    auto r = tarvok(table("mac-vlan-filter", {"--all"}));
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> want;
    // Page starts run 0, 16, ... 1008, every card walked the same way.
    for (int i = 0; i < 64; i++) want.push_back(std::to_string(16 * i));
    EXPECT_EQ(pages(0, MAC_VLAN_FILTER_TABLE_GET_ALL_OPCODE), want);
    EXPECT_EQ(pages(1, MAC_VLAN_FILTER_TABLE_GET_ALL_OPCODE), want);
    const size_t second = r.out.find(nic(1));
    ASSERT_NE(second, std::string::npos);
    // Everything before card 1's line belongs to card 0, which the row count below relies on.
    const std::string first = r.out.substr(0, second);
    EXPECT_EQ(first.rfind("\n" + nic(0) + mac_vlan_head(), 0), 0u);
    size_t rows = 0;
    for (size_t at = first.find('\n'); at != std::string::npos; at = first.find('\n', at + 1)) rows++;
    EXPECT_EQ(rows, 1u + 2 + 3 + 1024);  // blank line, card line and blank, frame and header, rows
    // Spot-checks the last page's first row to confirm the walk reached the end of the table.
    EXPECT_NE(first.find(mac_vlan_row(1008, "0x00/0xFF", "02:00:00:00:03:f0/ff:ff:ff:ff:ff:ff", "0x03F0/0x0FFF",
                                      1008, 0)),
              std::string::npos);
}

// A walk that does not reach 1024 fails the card: a next index that stays,
// goes back or jumps past the table's end.
TEST_F(PassTableCmd, MacVlanWalkThatDoesNotEnd) {
    // These next sequences keep the index in place, move it back, or move it past 1024, the
    // stalled cases of the walk test.
    for (const std::string next : {"16,16", "32,16", "1025"}) {
        SCOPED_TRACE(next);
        emu::reset();
        set(0, "mac_vlan_filter_next", next);
        auto r = tarvok(table("mac-vlan-filter", {"--all"}));
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, prefix(0) + "ERROR - MAC_VLAN_FILTER_TABLE_GET_ALL paging did not advance\n");
        // A stalled card shows no table while the other card's still appears.
        EXPECT_EQ(r.out.find(nic(0)), std::string::npos);
        EXPECT_NE(r.out.find(nic(1)), std::string::npos);
    }
    // The texts name the message sent.
    emu::reset();
    // The two faults differ in kind so the two error texts can be told apart: a status prints
    // "status :", an errno prints "err :".
    emu::ctl(emu::fault(0, k_mac_vlan_filter_table_get_msg, "status 5"));
    emu::ctl(emu::fault(1, k_mac_vlan_filter_table_get_msg, "errno 4"));
    auto r = tarvok(table("mac-vlan-filter", {"-i", "3"}));
    EXPECT_EQ(r.status, 255);
    // Errors come in card order, each under its card's prefix.
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Failed to get MAC VLAN filter table get, status : 5\n" + prefix(1) +
                         "ERROR - Failed to get MAC VLAN filter table get, err : 4\n");
    // Clears the single-index faults so only the get-all fault below applies.
    emu::ctl("fault clear");
    emu::ctl(emu::fault(0, k_mac_vlan_filter_table_get_all_msg, "status 5"));
    r = tarvok(table("mac-vlan-filter", {"--all", "-c", uuid(0)}));
    EXPECT_EQ(r.status, 255);
    // The get-all message has its own text, ending "table get all".
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Failed to get MAC VLAN filter table get all, status : 5\n");
}

}  // namespace
