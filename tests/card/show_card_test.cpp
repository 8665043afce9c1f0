// tarvok show card against the emulator: the table, the detail block and the
// JSON document, and how a card that cannot be read fails the command.
#include "commands/card/show_card.h"

#include "cardmsg/jvx_device_msg.h"
#include "cardmsg/jvx_env_msg.h"
#include "tests/card/card_test_util.h"

namespace {

using cardtest::CardCmd;
using cardtest::dashes;
using cardtest::fmt;

// The row format's widths add up to 40 + 15 + 10 + 14 + 14 = 93 columns, which is why the header
// is framed by dashes(93).
const char* const k_row = "%-40s%-15s%-10s%-14s%-14s\n";

// The expected header block is a dash rule, the column titles laid out in the row format, then
// another dash rule.
std::string table_head() {
    return dashes(93) + fmt(k_row, {"Id", "PCIe BDF", "ASIC", "F/W partition", "Serial number"}) + dashes(93);
}

class ShowCard : public CardCmd {
  protected:
    // The expected table line for card i. The defaults are the ASIC and firmware partition names
    // that a card shows when the test has not changed its fields.
    std::string row(int i, const char* asic = "ostrel", const char* part = "A") {
        return fmt(k_row, {uuid(i), cards[i].bdf, asic, part, cards[i].serial});
    }
};

// Card 1 gets ASIC type 6, which has no name, and running partition 3, which is shown as "Gold".
// Card 0 keeps its defaults. The output opens and closes with a blank line.
TEST_F(ShowCard, TableListsEveryCard) {
    set(1, "asic_type", "6");
    set(1, "fw_running", "3");
    auto r = tarvok({"show", "card"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "\n" + table_head() + row(0) + row(1, "Unknown", "Gold") + "\n");
}

// Card selection reads DEVICE_INFO once per card and the view shows that
// reply, checked as the view's own exchange checks a reply: a status word
// selection lets through fails the card alone with the view's text; a reply
// selection refuses leaves the card out with selection's texts.
TEST_F(ShowCard, UnreadableCardFailsAloneAndFailsTheCommand) {
    // One entry per fault on card 0's DEVICE_INFO_GET. Exactly one of text and selection may be
    // set. When both are empty, the card passes both checks and appears in the table.
    struct case_s {
        const char* fault;
        std::vector<std::string> env;
        std::string text;       // after the card prefix; empty: the card is shown
        std::string selection;  // selection's first line, when it leaves the card out
    };
    // Card 0's BDF is copied once here because the expected error texts of several cases are built
    // from it.
    const std::string bdf = cards[0].bdf;
    const std::vector<case_s> cases = {
        {"size 387", {}, "",
         "ERROR - DEVICE_INFO IPC response size 387 from NIC " + bdf + " doesn't match expected size 388\n"},
        {"errno 5", {}, "", "ERROR - Failed to get NIC " + bdf + " generation id, err 5\n"},
        {"status 1", {}, "ERROR - Failed to get NIC, status : 1\n", ""},
        {"status 11", {}, "", ""},
        {"fail", {}, "", "ERROR - Failed to send DEVICE_INFO_GET IPC to " + bdf + ", err 5\n"},
        // Ignoring IPC errors never turns a failed exchange into an all-zero card.
        {"fail", {"IGNORE_IPC_ERR="}, "",
         "ERROR - DEVICE_INFO IPC response size -1 from NIC " + bdf + " doesn't match expected size 388\n"},
        {"errno 5", {"IGNORE_IPC_ERR=1"}, "", ""},
    };
    // Each case expects one of three outcomes. Selection drops card 0: its error comes first, then
    // the shared "information" line. The view fails card 0: its error comes after the card prefix.
    // Or the card is shown normally.
    for (const auto& c : cases) {
        // Two faults ("fail" and "errno 5") appear both with and without the environment setting.
        // The trace suffix tells those cases apart in a failure report.
        SCOPED_TRACE(std::string(c.fault) + (c.env.empty() ? "" : " ignoring IPC errors"));
        // Faults stay in the emulator between runs, so the previous case's fault is cleared before
        // the next one is set.
        emu::ctl("fault clear");
        // The fault text for the case is appended to the fault command aimed at card 0's
        // DEVICE_INFO_GET.
        emu::ctl(emu::fault(0, k_device_info_get_msg, "") + c.fault);
        auto r = tarvok({"show", "card"}, c.env);
        // When selection drops the card, the command still prints the table with card 1 alone. It
        // also keeps the closing blank line, and it fails with status 255.
        if (!c.selection.empty()) {
            EXPECT_EQ(r.status, 255);
            EXPECT_EQ(r.err, c.selection + "ERROR - Failed to get NIC " + bdf + " information\n");
            EXPECT_EQ(r.out, "\n" + table_head() + row(1) + "\n");
            continue;
        }
        // Status 11, and errno 5 with IPC errors ignored, both reach the view and appear as an
        // ordinary row.
        if (c.text.empty()) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, "\n" + table_head() + row(0) + row(1) + "\n");
            continue;
        }
        // When the view rejects card 0, the output gains an extra leading blank line and loses the
        // closing one. Card 1's row is still printed.
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, prefix(0) + c.text);
        EXPECT_EQ(r.out, "\n\n" + table_head() + row(1));
    }
}

// Newer firmware may append fields to DEVICE_INFO: selection and the views
// read such a reply as the record it begins with.
TEST_F(ShowCard, LongerDeviceInfoReplyIsShownAsUsual) {
    // Each of the table, detail and JSON views is checked on its own run.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"show", "card"}, {"show", "card", "-d"}, {"show", "card", "-j"}}) {
        SCOPED_TRACE(args.back());
        emu::ctl("fault clear");
        // The baseline output is taken with no faults set. It is then compared with a run where
        // every card (-1) appends 12 extra bytes to its reply.
        const auto want = tarvok(args);
        ASSERT_EQ(want.status, 0) << want.err;
        emu::ctl(emu::fault(-1, k_device_info_get_msg, "long 12"));
        auto r = tarvok(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, want.out);
    }
}

// A card costs one DEVICE_INFO per run: the view uses selection's reply.
TEST_F(ShowCard, OneDeviceInfoPerCard) {
    // The test counts requests rather than checking output, so the command only has to succeed.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"show", "card"}, {"show", "card", "-j"}, {"show", "card", "-d"}}) {
        SCOPED_TRACE(args.back());
        // The request log is cleared before each view, so the count below sees only this run.
        emu::ctl("log clear");
        auto r = tarvok(args);
        ASSERT_EQ(r.status, 0) << r.err;
        // Each of the two cards must receive exactly one DEVICE_INFO_GET on the device endpoint,
        // whichever view is asked for.
        for (int i = 0; i < 2; i++) EXPECT_EQ(sent(i, JVX_EP_DEVICE, DEVICE_INFO_GET_OPCODE).size(), 1u) << i;
    }
}

// times=1 fails only the first DEVICE_INFO_GET to card 0. Because each card is asked only once,
// that single failure is enough to drop the card.
TEST_F(ShowCard, SelectionFailureStillShowsTheOthersAndFails) {
    emu::ctl(emu::fault(0, k_device_info_get_msg, "errno 5 times=1"));
    auto r = tarvok({"show", "card"});
    EXPECT_EQ(r.status, 255);
    // The error output is searched rather than compared whole, because selection's own error line
    // comes before this one.
    EXPECT_NE(r.err.find("ERROR - Failed to get NIC " + cards[0].bdf + " information\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "\n" + table_head() + row(1) + "\n");
}

// Next partition 2 is shown as "B", ASIC 0 as "Unknown", and health monitor 0 as "disabled". The
// 17-character P4 program fills its field with no terminator and still appears in full.
TEST_F(ShowCard, DetailBlockShowsEveryField) {
    set(0, "mfg_date", "0x65e66080");  // 2024-03-05 00:00 UTC
    set(0, "fw_next", "2");
    set(0, "asic_type", "0");
    set(0, "health_monitor", "0");
    set(0, "p4_program", "abcdefghijklmnopq");  // the field's full width, no NUL
    const auto& c = cards[0];
    // Each detail line pads its label to 30 columns and then adds " : " before the value.
    auto line = [](const std::string& label, const std::string& value) {
        return fmt("%-30s : %s\n", {label, value});
    };
    // The block ends with an 85-dash rule. The output is this block after a single leading
    // newline.
    const std::string block =
        line("Id", uuid(0)) + line("PCIe BDF", c.bdf) + line("Resource BDF", c.rsc) +
        line("IPC BDF", c.core + ", " + c.grell) + line("Ethernet controller BDF", c.eth) +
        line("FRU MAC address", "02:4b:56:a0:01:00") + line("Product name", "VELNOR 2x200GbE QSFP112 Adapter") +
        line("SKU", "KVX-VLN-400G") + line("Serial number", c.serial) + line("Hardware revision", "A1") +
        line("Manufacturing date", "2024-Mar-05") + line("Vendor name", "Korvex") + line("ASIC", "Unknown") +
        line("P4 pipeline", "velnor") + line("P4 program", "abcdefghijklmnopq") + line("Firmware version", "1.0.0-1") +
        line("Current firmware partition", "A") + line("Next boot firmware partition", "B") +
        line("Generation id", "5d3a9c71-6e2b-4f08-9a41-c7e2b0001000") + line("Reset reason", "Power-on reset") +
        line("Health monitor", "disabled") + dashes(85) + "\n";
    auto r = tarvok({"show", "card", "-c", uuid(0), "-d"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + block);
}

// The health monitor is an extra: a card that cannot tell is shown without it.
TEST_F(ShowCard, HealthMonitorLineOnlyWhenTheCardAnswers) {
    // Each way the health-monitor exchange can fail is set on card 0 only. Card 1 answers normally
    // in every run.
    for (const char* fault : {"status 1", "size 7", "errno 5", "fail"}) {
        SCOPED_TRACE(fault);
        emu::ctl("fault clear");
        emu::ctl(emu::fault(0, k_health_monitor_msg, "") + fault);
        auto r = tarvok({"show", "card", "-d"});
        EXPECT_EQ(r.status, 0) << r.err;
        // The output starts "\n" and then card 0's "Id" label at index 1. Searching from index 10
        // skips that label and finds the start of card 1's block.
        const size_t second = r.out.find("Id  ", 10);
        // Card 0's block, before card 1's starts, must have no health monitor line at all.
        EXPECT_EQ(r.out.substr(0, second).find("Health monitor"), std::string::npos);
        // Card 1, which answers, still shows its health monitor as enabled.
        EXPECT_NE(r.out.find(fmt("%-30s : %s\n", {"Health monitor", "enabled"}), second), std::string::npos);
    }
}

// The decimal timestamp 1709596800 is 19787 days of 86400 seconds, which gives 2024-Mar-05, the
// same date as the hex form.
TEST_F(ShowCard, JsonHasOnlyTheDocument) {
    set(0, "mfg_date", "1709596800");
    const auto& c = cards[0];
    auto r = tarvok({"show", "card", "-c", uuid(0), "-d", "-j"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The whole of stdout must equal the document between its blank lines. The document has no
    // health monitor key, and nothing else may be printed around it.
    const std::string doc = "\n{\n    \"nic\": [\n        {\n"
                            "            \"id\": \"" + uuid(0) + "\",\n"
                            "            \"pcie_bdf\": \"" + c.bdf + "\",\n"
                            "            \"rsc_bdf\": \"" + c.rsc + "\",\n"
                            "            \"ipc_bdf\": \"" + c.core + ", " + c.grell + "\",\n"
                            "            \"eth_bdf\": \"" + c.eth + "\",\n"
                            "            \"fru_mac_address\": \"02:4b:56:a0:01:00\",\n"
                            "            \"product_name\": \"VELNOR 2x200GbE QSFP112 Adapter\",\n"
                            "            \"sku\": \"KVX-VLN-400G\",\n"
                            "            \"serial_number\": \"" + c.serial + "\",\n"
                            "            \"hardware_revision\": \"A1\",\n"
                            "            \"manufacturing_date\": \"2024-Mar-05\",\n"
                            "            \"vendor_name\": \"Korvex\",\n"
                            "            \"asic\": \"ostrel\",\n"
                            "            \"p4_pipeline\": \"velnor\",\n"
                            "            \"p4_program\": \"velnor_rdma\",\n"
                            "            \"firmware_version\": \"1.0.0-1\",\n"
                            "            \"current_firmware_partition\": \"A\",\n"
                            "            \"next_boot_firmware_partition\": \"A\",\n"
                            "            \"generation_id\": \"5d3a9c71-6e2b-4f08-9a41-c7e2b0001000\",\n"
                            "            \"reset_reason\": \"Power-on reset\"\n"
                            "        }\n    ]\n}\n\n";
    EXPECT_EQ(r.out, doc);
}

// When every card fails, stdout holds only the two framing newlines. Each card's status error
// appears under its own prefix.
TEST_F(ShowCard, JsonWithEveryCardFailedPrintsNoDocument) {
    emu::ctl(emu::fault(-1, k_device_info_get_msg, "status 1"));
    auto r = tarvok({"show", "card", "-j"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\n\n");
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Failed to get NIC, status : 1\n" + prefix(1) +
                         "ERROR - Failed to get NIC, status : 1\n");
}

// A card's text reaches neither a strict JSON reader nor a terminal as
// anything but text.
TEST_F(ShowCard, HostileProductNameIsShownSafely) {
    set(0, "product_name", "\xFF\xFE\x1b[2J");
    auto r = tarvok({"show", "card", "-c", uuid(0), "-j"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"product_name\": \"\xEF\xBF\xBD\xEF\xBF\xBD\\u001B[2J\",\n"), std::string::npos) << r.out;
    // An independent strict reader: Debian's python3.
    auto strict = testsupport::run({"/usr/bin/python3", "-c",
                                    "import json, sys; json.loads(sys.stdin.buffer.read().decode('utf-8', 'strict'))"},
                                   {}, r.out);
    // python3 decodes stdin as strict UTF-8 and parses it as JSON. Exit status 0 means both steps
    // accepted the output.
    EXPECT_EQ(strict.status, 0) << strict.err;

    // The detail view prints the same bytes as lowercase \x hex escapes. No raw 0x1b byte may
    // appear anywhere in the output.
    r = tarvok({"show", "card", "-c", uuid(0), "-d"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(fmt("%-30s : %s\n", {"Product name", "\\xff\\xfe\\x1b[2J"})), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}

// An empty or non-numeric text yields day 0. Text after the number is ignored, so "86400 s" is one
// day later. A value too large to parse or to convert gives "Unknown".
TEST(ShowCardTexts, ManufacturingDate) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1709596800", "2024-Mar-05"},  {"0x65e66080", "2024-Mar-05"},  {"0X65E66080", "2024-Mar-05"},
        {"", "1970-Jan-01"},            {"n/a", "1970-Jan-01"},         {"017", "1970-Jan-01"},
        {"86400 s", "1970-Jan-02"},     {"99999999999999999999", "Unknown"},
        {"0x7fffffffffffffff", "Unknown"},  // beyond any year gmtime can hold
    };
    // Each input string is reported with its failure, so a failing case can be identified.
    for (const auto& [text, want] : cases) EXPECT_EQ(card_mfg_date_str(text), want) << text;
}

TEST(ShowCardTexts, IpcBdfAndCodes) {
    // A default card has neither IPC BDF, so the text is empty.
    card_s c;
    EXPECT_EQ(card_ipc_bdf_str(c), "");
    c.grell_bdf = "0000:0a:00.1";
    EXPECT_EQ(card_ipc_bdf_str(c), "0000:0a:00.1");
    c.core_bdf = "0000:0a:00.2";
    // With both BDFs set, the core BDF comes first, then the other, joined by ", ".
    EXPECT_EQ(card_ipc_bdf_str(c), "0000:0a:00.2, 0000:0a:00.1");
    c.grell_bdf.clear();
    EXPECT_EQ(card_ipc_bdf_str(c), "0000:0a:00.2");

    // Only the codes checked here are pinned. Code 0 and code 6, one past the highest named, both
    // give "Unknown".
    EXPECT_STREQ(card_asic_name(5), "ostrel");
    EXPECT_STREQ(card_asic_name(1), "maltor");
    EXPECT_STREQ(card_asic_name(0), "Unknown");
    EXPECT_STREQ(card_asic_name(6), "Unknown");
    // Partition 3 is "Gold". Codes 0 and 4 fall outside the named ones.
    EXPECT_STREQ(card_fw_partition_name(3), "Gold");
    EXPECT_STREQ(card_fw_partition_name(0), "Unknown");
    EXPECT_STREQ(card_fw_partition_name(4), "Unknown");
}

}  // namespace
