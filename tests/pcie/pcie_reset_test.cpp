// The host side of a card reset, driven through the reset probe against the
// emulator: the host port's AER and DPC registers, the drivers of the card's
// functions, decommission, PCIe remove and rescan.
#include <chrono>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "api/jvx_status.h"
#include "cardmsg/jvx_card_reset_msg.h"
#include "nic_ipc/nic_ipc_pci.h"
#include "tests/pcie/pcie_test_util.h"

namespace {

using namespace pcietest;

// This directory holds the setpci and lspci wrapper scripts and their "runs" log; putting it first
// in a probe's PATH sends the API's tool calls through them.
const std::string k_bin = "/tmp/pcie_bin";

// Every test starts from a reset emulator holding exactly two cards; most act on one card and
// check that the other keeps its functions and drivers.
class PcieReset : public ::testing::Test {
  protected:
    void SetUp() override {
        emu::reset();
        cards = emu::cards();
        ASSERT_EQ(cards.size(), 2u);
    }

    // The card's functions below its host port, as tarvok knows them.
    static std::vector<std::string> functions(const emu::card_info& c) {
        // These are the BDFs that a remove must take off the bus and a rescan must bring back.
        return {c.bdf, c.rsc, c.grell, c.core, c.eth, c.aux};
    }

    // The driver links a card's functions have in a fresh tree.
    static std::set<std::string> card_links(const emu::card_info& c) {
        // Only the Ethernet, core and grell functions and the card's RDMA auxiliary devices are
        // bound in a fresh tree, so these are the links an unbind removes.
        std::set<std::string> links{"pci/lumiq/" + c.eth, "pci/kvd_core/" + c.core, "pci/grell_ipc/" + c.grell};
        for (const auto& d : rdma_devices(c)) links.insert("auxiliary/lumiq_rdma/" + d);
        return links;
    }

    // The set is taken by value, so the caller's set stays as it is.
    static std::set<std::string> without(std::set<std::string> all, const std::set<std::string>& gone) {
        for (const auto& g : gone) all.erase(g);
        return all;
    }

    // The detach order of a card's drivers: the RDMA devices (in the order
    // the auxiliary glob lists them), the Ethernet function, then, around
    // what lies between, the core and the grell function.
    void expect_detach(const std::vector<std::string>& log, size_t at, const emu::card_info& c) {
        // The two RDMA unbinds are compared as a set because their order follows the glob; the
        // Ethernet unbind must come right after them, at at + 2.
        ASSERT_GE(log.size(), at + 3);
        auto rdma = rdma_devices(c);
        EXPECT_EQ((std::set<std::string>{log[at], log[at + 1]}),
                  (std::set<std::string>{"host unbind auxiliary lumiq_rdma " + rdma[0],
                                         "host unbind auxiliary lumiq_rdma " + rdma[1]}));
        EXPECT_EQ(log[at + 2], "host unbind pci lumiq " + c.eth);
    }

    // These are filled in SetUp from emu::cards(); index 0 and index 1 name the two emulated
    // cards.
    std::vector<emu::card_info> cards;
};

TEST_F(PcieReset, DecommissionRescanAndRestoreAreOneResetCycle) {
    const emu::card_info& c = cards[0];
    // Setting the AER mask to 0 and DPC control to 1 gives known values, which the decommission
    // must report and the later cap-set must restore.
    reg_write(c.host, "ECAP_AER+8.l=0");
    reg_write(c.host, "ECAP_DPC+6.w=1");
    // The UUID is read while the card is still present, so the check after the rescan can prove
    // that the same card returned.
    const std::string uuid = probe({"uuid", c.bdf})["uuid"];
    ASSERT_FALSE(uuid.empty());
    const auto links = driver_links();
    // Clearing the log leaves card_log(0) holding only the entries written by the decommission.
    emu::ctl("log clear");

    // The delay goes to the card as a little-endian word: 30 is 1e 00 00 00, which is the data
    // checked in log[3].
    auto d = probe({"decommission", "-b", c.bdf, "--delay", "30"});
    EXPECT_EQ(d.status(), 0) << d.error;
    EXPECT_EQ(d.error, "");
    // aer and dpc report the values the registers held before masking, 0x0 and 0x1. repeat is 0
    // because the card's reply word defaults to 0.
    EXPECT_EQ(d["host_port"], c.host);
    EXPECT_EQ(d["aer"], "0x0");
    EXPECT_EQ(d["dpc"], "0x1");
    EXPECT_EQ(d["repeat"], "0");
    // Surprise Down masked, DPC triggering off while the card is away.
    EXPECT_EQ(reg_read(c.host, "ECAP_AER+8.l"), "00000020");
    EXPECT_EQ(reg_read(c.host, "ECAP_DPC+6.w"), "0000");

    // There are seven entries: three for the Ethernet-side detach, the reset request, the core and
    // grell unbinds, and the remove.
    auto log = card_log(0);
    ASSERT_EQ(log.size(), 7u) << emu::ctl("log");
    expect_detach(log, 0, c);
    // The card hears of the reset with its delay (30 s) after the Ethernet
    // side has let go, and before the IPC drivers do.
    EXPECT_EQ(log[3].rfind("grell ep=19 op=0x10008 ", 0), 0u) << log[3];
    EXPECT_NE(log[3].find(" len=4 data=1e000000"), std::string::npos) << log[3];
    EXPECT_EQ(log[4], "host unbind pci kvd_core " + c.core);
    EXPECT_EQ(log[5], "host unbind pci grell_ipc " + c.grell);
    EXPECT_EQ(log[6], "host remove " + c.bdf);
    for (const auto& bdf : functions(c)) EXPECT_FALSE(present(bdf)) << bdf;
    EXPECT_TRUE(present(c.host));
    EXPECT_TRUE(present(cards[1].bdf));
    // All of card 0's driver links are gone, and every link of card 1 is still present.
    const auto left = driver_links();
    for (const auto& l : card_links(c)) EXPECT_FALSE(left.count(l)) << l;
    for (const auto& l : card_links(cards[1])) EXPECT_TRUE(left.count(l)) << l;

    // With no DELAY word, the probe sends a rescan delay of 0.
    auto r = probe({"rescan", c.host});
    EXPECT_EQ(r.status(), 0) << r.error;
    for (const auto& bdf : functions(c)) EXPECT_TRUE(present(bdf)) << bdf;
    EXPECT_EQ(probe({"uuid", c.bdf})["uuid"], uuid);
    EXPECT_EQ(driver_links(), links);  // the host's drivers probed the functions again

    // The saved values are passed back as the strings "0x0" and "0x1"; the probe's number() reads
    // them with strtoul base 0.
    auto s = probe({"cap-set", c.host, d["aer"], d["dpc"], "-b", c.bdf});
    EXPECT_EQ(s.status(), 0) << s.error;
    EXPECT_EQ(reg_read(c.host, "ECAP_AER+8.l"), "00000000");
    EXPECT_EQ(reg_read(c.host, "ECAP_DPC+6.w"), "0001");
}

TEST_F(PcieReset, AFailedDecommissionPutsTheHostBack) {
    struct case_s {
        const char* name;
        std::vector<std::string> setup;  // cardemu ctl lines
        std::vector<std::string> words;
        jvx_status_e status;
        std::string error;    // after the card prefix
        bool removal_failed;  // every driver stays unbound
        const char* repeat;
    };
    // repeat is "1" for each CPLD case even when the reload fails, and "0" for the rest. The
    // status case derives its expected code through sdk_ret_to_jvx_status, so the test follows
    // that mapping.
    const case_s cases[] = {
        {"card refuses CARD_RESET", {emu::fault(0, k_card_reset_msg, "errno 5")}, {}, JVX_STATUS_IPC_OP_ERR,
         "ERROR - CARD_RESET IPC operation failed, err Input/output error", false, "0"},
        {"card refuses CPLD_RELOAD", {emu::fault(0, k_cpld_reload_msg, "errno 22")}, {"--cpld"}, JVX_STATUS_IPC_OP_ERR,
         "ERROR - Failed to reload CPLD, err : 22", false, "1"},
        {"short CPLD_RELOAD reply", {emu::fault(0, k_cpld_reload_msg, "size 2")}, {"--cpld"}, JVX_STATUS_SIZE_MISMATCH,
         "ERROR - CPLD_RELOAD IPC response size 2 doesn't match expected size 4", false, "1"},
        {"CPLD_RELOAD status", {emu::fault(0, k_cpld_reload_msg, "status 3")}, {"--cpld"},
         sdk_ret_to_jvx_status(static_cast<sdk::sdk_ret_t>(3)),
         std::string("ERROR - Failed to reload CPLD, status : ") +
             jvx_status_to_str(sdk_ret_to_jvx_status(static_cast<sdk::sdk_ret_t>(3))),
         false, "1"},
        {"no IPC device", {"bind 0 grell off", "bind 0 core off"}, {}, JVX_STATUS_IPC_CONN_ERR,
         "ERROR - Failed to open IPC connection", false, "0"},
        {"remove refused", {"set 0 remove_errno 5"}, {}, JVX_STATUS_PCIE_REMOVE_ERR,
         "ERROR - Failed to remove pcie host port 5", true, "0"},
    };
    // SetUp runs once per test, so each case resets the emulator itself before its setup lines are
    // applied.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        emu::reset();
        const emu::card_info& c = cards[0];
        // A non-zero AER mask of 4 makes the restore visible: after a failure the probe reports
        // 0x4 and the register reads 00000004 again, not the masked value.
        reg_write(c.host, "ECAP_AER+8.l=4");
        reg_write(c.host, "ECAP_DPC+6.w=1");
        for (const auto& line : k.setup) emu::ctl(line);
        const auto links = driver_links();
        // The UUID is read after the setup lines are applied; it goes into the expected error
        // prefix "NIC <uuid> (<bdf>) : ".
        const std::string uuid = probe({"uuid", c.bdf})["uuid"];

        std::vector<std::string> words{"decommission", "-b", c.bdf, "--delay", "5"};
        words.insert(words.end(), k.words.begin(), k.words.end());
        auto d = probe(words);
        EXPECT_EQ(d.status(), static_cast<int>(k.status));
        EXPECT_EQ(d.error, "NIC " + uuid + " (" + c.bdf + ") : " + k.error + "\n");
        EXPECT_EQ(d["repeat"], k.repeat);
        EXPECT_EQ(d["aer"], "0x4");
        EXPECT_EQ(d["dpc"], "0x1");
        EXPECT_EQ(reg_read(c.host, "ECAP_AER+8.l"), "00000004");
        EXPECT_EQ(reg_read(c.host, "ECAP_DPC+6.w"), "0001");
        EXPECT_TRUE(present(c.bdf));
        // When the remove itself is refused, the card's drivers stay unbound, so only the other
        // links remain; in every other case all links are bound again.
        EXPECT_EQ(driver_links(), k.removal_failed ? without(links, card_links(c)) : links);
    }
}

// The repeat flag comes from the card's reply, or from the use of a CPLD reload, and never from
// whether the request succeeded.
TEST_F(PcieReset, TheCardsReplyDecidesWhetherTheCycleRepeats) {
    struct case_s {
        const char* name;
        std::vector<std::string> setup;
        std::vector<std::string> words;
        const char* request;  // the request the card saw, "" for none
        const char* repeat;
    };
    // Without --delay the request carries 0. With --cpld the card sees op 0x1000e instead of
    // 0x10008, and repeat is 1 whatever the reload's status.
    const case_s cases[] = {
        {"reply word 0", {}, {"--delay", "30"}, "op=0x10008 ", "0"},
        {"reply word 1", {"set 0 card_reset_word 1"}, {"--delay", "30"}, "op=0x10008 ", "1"},
        // The reply is not checked for size or status: its first word is the answer.
        {"reply bytes 07 00 00 00", {emu::fault(0, k_card_reset_msg, "status 7")}, {}, "op=0x10008 ", "1"},
        {"empty reply, delay 0", {emu::fault(0, k_card_reset_msg, "size 0")}, {}, "op=0x10008 ", "0"},
        {"CPLD reload", {}, {"--cpld", "--delay", "30"}, "op=0x1000e ", "1"},
        {"CPLD reload status 11", {emu::fault(0, k_cpld_reload_msg, "status 11")}, {"--cpld"}, "op=0x1000e ", "1"},
        {"no reset request", {}, {"--no-reset"}, "", "0"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        emu::reset();
        for (const auto& line : k.setup) emu::ctl(line);
        std::vector<std::string> words{"decommission", "-b", cards[0].bdf};
        words.insert(words.end(), k.words.begin(), k.words.end());
        auto d = probe(words);
        EXPECT_EQ(d.status(), 0) << d.error;
        EXPECT_EQ(d["repeat"], k.repeat);
        // The card comes off the bus in every case, including a malformed or empty reply.
        EXPECT_FALSE(present(cards[0].bdf));
        std::vector<std::string> requests;
        // Only lines containing " ep=" are requests sent to the card; the host's unbind and remove
        // lines are dropped.
        for (const auto& line : card_log(0)) {
            if (line.find(" ep=") != std::string::npos) requests.push_back(line);
        }
        // The first character tells the cases apart: an empty string means no request may reach
        // the card.
        if (*k.request) {
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_NE(requests[0].find(k.request), std::string::npos) << requests[0];
        } else {
            EXPECT_TRUE(requests.empty()) << requests[0];
        }
    }
}

TEST_F(PcieReset, ACardRightBelowTheRootComplexIsLeftAlone) {
    const std::string bdf = "0000:03:00.0";
    // The added function sits at bus 03 directly under root complex pci0000:00, so it has no host
    // port for the API to use.
    emu::ctl({"pcifn", "add", bdf, "0x1fd1", "0x0a00"});
    const auto links = driver_links();
    emu::ctl("log clear");

    auto d = probe({"decommission", "-b", bdf});
    EXPECT_EQ(d.status(), JVX_STATUS_PCIE_HOST_PORT_ERR);
    // Only a substring is checked for the decommission error, while the remove's text is exact and
    // has no UUID between "NIC" and the BDF.
    EXPECT_NE(d.error.find("(" + bdf + ") : ERROR - Invalid host port pci0000:00\n"), std::string::npos) << d.error;
    auto r = probe({"remove", bdf});
    EXPECT_EQ(r.status(), JVX_STATUS_PCIE_HOST_PORT_ERR);
    EXPECT_EQ(r.error, "NIC (" + bdf + ") : ERROR - Invalid host port pci0000:00\n");
    EXPECT_EQ(r["host_port"], "");

    EXPECT_TRUE(present(bdf));
    EXPECT_EQ(driver_links(), links);
    // An empty list means no unbind, remove or register write reached the host before the refusal.
    EXPECT_EQ(host_actions(), std::vector<std::string>{});
}

TEST_F(PcieReset, PcieRemoveTakesAMuteCardOffTheBus) {
    struct case_s {
        std::string bdf;
        jvx_status_e status;
        std::string error;
    };
    // An empty BDF and one containing ';' are rejected as input; an unknown BDF fails while
    // reading its host port, and the error reports err 0.
    const case_s refused[] = {
        {"", JVX_STATUS_INVALID_INPUT, "NIC () : ERROR - PCIe BDF not set\n"},
        {"0000:03:00.0;x", JVX_STATUS_INVALID_INPUT, "NIC (0000:03:00.0;x) : ERROR - Invalid PCIe BDF\n"},
        {"0000:99:00.0", JVX_STATUS_GENERIC_ERR, "NIC (0000:99:00.0) : ERROR - Failed to read host port, err 0\n"},
    };
    const auto links = driver_links();
    for (const auto& k : refused) {
        SCOPED_TRACE(k.bdf);
        auto r = probe({"remove", k.bdf});
        EXPECT_EQ(r.status(), static_cast<int>(k.status));
        EXPECT_EQ(r.error, k.error);
        EXPECT_EQ(driver_links(), links);
        EXPECT_EQ(host_actions(), std::vector<std::string>{});
    }

    const emu::card_info& c = cards[1];
    // With remove_errno 5 the host port's remove fails; the error names the port and errno 5, and
    // the drivers that were unbound are bound again.
    emu::ctl("set 1 remove_errno 5");
    auto failed = probe({"remove", c.bdf});
    EXPECT_EQ(failed.status(), JVX_STATUS_GENERIC_ERR);
    EXPECT_EQ(failed.error, "NIC (" + c.bdf + ") : ERROR - Failed to remove pcie host port " + c.host + ", err 5\n");
    EXPECT_EQ(driver_links(), links);  // bound again
    EXPECT_TRUE(present(c.bdf));

    // A successful remove logs the same six host steps as a decommission, but no reset request
    // goes to the card.
    emu::ctl("set 1 remove_errno 0");
    emu::ctl("log clear");
    auto r = probe({"remove", c.bdf});
    EXPECT_EQ(r.status(), 0) << r.error;
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r["host_port"], c.host);
    auto log = card_log(1);
    ASSERT_EQ(log.size(), 6u) << emu::ctl("log");  // not a word to the card
    expect_detach(log, 0, c);
    EXPECT_EQ(log[3], "host unbind pci kvd_core " + c.core);
    EXPECT_EQ(log[4], "host unbind pci grell_ipc " + c.grell);
    EXPECT_EQ(log[5], "host remove " + c.bdf);
    for (const auto& bdf : functions(c)) EXPECT_FALSE(present(bdf)) << bdf;
    EXPECT_TRUE(present(cards[0].bdf));
}

TEST_F(PcieReset, DriversAreUnboundAndBoundOnlyWhereNeeded) {
    const emu::card_info& c = cards[0];
    const auto links = driver_links();
    emu::ctl("log clear");
    // An Ethernet unbind detaches only the RDMA devices and the Ethernet function: three log
    // lines.
    auto u = probe({"unbind", "eth", "-b", c.bdf});
    EXPECT_EQ(u.status(), 0) << u.error;
    auto log = card_log(0);
    ASSERT_EQ(log.size(), 3u);
    expect_detach(log, 0, c);
    EXPECT_FALSE(exists("/sys/bus/auxiliary/devices/" + rdma_devices(c)[0]));  // gone with their driver

    // Nothing bound is nothing to write; binding brings the RDMA devices back.
    EXPECT_EQ(probe({"unbind", "eth", "-b", c.bdf}).status(), 0);
    // The second unbind adds no line, because nothing was left bound.
    EXPECT_EQ(card_log(0).size(), 3u);
    // Binding writes only the Ethernet function's bind; the RDMA links come back with it, so the
    // full link set matches.
    EXPECT_EQ(probe({"bind", "eth", "-b", c.bdf}).status(), 0);
    EXPECT_EQ(card_log(0).back(), "host bind pci lumiq " + c.eth);
    EXPECT_EQ(driver_links(), links);
    EXPECT_EQ(probe({"bind", "ipc", "-b", c.bdf}).status(), 0);
    EXPECT_EQ(probe({"bind", "eth", "-b", c.bdf}).status(), 0);
    // Binding ipc and eth again while they are bound adds no line: the count stays at 4, the three
    // unbinds plus one bind.
    EXPECT_EQ(card_log(0).size(), 4u);

    // A function that is not there is passed over.
    std::ofstream(("/sys/bus/pci/devices/" + c.eth + "/remove").c_str()) << "1";
    emu::ctl("log clear");
    EXPECT_EQ(probe({"unbind", "eth", "-b", c.bdf}).status(), 0);
    EXPECT_EQ(probe({"bind", "eth", "-b", c.bdf}).status(), 0);
    EXPECT_EQ(card_log(0), std::vector<std::string>{});

    // A BDF containing ';' fails as an invalid card handle before any driver is touched.
    auto bad = probe({"unbind", "ipc", "-b", "0000:08:00.0;x"});
    EXPECT_EQ(bad.status(), JVX_STATUS_INVALID_INPUT);
    EXPECT_NE(bad.error.find("ERROR - Invalid card handle\n"), std::string::npos) << bad.error;

    // The plain unbind skips what the driver does not hold and refuses names
    // that would leave the driver's directory.
    EXPECT_EQ(probe({"driver-unbind", "pci", "kvd_core", "0000:99:00.0", c.core}).result(), 0);
    EXPECT_FALSE(exists("/sys/bus/pci/drivers/kvd_core/" + c.core));
    // ".." as the driver name gives EINVAL. "../grell_ipc" as a device name gives 0 but leaves the
    // grell function bound.
    EXPECT_EQ(probe({"driver-unbind", "pci", "..", c.grell}).result(), EINVAL);
    EXPECT_EQ(probe({"driver-unbind", "pci", "grell_ipc", "../grell_ipc"}).result(), 0);
    EXPECT_TRUE(exists("/sys/bus/pci/drivers/grell_ipc/" + c.grell));
}

// setpci and lspci stand-ins that log their words and fail on request:
// SETPCI_FAIL_AER / SETPCI_FAIL_DPC exit with that status for a write of the
// register, LSPCI_FAIL for any run; LSPCI_BARE lists no capability.
void standins_install() {
    // Each install starts from an empty directory, which also drops the runs log of earlier
    // installs.
    ASSERT_EQ(system(("rm -rf " + k_bin + " && mkdir -p " + k_bin).c_str()), 0);
    // The setpci wrapper logs its words, exits with the requested status for a matching register
    // write, and otherwise hands over to /usr/bin/setpci.
    file_write(k_bin + "/setpci",
               "#!/bin/sh\n"
               "echo \"setpci $*\" >> " + k_bin + "/runs\n"
               "case \"$*\" in\n"
               "*ECAP_AER+8.l=*) [ -n \"$SETPCI_FAIL_AER\" ] && exit \"$SETPCI_FAIL_AER\" ;;\n"
               "*ECAP_DPC+6.w=*) [ -n \"$SETPCI_FAIL_DPC\" ] && exit \"$SETPCI_FAIL_DPC\" ;;\n"
               "esac\n"
               "exec /usr/bin/setpci \"$@\"\n",
               0755);
    // LSPCI_FAIL is checked before LSPCI_BARE; the bare case exits 0 with no output, so no
    // capability can be found.
    file_write(k_bin + "/lspci",
               "#!/bin/sh\n"
               "echo \"lspci $*\" >> " + k_bin + "/runs\n"
               "[ -n \"$LSPCI_FAIL\" ] && exit \"$LSPCI_FAIL\"\n"
               "[ -n \"$LSPCI_BARE\" ] && exit 0\n"
               "exec /usr/bin/lspci \"$@\"\n",
               0755);
}

std::vector<std::string> standin_runs() {
    std::vector<std::string> runs;
    std::ifstream in(k_bin + "/runs");
    for (std::string line; std::getline(in, line);) runs.push_back(line);
    unlink((k_bin + "/runs").c_str());
    return runs;
}

TEST_F(PcieReset, CapabilityProbesAndWrites) {
    const emu::card_info& c = cards[0];
    struct probe_case_s {
        const char* op;
        std::string bdf;
        int result;
    };
    // The host port has both capabilities and the card's BDF has only AER. An unknown device gives
    // 22 for AER and 23 for DPC, and the "*:*" pattern gives 22.
    const probe_case_s probes[] = {
        {"aer-probe", c.host, 0},           {"dpc-probe", c.host, 0},
        {"aer-probe", c.bdf, 0},            {"dpc-probe", c.bdf, JVX_STATUS_PCIE_DPC_ABSENT},
        {"aer-probe", "0000:99:00.0", 22},  {"dpc-probe", "0000:99:00.0", 23},
        {"aer-probe", "*:*", 22},
    };
    for (const auto& k : probes) EXPECT_EQ(probe({k.op, k.bdf}).result(), k.result) << k.op << " " << k.bdf;

    standins_install();
    // Only the probes that are given this environment see the wrappers; the other probes keep the
    // normal PATH.
    const std::string path = "PATH=" + k_bin + ":" + getenv("PATH");
    struct case_s {
        const char* name;
        std::string port;
        std::vector<std::string> env;
        jvx_status_e status;
        std::string error;                // after the card prefix
        std::vector<std::string> writes;  // the setpci runs
    };
    // A port with DPC gets both writes even when the AER write fails, and the error joins both
    // codes. When lspci fails or the port is unknown, no setpci runs at all.
    const case_s cases[] = {
        {"both registers", c.host, {}, JVX_STATUS_OK, "",
         {"setpci -s " + c.host + " ECAP_AER+8.l=20", "setpci -s " + c.host + " ECAP_DPC+6.w=0"}},
        {"port without DPC", c.bdf, {}, JVX_STATUS_OK, "", {"setpci -s " + c.bdf + " ECAP_AER+8.l=20"}},
        {"AER write fails", c.host, {"SETPCI_FAIL_AER=1"}, JVX_STATUS_PCIE_CAP_SET_ERR,
         "ERROR - Failed to set uemsk, err 1",
         {"setpci -s " + c.host + " ECAP_AER+8.l=20", "setpci -s " + c.host + " ECAP_DPC+6.w=0"}},
        {"both writes fail", c.host, {"SETPCI_FAIL_AER=1", "SETPCI_FAIL_DPC=2"}, JVX_STATUS_PCIE_CAP_SET_ERR,
         "ERROR - Failed to set uemsk & dpccr, err 1 & 2",
         {"setpci -s " + c.host + " ECAP_AER+8.l=20", "setpci -s " + c.host + " ECAP_DPC+6.w=0"}},
        // Not knowing the port's capabilities is no success: nothing was restored.
        {"port not there", "0000:99:00.0", {}, JVX_STATUS_PCIE_CAP_SET_ERR,
         "ERROR - Failed to set uemsk & dpccr, err -1 & -1", {}},
        {"lspci fails", c.host, {"LSPCI_FAIL=3"}, JVX_STATUS_PCIE_CAP_SET_ERR,
         "ERROR - Failed to set uemsk & dpccr, err 3 & 3", {}},
    };
    const std::string uuid = probe({"uuid", c.bdf})["uuid"];
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<std::string> env = k.env;
        env.push_back(path);
        // The values "0x20" and "0" reach setpci as ECAP_AER+8.l=20 and ECAP_DPC+6.w=0, hex
        // written without a prefix.
        auto s = probe({"cap-set", k.port, "0x20", "0", "-c", uuid, "-b", c.bdf}, env);
        EXPECT_EQ(s.status(), static_cast<int>(k.status));
        EXPECT_EQ(s.error, k.error.empty() ? "" : "NIC " + uuid + " (" + c.bdf + ") : " + k.error + "\n");
        std::vector<std::string> writes;
        // Only setpci runs are compared; the number of lspci runs is not part of the expectation.
        for (const auto& run : standin_runs()) {
            if (run.rfind("setpci", 0) == 0) writes.push_back(run);
        }
        EXPECT_EQ(writes, k.writes);
    }
    // A decommission does not reset a card blind when the port cannot be read.
    auto d = probe({"decommission", "-b", c.bdf}, {"LSPCI_FAIL=3", path});
    // Reading the mask fails before anything is unbound, so the card stays present and the host
    // sees no action.
    EXPECT_EQ(d.status(), JVX_STATUS_PCIE_CAP_GET_ERR);
    EXPECT_EQ(d.error, "NIC " + uuid + " (" + c.bdf + ") : ERROR - Failed to get current UEMsk value\n");
    EXPECT_TRUE(present(c.bdf));
    EXPECT_EQ(host_actions(), std::vector<std::string>{});

    // A port without either capability: nothing read, masked or restored.
    reg_write(c.host, "ECAP_AER+8.l=4");
    standin_runs();
    d = probe({"decommission", "-b", c.bdf, "--no-reset"}, {"LSPCI_BARE=1", path});
    EXPECT_EQ(d.status(), 0) << d.error;
    EXPECT_EQ(d["aer"], "0x0");
    EXPECT_EQ(d["dpc"], "0x0");
    for (const auto& run : standin_runs()) EXPECT_EQ(run.rfind("lspci", 0), 0u) << run;  // no setpci
    EXPECT_EQ(reg_read(c.host, "ECAP_AER+8.l"), "00000004");
    EXPECT_FALSE(present(c.bdf));
}

TEST_F(PcieReset, RescanBringsBackWhatTheCardOffers) {
    const emu::card_info& c = cards[1];
    // A port that does not exist and a path-like word fail alike, with plain error text and no NIC
    // prefix.
    for (const std::string port : {"0000:99:00.0", "../../../devices"}) {
        auto r = probe({"rescan", port});
        EXPECT_EQ(r.status(), JVX_STATUS_PCIE_RESCAN_ERR);
        EXPECT_EQ(r.error, "Failed to perform PCIe rescan");
    }
    // take_off writes 1 to the card's sysfs remove file, taking the card off the bus without the
    // API.
    auto take_off = [&] { std::ofstream(("/sys/bus/pci/devices/" + c.bdf + "/remove").c_str()) << "1\n"; };

    take_off();
    ASSERT_FALSE(present(c.bdf));
    // In "none" mode the card does not answer, yet the rescan still reports 0 and the card stays
    // absent.
    emu::ctl("set 1 rescan none");
    EXPECT_EQ(probe({"rescan", c.host}).status(), 0);
    EXPECT_FALSE(present(c.bdf));  // the card did not answer

    // With "nobar" and a delay of 1 s, the rescan takes at least a second and the card returns,
    // but only the bridge BDF has a valid BAR map; its functions do not.
    emu::ctl("set 1 rescan nobar");
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(probe({"rescan", c.host, "1"}).status(), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
    EXPECT_TRUE(present(c.bdf));
    EXPECT_TRUE(nic_ipc_is_device_bar_map_valid(c.bdf.c_str()));  // the bridge's window
    EXPECT_FALSE(nic_ipc_is_device_bar_map_valid(c.rsc.c_str()));
    EXPECT_FALSE(nic_ipc_is_device_bar_map_valid(c.eth.c_str()));

    take_off();
    emu::ctl("set 1 rescan ok");
    EXPECT_EQ(probe({"rescan", c.host}).status(), 0);
    EXPECT_TRUE(nic_ipc_is_device_bar_map_valid(c.rsc.c_str()));

    // The host port keeps its configuration when it goes itself and the
    // bus brings it back.
    reg_write(c.host, "ECAP_AER+8.l=24");
    std::ofstream(("/sys/bus/pci/devices/" + c.host + "/remove").c_str()) << "1";
    EXPECT_FALSE(present(c.host));
    // Writing to the bus-wide rescan file brings back both the host port and the card below it.
    std::ofstream("/sys/bus/pci/rescan") << "1";
    EXPECT_TRUE(present(c.host));
    EXPECT_TRUE(present(c.eth));
    EXPECT_EQ(reg_read(c.host, "ECAP_AER+8.l"), "00000024");
}

}  // namespace
