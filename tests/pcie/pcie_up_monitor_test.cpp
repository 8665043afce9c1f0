// update pcie up-monitor against the emulator: its switches and time-out, the
// firmware's state through the four actions, the cards outside the
// operational set.
#include <sys/stat.h>

#include <fstream>

#include "tests/pcie/pcie_cmd_util.h"

namespace {

using pcietest::PcieCmd;

// Test fixture for the up-monitor subcommand; its only addition over PcieCmd is the monitor
// helper, which every test here uses except the ATS calls, which go through tarvok directly.
class PcieUpMonitor : public PcieCmd {
  protected:
    // Takes flags by value so it can prepend "update pcie up-monitor" without touching the
    // caller's list. For example, {"--status"} runs "update pcie up-monitor --status" with the
    // given environment.
    testsupport::run_result monitor(std::vector<std::string> flags, const std::vector<std::string>& env = {}) {
        flags.insert(flags.begin(), {"update", "pcie", "up-monitor"});
        return tarvok(flags, env);
    }
};

// Every refused line must exit 255, put exactly one error line on stderr, and print an empty line
// followed by the subcommand's usage on stdout.
TEST_F(PcieUpMonitor, RefusedCommandLines) {
    const std::string usage = help({"update", "pcie", "up-monitor"});
    // The exactly-one check runs before the time-out checks. That is why {"--status", "--default",
    // "--timeout", "299"} gets this message rather than the range error, and why a bare --timeout
    // is also reported here.
    const std::string one = "ERROR - Specify exactly one of --enable, --disable, --status or --default\n";
    const std::string alone = "ERROR - --timeout is only valid with --enable\n";
    const struct {
        std::vector<std::string> flags;
        std::string err;
    } cases[] = {
        {{}, one},
        {{"--timeout", "600"}, one},
        {{"--enable", "--disable"}, one},
        {{"--status", "--default", "--timeout", "299"}, one},
        {{"--status", "--timeout", "600"}, alone},
        {{"--default", "--timeout", "6000"}, alone},
        {{"--disable", "--timeout", "300"}, alone},
        {{"--enable", "--timeout", "299"}, "ERROR - Invalid timeout 299: must be 300-5400 seconds\n"},
        {{"--enable", "--timeout", "5401"}, "ERROR - Invalid timeout 5401: must be 300-5400 seconds\n"},
        {{"--enable", "--timeout", "0x1519"}, "ERROR - Invalid timeout 5401: must be 300-5400 seconds\n"},
    };
    for (const auto& c : cases) {
        std::string name;
        // Joins the flags with a trailing space, so an empty case traces as an empty name.
        for (const auto& f : c.flags) name += f + " ";
        SCOPED_TRACE(name);
        auto r = monitor(c.flags);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "\n" + usage);
    }
    // An empty emulator log shows that no refused command line sent a request to any card.
    EXPECT_EQ(emu::ctl("log"), "");
}

// Each action, its request, and the state the card then reports.
TEST_F(PcieUpMonitor, Actions) {
    // The steps run in order against one emulator and share its state. The status after the enable
    // reports the 1800 the enable set, and --default brings back disabled with 900. A request is 8
    // bytes in hex: the action code in the first four (status 02, enable 01, disable 00, default
    // 03), then the time-out little-endian, so 1800 = 0x708 gives "08070000" and 5400 = 0x1518
    // gives "18150000".
    const struct {
        std::vector<std::string> flags;
        const char* request;
        std::string line;  // after the card prefix
    } steps[] = {
        {{"--status"}, "0200000000000000", "PCIe up monitor disabled, timeout 900 sec\n"},
        {{"--enable", "--timeout", "1800"}, "0100000008070000",
         "PCIe up monitor enable successful (enabled, timeout 1800 sec)\n"},
        {{"--status"}, "0200000000000000", "PCIe up monitor enabled, timeout 1800 sec\n"},
        {{"--disable"}, "0000000000000000", "PCIe up monitor disable successful (disabled, timeout 1800 sec)\n"},
        // No time-out, or 0: the request carries 0 and the card keeps its own.
        {{"--enable", "--timeout", "0"}, "0100000000000000",
         "PCIe up monitor enable successful (enabled, timeout 1800 sec)\n"},
        {{"--enable", "--timeout", "300"}, "010000002c010000",
         "PCIe up monitor enable successful (enabled, timeout 300 sec)\n"},
        {{"--enable", "--timeout", "5400"}, "0100000018150000",
         "PCIe up monitor enable successful (enabled, timeout 5400 sec)\n"},
        {{"--default"}, "0300000000000000", "PCIe up monitor reset successful (disabled, timeout 900 sec)\n"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.request);
        // Clearing the log before each step lets sent_msg see only this step's request.
        emu::ctl("log clear");
        auto r = monitor(s.flags);
        EXPECT_EQ(r.status, 0) << r.err;
        // Cards 0 and 1 both print the same line after their own prefix, and the output ends with
        // one extra empty line.
        EXPECT_EQ(r.out, "\n" + prefix(0) + s.line + prefix(1) + s.line + "\n");
        EXPECT_EQ(r.err, "");
        // Checks that card 0 received exactly one request, carrying these bytes.
        EXPECT_EQ(sent_msg(0, k_pcie_up_monitor_msg), std::vector<std::string>{s.request});
    }
}

// A failed card prints no line, only its text.
TEST_F(PcieUpMonitor, FailedCard) {
    // Only card 0's reply is cut to 8 bytes. Card 1 still answers, but one failed card makes the
    // whole command exit 255.
    emu::ctl(emu::fault(0, k_pcie_up_monitor_msg, "size 8"));
    auto r = monitor({"--status"});
    EXPECT_EQ(r.status, 255);
    // The failed card's text goes to stderr under its prefix, and stdout keeps only card 1's line.
    EXPECT_EQ(r.out, "\n" + prefix(1) + "PCIe up monitor disabled, timeout 900 sec\n\n\n");
    EXPECT_EQ(r.err, prefix(0) + "ERROR - PCIE_UP_MONITOR IPC response size 8 doesn't match expected size 12\n");

    // Clears card 0's size fault first, so the second run fails only on card 1's status 7.
    emu::ctl("fault clear");
    emu::ctl(emu::fault(1, k_pcie_up_monitor_msg, "status 7"));
    r = monitor({"--status"});
    EXPECT_EQ(r.err, prefix(1) + "ERROR - Failed to update pcie up monitor, status : 7\n");
}

// A card outside the operational set is reached when named, as is the ATS
// setting's.
TEST_F(PcieUpMonitor, OutsideTheOperationalSet) {
    // Writes a set named "one" that lists only card 1, which leaves card 0 outside the operational
    // set.
    const std::string conf = "/tmp/pcie_conf";
    mkdir(conf.c_str(), 0755);
    std::ofstream(conf + "/operational-set.json")
        << R"({"operational-set": [{"name": "one", "nic": [{"bdf": ")" + cards[1].bdf + R"(", "uuid": ")" + uuid(1) +
               R"("}]}]})";
    // Points the tool at the written directory and selects the set by name, for every call below.
    const std::vector<std::string> env = {"VELNOR_CONF_DIR=" + conf, "VELNOR_OPERATIONAL_SET=one"};
    // The set's filter is on: a view refuses the card.
    auto r = tarvok({"show", "pcie", "ats", "-c", uuid(0)}, env);
    // The show command refuses card 0, which shows the set's filter is in force.
    EXPECT_EQ(r.status, 255);

    r = monitor({"--enable", "--timeout", "1800", "-c", uuid(0)}, env);
    EXPECT_EQ(r.status, 0) << r.err;
    r = monitor({"--status", "-c", uuid(0)}, env);
    EXPECT_EQ(r.status, 0) << r.err;
    // Only card 0 was named, so only its line appears; it reports the 1800 just set.
    EXPECT_EQ(r.out, "\n" + prefix(0) + "PCIe up monitor enabled, timeout 1800 sec\n\n");

    r = tarvok({"update", "pcie", "--ats", "enable", "-c", uuid(0)}, env);
    EXPECT_EQ(r.status, 0) << r.err;
    // Reads the emulator's stored setting to confirm the update reached card 0.
    EXPECT_EQ(emu::ctl("get 0 pcie_ats"), "1\n");
}

}  // namespace
