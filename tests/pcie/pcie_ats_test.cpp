// show pcie ats and update pcie --ats against the emulator; the open failure
// of every PCIe worker.
#include "cardmsg/jvx_device_msg.h"
#include "commands/pcie/pcie_ats.h"
#include "commands/pcie/pcie_ats_entries.h"
#include "commands/pcie/pcie_ats_load.h"
#include "commands/pcie/update_pcie_up_monitor.h"
#include "tests/pcie/pcie_cmd_util.h"

namespace {

using pcietest::PcieCmd;

const std::string k_note = "NOTE: Please run \"tarvok reset card\" for this configuration to take effect\n";

class PcieAts : public PcieCmd {};

// An update shows up in the views, in text and JSON, per card.
TEST_F(PcieAts, UpdateThenShow) {
    auto r = tarvok({"update", "pcie", "--ats", "enable", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + prefix(0) + "ATS config update Successful\n\n" + k_note);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(sent_msg(0, k_pcie_ats_update_msg), std::vector<std::string>{"01"});
    EXPECT_TRUE(sent_msg(1, k_pcie_ats_update_msg).empty());

    r = tarvok({"show", "pcie", "ats"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "NIC : " + uuid(0) + " (" + cards[0].bdf + ") : Enabled\n" + "NIC : " + uuid(1) + " (" +
                         cards[1].bdf + ") : Disabled\n");
    EXPECT_EQ(sent_msg(0, k_pcie_ats_get_msg), std::vector<std::string>{"00"});

    r = tarvok({"show", "pcie", "ats", "-j", "-c", uuid(0) + "," + uuid(1)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "{\n    \"nic\": [\n        {\n            \"id\": \"" + uuid(0) +
                         "\",\n            \"enabled\": \"true\"\n        },\n        {\n            \"id\": \"" +
                         uuid(1) + "\",\n            \"enabled\": \"false\"\n        }\n    ]\n}\n\n");

    r = tarvok({"update", "pcie", "--ats", "disable", "-b", cards[0].bdf});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sent_msg(0, k_pcie_ats_update_msg), (std::vector<std::string>{"01", "00"}));
    EXPECT_EQ(emu::ctl("get 0 pcie_ats"), "0\n");
}

// A value that is not exactly "enable" or "disable" is refused before any
// card is asked: the message, a blank line and the node's help.
TEST_F(PcieAts, RefusedValues) {
    const std::string usage = help({"update", "pcie"});
    const struct {
        std::vector<std::string> words;
        const char* err;
    } cases[] = {
        {{"update", "pcie"}, "ERROR - Invalid input\n"},
        {{"update", "pcie", "--ats", ""}, "ERROR - Invalid input\n"},
        {{"update", "pcie", "--ats", "Enable"}, "ERROR - Invalid input specified; must be either enable or disable\n"},
        {{"update", "pcie", "--ats", "on"}, "ERROR - Invalid input specified; must be either enable or disable\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words.back());
        auto r = tarvok(c.words);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "\n" + usage);
    }
    EXPECT_EQ(emu::ctl("log"), "");
}

// A card that fails is reported Unsuccessful with its text after the lines;
// the reminder still follows. A selection that fails prints nothing more.
TEST_F(PcieAts, UpdateFailures) {
    emu::ctl(emu::fault(1, k_pcie_ats_update_msg, "status 3"));
    auto r = tarvok({"update", "pcie", "--ats", "disable"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\n" + prefix(0) + "ATS config update Successful\n" + prefix(1) +
                         "ATS config update Unsuccessful\n\n\n" + k_note);
    EXPECT_EQ(r.err, prefix(1) + "ERROR - Failed to update pcie ATS, status : 3\n");

    // Every card failed: the reminder all the same.
    emu::ctl(emu::fault(0, k_pcie_ats_update_msg, "errno 5"));
    r = tarvok({"update", "pcie", "--ats", "enable"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\n" + prefix(0) + "ATS config update Unsuccessful\n" + prefix(1) +
                         "ATS config update Unsuccessful\n\n\n" + k_note);
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Failed to update pcie ATS, err : 5\n" + prefix(1) +
                         "ERROR - Failed to update pcie ATS, status : 3\n");

    r = tarvok({"update", "pcie", "--ats", "enable", "-c", uuid(0), "-b", cards[0].bdf});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err, "");

    // A card the selection could not read: the others take the setting, but
    // without the reminder, and the command fails.
    emu::ctl("fault clear");
    emu::ctl("log clear");
    emu::ctl(emu::fault(1, k_device_info_get_msg, "errno 5"));
    r = tarvok({"update", "pcie", "--ats", "enable"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\n" + prefix(0) + "ATS config update Successful\n\n");
    EXPECT_NE(r.err.find(cards[1].bdf), std::string::npos) << r.err;
    EXPECT_EQ(sent_msg(0, k_pcie_ats_update_msg), std::vector<std::string>{"01"});
    EXPECT_TRUE(sent_msg(1, k_pcie_ats_update_msg).empty());
}

// The reply's checks: size, status (11 passes), the card's errno.
TEST_F(PcieAts, ShowFailures) {
    const struct {
        const char* fault;
        const char* err;  // card 0's text after its prefix; "" for a success
    } cases[] = {
        {"size 7", "ERROR - PCIE_ATS_GET IPC response size 7 doesn't match expected size 8\n"},
        {"status 11", ""},
        {"status 2", "ERROR - Failed to get pcie ATS, status : 2\n"},
        {"errno 16", "ERROR - Failed to get pcie ATS, err : 16\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        emu::ctl("fault clear");
        emu::ctl(emu::fault(0, k_pcie_ats_get_msg, c.fault));
        auto r = tarvok({"show", "pcie", "ats", "-j", "-c", uuid(0)});
        if (*c.err) {
            EXPECT_EQ(r.status, 255);
            EXPECT_EQ(r.err, prefix(0) + c.err);
            EXPECT_EQ(r.out, "");  // no card to show: no document
        } else {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_NE(r.out.find("\"enabled\": \"false\""), std::string::npos) << r.out;
        }
    }
}

}  // namespace

namespace {

// A card whose channel does not open: the ATS setting and the up monitor
// word it without the final line feed, the entry table with it.
TEST(PcieWorkers, ChannelOpenFailure) {
    card_s card;
    card.uuid = "u";
    card.bdf = "0000:fe:00.0";  // no such function
    const std::string text = "NIC u (0000:fe:00.0) : ERROR - Failed to open IPC connection";
    auto run = [&](auto ctxt, auto cb) {
        ctxt.card = card;
        cb(ctxt);
        EXPECT_EQ(ctxt.status, -1);
        return ctxt.error;
    };
    EXPECT_EQ(run(pcie_ats_get_ctxt_s{}, handle_pcie_ats_get_cb), text);
    EXPECT_EQ(run(pcie_ats_update_ctxt_s{}, handle_pcie_ats_update_cb), text);
    EXPECT_EQ(run(pcie_up_monitor_ctxt_s{}, pcie_up_monitor_cb), text);
    EXPECT_EQ(run(pcie_ats_entry_get_ctxt_s{}, pcie_ats_entry_get_cb), text + "\n");
    EXPECT_EQ(run(card_thread_ctxt_s{}, ats_entry_clear_cb), text + "\n");
    EXPECT_EQ(run(pcie_ats_entry_update_ctxt_s{}, pcie_ats_entry_update_cb), text + "\n");
}

}  // namespace
