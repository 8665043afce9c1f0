// tarvok show port against the emulator: the brief table, the detail text,
// the JSON document, and the cards and ports that fail or are left out.
#include <chrono>
#include <cstdarg>
#include <sstream>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "cardmsg/jvx_device_msg.h"
#include "cardmsg/jvx_flash_msg.h"
#include "cardmsg/jvx_port_msg.h"
#include "tests/port/port_views_util.h"

namespace {

using cardtest::CardCmd;
using cardtest::dashes;
using porttest::cfmt;

// Sixteen left-aligned columns, used for both header lines of the brief table.
const char* const k_brief_head_fmt = "%-40s%-10s%-12s%-7s%-10s%-10s%-10s%-6s%-7s%-7s%-10s%-12s%-18s%-12s%-20s%-10s\n";

// Same card setup as porttest::PortViews. The card MACs are fixed so the port MAC addresses below
// come out the same on every run.
class ShowPort : public CardCmd {
  protected:
    void SetUp() override {
        CardCmd::SetUp();
        set(0, "mac", "02:00:00:00:00:01");
        set(1, "mac", "02:00:00:00:00:02");
    }
    void port(int card, const std::string& fields) { set(card, "port", fields); }
    std::string head(int card) const { return "NIC : " + uuid(card) + " (" + cards[card].bdf + ")\n\n"; }
    // The second header line holds sub-labels such as Cfg/Oper under the columns above, and
    // 200-dash rules frame both lines.
    static std::string brief_head() {
        return dashes(200) +
               cfmt(k_brief_head_fmt, "ID", "Name", "IfIndex", "Speed", "MAC-Info", "FEC", "AutoNeg", "MTU", "Pause",
                    "Pause", "Debounce", "State", "Transceiver", "NumLinkDown", "LinkSM", "Loopback") +
               cfmt(k_brief_head_fmt, "", "", "", "", "", "Cfg/Oper", "Cfg/Oper", "", "Type", "Tx/Rx", "(msecs)",
                    "Admin/Oper", "", "", "", "") +
               dashes(200);
    }
    // A row of the emulator's default port n of card 0 (200G over RS-FEC, up).
    static std::string brief_row(int n) {
        // Paired columns are split across two fields that add up to the header width. For example,
        // FEC is %4s/%-5s = 10, and "0x%-10x" gives IfIndex its 12 columns. For n = 2 the ifindex
        // is 0x11000000 | 0x20000 = 0x11020000, and MAC-Info reads "1/0/4".
        return cfmt("%-40s%-10s0x%-10x%-7s%-10s%4s/%-5s%2s/%-7s%-6u%-7s%2s/%-4s%-10u%4s/%-7s%-18s%-12u%-20s%-10s\n",
                    cfmt("02000000-0001-4242-4242-0000110%d0000", n).c_str(), cfmt("eth1/%d", n).c_str(),
                    0x11000000u | n << 16, "200G", cfmt("%d/0/4", n - 1).c_str(), "RS", "RS", "F", "F", 9216u, "LINK",
                    "T", "T", 0u, "UP", "UP", "QSFP-200G-FR4", 1u, "UP", "NONE");
    }
    // Detail lines are indented four spaces, with labels padded to 40 columns.
    std::string line(const char* label, const std::string& value) const {
        return cfmt("    %-40s : %s\n", label, value.c_str());
    }
};

TEST_F(ShowPort, BriefTable) {
    auto r = tarvok({"show", "port", "-c", uuid(0), "--brief"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The emulator's default card has two ports, so the table has exactly two rows between blank
    // lines.
    EXPECT_EQ(r.out, "\n" + head(0) + brief_head() + brief_row(1) + brief_row(2) + "\n");

    // --brief wins over --json.
    r = tarvok({"show", "port", "-c", uuid(0), "--brief", "-j"});
    EXPECT_EQ(r.out, "\n" + head(0) + brief_head() + brief_row(1) + brief_row(2) + "\n");
}

TEST_F(ShowPort, DetailText) {
    // Port 1: a word at offset 12 of 0x0000154A, down for a removed module.
    port(0, "1 cfg=0x154a status=2 down_reason=3 debounce=100 link_downs=0 temp=0 mac_channel=3");
    // xcvr_state=5 and xcvr_pid=58 are expected to print as UNKNOWN.
    port(0, "2 xcvr_state=5 xcvr_pid=58 down_reason=1");
    auto r = tarvok({"show", "port", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string p1 =
        "Port : 02000000-0001-4242-4242-000011010000 (eth1/1)\n"
        "  Spec:\n" +
        line("Ifindex", "0x11010000") + line("Type", "MGMT") + line("speed", "10G") + line("Admin state", "UP") +
        line("FEC type", "FC") + line("Pause type", "LINK") + line("Loopback mode", "MAC") +
        line("Debounce time (in ms)", "100") + line("MTU", "9216") + line("TX pause", "enabled") +
        line("RX pause", "enabled") + line("Auto negotiation", "disabled") + "  Status:\n" +
        line("Physical port", "1") + line("Operational status", "DOWN") +
        line("Port down reason", "Transceiver removed") + line("Link FSM state", "UP") + line("FEC type", "RS") +
        line("Cable type", "Fiber") + line("Number of lanes", "4") + line("speed", "200G") +
        line("Auto negotiation", "disabled") + line("MAC ID", "0") + line("MAC channel", "3") +
        line("MAC address", "02:00:00:00:00:12") + line("Transceiver type", "QSFP_CMIS") +
        line("Transceiver state", "SPROM-READ") + line("Transceiver PID", "QSFP-200G-FR4") +
        line("Transceiver warning temperature (in C)", "70") + line("Transceiver alarm temperature (in C)", "75") +
        dashes(85);
    // The detail view's header has two spaces before the colon ("NIC  :"), so head() cannot be
    // reused here.
    EXPECT_EQ(r.out.rfind("\nNIC  : " + uuid(0) + " (" + cards[0].bdf + ")\n\n" + p1, 0), 0u) << r.out;
    // Port 2 is up: no down reason, whatever the field holds.
    const std::string p2 = r.out.substr(r.out.find("Port : 02000000-0001-4242-4242-000011020000"));
    EXPECT_EQ(p2.find("Port down reason"), std::string::npos);
    EXPECT_NE(p2.find(line("Transceiver state", "UNKNOWN") + line("Transceiver PID", "UNKNOWN")), std::string::npos);
    // The last port's block also ends with its dash rule.
    EXPECT_TRUE(r.out.ends_with(dashes(85) + "\n")) << r.out;
}

TEST_F(ShowPort, JsonOfOneNamedPort) {
    // Clears the emulator log so that sent() sees only this run's requests.
    emu::ctl("log clear");
    // Only a port UUID, with no -c. The tool finds the owning card from the UUID itself.
    auto r = tarvok({"show", "port", "-p", "02000000-0001-4242-4242-000011020000", "-j"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    boost::property_tree::ptree doc;
    // read_json throws on malformed output, which fails the test.
    boost::property_tree::read_json(in, doc);
    const auto& nic = doc.get_child("nic");
    // Only the card that owns the named port appears under "nic".
    ASSERT_EQ(nic.size(), 1u);
    const auto& card = nic.front().second;
    EXPECT_EQ(card.get<std::string>("id"), uuid(0));
    const auto& ports = card.get_child("port");
    ASSERT_EQ(ports.size(), 1u);
    const auto& p = ports.front().second;
    EXPECT_EQ(p.get<std::string>("spec.name"), "eth1/2");
    EXPECT_EQ(p.get<std::string>("spec.id"), "02000000-0001-4242-4242-000011020000");
    EXPECT_EQ(p.get<std::string>("spec.ifindex"), "0x11020000");
    EXPECT_EQ(p.get<std::string>("spec.loopback_mode"), "NONE");
    EXPECT_EQ(p.get<std::string>("status.port_down_reason"), "None");
    EXPECT_EQ(p.get<std::string>("status.mac_address"), "02:00:00:00:00:13");
    // Pins how many fields each section has, so an added or dropped field is caught.
    EXPECT_EQ(p.get_child("spec").size(), 15u);
    EXPECT_EQ(p.get_child("status").size(), 19u);
    // Every value is a string.
    for (size_t at = r.out.find("\": "); at != std::string::npos; at = r.out.find("\": ", at + 1)) {
        EXPECT_NE(std::string("\"[{").find(r.out[at + 3]), std::string::npos) << r.out.substr(at);
    }

    EXPECT_TRUE(sent(0, 17, 0x1000b).empty());
    // A single port-info request went to card 0, and card 1 received none.
    EXPECT_EQ(sent(0, 17, 0x10000), std::vector<std::string>{"0000021100000000"});
    EXPECT_TRUE(sent(1, 17, 0x10000).empty());
}

TEST_F(ShowPort, JsonCardWithoutShownPorts) {
    // Every port of card 1 answers status 11.
    emu::ctl(emu::fault(1, k_port_info_get_msg, "status 11"));
    auto r = tarvok({"show", "port", "-j"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"id\": \"" + uuid(1) + "\",\n            \"port\": \"\"\n"), std::string::npos) << r.out;

    // Every card failing: blank lines, no document.
    emu::ctl("fault clear");
    // Card -1 applies the fault to every card, as the two error lines below show.
    emu::ctl(emu::fault(-1, k_port_info_get_msg, "errno 5"));
    r = tarvok({"show", "port", "-j"});
    EXPECT_EQ(r.status, 255);
    // With no card left, the output is only blank lines and no JSON is printed at all.
    EXPECT_EQ(r.out, "\n\n");
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Failed to get port information, err : 5\n" + prefix(1) +
                         "ERROR - Failed to get port information, err : 5\n");
}

TEST_F(ShowPort, FailingAndMissingPorts) {
    // A reply a byte short fails the card even when IPC errors are ignored.
    emu::ctl(emu::fault(0, k_port_info_get_msg, "short 1"));
    // The size check holds even with IPC errors ignored: 927 against 928.
    auto r = tarvok({"show", "port", "--brief"}, {"IGNORE_IPC_ERR=1"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(0) + "ERROR - PORT_INFO_GET IPC response size 927 doesn't match expected size 928\n");
    EXPECT_EQ(r.out.find(uuid(0)), std::string::npos);
    // Card 1 is still printed in full.
    EXPECT_NE(r.out.find(head(1)), std::string::npos) << r.out;
    emu::ctl("fault clear");

    // A port answered with status 11 is left out; a transceiver version that
    // cannot be read does not fail the card.
    emu::ctl(emu::fault(0, k_port_info_get_msg, "status 11 times=1"));
    emu::ctl(emu::fault(0, k_xcvr_version_get_msg, "errno 5"));
    emu::ctl("log clear");
    r = tarvok({"show", "port", "-c", uuid(0), "--brief"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Port 1 is dropped, and the failed version read leaves port 2's row exactly as in the default
    // table.
    EXPECT_EQ(r.out, "\n" + head(0) + brief_head() + brief_row(2) + "\n");
    // Versions are asked for the port that answered only.
    EXPECT_EQ(sent(0, 12, 0x1001d), std::vector<std::string>{"02"});
    emu::ctl("fault clear");

    // A card that claims 12 ports shows the 11 its reply holds.
    set(0, "port_count", "12");
    emu::ctl("log clear");
    r = tarvok({"show", "port", "-c", uuid(0), "--brief"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("eth1/11 "), std::string::npos);
    EXPECT_EQ(r.out.find("eth1/12 "), std::string::npos);
    // Eleven info requests were sent, so the twelfth port is never asked for.
    EXPECT_EQ(sent(0, 17, 0x10000).size(), 11u);
}

TEST_F(ShowPort, PortListFailures) {
    // Each case has a fault to inject, extra environment settings, and the stderr text expected
    // after the card prefix.
    struct case_s {
        std::string fault;
        std::vector<std::string> env;
        std::string text;
    };
    const std::vector<case_s> cases = {
        {emu::fault(0, k_port_ifindex_get_msg, "errno 5"), {}, "ERROR - Failed to get port ifindex, err : 5\n"},
        {emu::fault(0, k_port_ifindex_get_msg, "fail"), {}, "ERROR - Failed to get send PORT_IFINDEX_GET IPC, err : 0\n"},
        {emu::fault(0, k_port_ifindex_get_msg, "short 1"), {"IGNORE_IPC_ERR=1"},
         "ERROR - PORT_IFINDEX_GET IPC response size 51 doesn't match expected size 52\n"},
        // Only 0 is success for the port list.
        {emu::fault(0, k_port_ifindex_get_msg, "status 11"), {}, "ERROR - Failed to get port ifindex, status : 11\n"},
        // The prefix: the card's DEVICE_INFO after selection read it once.
        {emu::fault(0, k_device_info_get_msg, "errno 5 skip=1"), {}, "ERROR - Failed to get NIC info, err : 5\n"},
        {emu::fault(0, k_device_info_get_msg, "short 1 skip=1"), {}, "ERROR - DEVICE_INFO IPC response size 387 doesn't match expected size 388\n"},
        {emu::fault(0, k_device_info_get_msg, "fail skip=1"), {}, "ERROR - Failed to send DEVICE_INFO, err : Input/output error\n"},
        {emu::fault(0, k_device_info_get_msg, "fail skip=1"), {"IGNORE_IPC_ERR=1"},
         "ERROR - DEVICE_INFO IPC response size -1 doesn't match expected size 388\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        // Clears the previous case's fault so that only one fault is active per run.
        emu::ctl("fault clear");
        emu::ctl(c.fault);
        auto r = tarvok({"show", "port", "-c", uuid(0)}, c.env);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, prefix(0) + c.text);
        // Every case fails the card before any of its output is printed.
        EXPECT_EQ(r.out, "\n\n");
    }
    // With IPC errors ignored a short DEVICE_INFO is taken as it came.
    emu::ctl("fault clear");
    // "size 24" shortens the second DEVICE_INFO reply.
    emu::ctl(emu::fault(0, k_device_info_get_msg, "size 24 skip=1"));
    auto r = tarvok({"show", "port", "-c", uuid(0), "--brief"}, {"IGNORE_IPC_ERR=1"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The truncated reply still yields port UUIDs, but with 0000 in place of the card's usual 0001
    // group.
    EXPECT_NE(r.out.find("02000000-0000-4242-4242-000011010000"), std::string::npos) << r.out;
}

TEST_F(ShowPort, LateCardEndsAtTheDeadline) {
    // The card delays its reply by 30 seconds, well past the 2-second command timeout set below.
    emu::ctl(emu::fault(0, k_port_info_get_msg, "delay 30000"));
    // A steady clock, so changes to the wall clock cannot skew the measured time.
    const auto t0 = std::chrono::steady_clock::now();
    auto r = tarvok({"show", "port", "--brief"}, {"TARVOK_CMD_TIMEOUT=2"});
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(r.status, 255);
    // Well short of the card's delay (the margin is for a loaded machine).
    EXPECT_LT(secs, 20);
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Connection timed out\n");
    // The late card does not hold back card 1's output.
    EXPECT_NE(r.out.find(head(1)), std::string::npos) << r.out;
}

TEST_F(ShowPort, EmulatorRefusesBadPortFields) {
    // Each string is expected to be refused: port 0, speed 16, an unknown field, a malformed MAC,
    // a non-numeric port, and a field with no value.
    for (const char* bad : {"0 speed=1", "1 speed=16", "1 nosuch=1", "1 mac=zz", "x", "1 speed"}) {
        std::string answer;
        EXPECT_FALSE(emu::ctl_try({"set", "0", "port", bad}, &answer)) << bad;
    }
}

}  // namespace
