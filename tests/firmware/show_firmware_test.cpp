// show firmware: the rows read from the host tool's listing and from the
// engine's report, the flag check, the host tool's path through its stand-in
// (FWUPDATE_LEGACY) and the engine's path with its log file per card and run.
#include <dirent.h>

#include <algorithm>
#include <chrono>

#include "cardmsg/jvx_flash_msg.h"
#include "commands/firmware/show_firmware.h"
#include "tests/firmware/fw_cmd_fixture.h"

namespace {

using namespace fwcmdtest;
using rows_t = std::vector<std::pair<std::string, std::string>>;

rows_t rows_of(const std::string& doc, bool engine, char bank, bool* ok = nullptr) {
    fw_inventory_rows_t rows;
    std::string why;
    const bool parsed = fw_inventory_rows(doc, engine, bank, &rows, &why);
    if (ok) *ok = parsed;
    EXPECT_EQ(parsed, why.empty()) << why;
    rows_t out;
    for (const auto& [label, value] : rows) out.emplace_back(label, value);
    return out;
}

// A document is read by dotted paths: present means there, whatever its
// value; partition A and B come from the first of their objects there, the
// device configuration only inside them; the CPLD row is always there.
TEST(FwInventoryRows, HostToolListing) {
    const struct {
        const char* name;
        std::string doc;
        rows_t want;
    } cases[] = {
        {"nothing known", "{}", {{"CPLD", ""}}},
        {"cpld", R"({"cpld": {"cpld_version": "0x3", "cpld_minor_version": "0x12"}})", {{"CPLD", "3.12"}}},
        {"cpld from its first 0x, with its image",
         R"({"cpld": {"cpld_version": "v0x03", "cpld_minor_version": "7", "cpld_image": "gold"}})",
         {{"CPLD", "03.7 (gold)"}}},
        {"cpld without a minor version", R"({"cpld": {"cpld_version": "0x4"}})", {{"CPLD", "4"}}},
        {"numbers are texts", R"({"cpld": {"cpld_version": 3, "cpld_minor_version": 12}})", {{"CPLD", "3.12"}}},
        {"device configuration outside a partition", R"({"dtb_a": {"profile_name": "p", "version": "1"}})",
         {{"CPLD", ""}}},
        {"every row",
         R"({"boot0": {"image_version": "b0"}, "bootloader1_0": {"image_version": "bl0"},
             "bootloader1_1": {"image_version": "bl1"}, "sarnoc_firmware_0": {"image_version": "s0"},
             "sarnoc_firmware_1": {"image_version": "s1"},
             "extosa": {"uboot_a": {"software_version": "x-ub"}, "fw_a": {"software_version": "x-fw"}},
             "mainfwa": {"uboot_a": {"software_version": "ub-a"}, "fw_a": {"software_version": "fw-a"}},
             "dtb_a": {"profile_name": "base", "version": "1.1"},
             "extosb": {"fw_b": {"software_version": "fw-b"}}, "dtb_b": {"profile_name": "perf"},
             "goldfw": {}})",
         {{"Boot0", "b0"},
          {"CPLD", ""},
          {"Bootloader1-0", "bl0"},
          {"Bootloader1-1", "bl1"},
          {"Sarnoc firmware-0", "s0"},
          {"Sarnoc firmware-1", "s1"},
          {"Uboot-A", "ub-a"},
          {"Firmware-A", "fw-a"},
          {"Device config-A", "base/1.1"},
          {"Firmware-B", "fw-b"},
          {"Device config-B", "perf/"},
          {"Gold uboot", ""},
          {"Gold Firmware", ""}}},
        {"gold versions", R"({"goldfw": {"golduboot": {"software_version": "gu"}, "goldfip": {"software_version": "gf"}}})",
         {{"CPLD", ""}, {"Gold uboot", "gu"}, {"Gold Firmware", "gf"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rows_of(c.doc, false, 0), c.want) << c.name;
    }
    bool ok = true;
    EXPECT_EQ(rows_of("{\"cpld\": ", false, 0, &ok), rows_t{});
    EXPECT_FALSE(ok);
}

// The engine's report names its entries by image and bank: partitions from
// soc_x (device configuration from dtb_x), the CPLD of the bank the card's
// SUC runs, gold from soc_gold.
TEST(FwInventoryRows, EngineReport) {
    const std::string both = R"({
 "uboot_tpl": {"image_version": "tpl"},
 "suc_a": {"boot": {"version": "sb-a"}, "os": {"version": "so-a"}},
 "soc_a": {"uboot_spl": {"image_version": "spl-a"}, "os": {"software_version": "os-a"}},
 "dtb_a": {"profile_name": "base", "version": "1.1"},
 "fw_cfg_a": {"version": "cfg-a"},
 "cpld_a": {"version": "c-a"},
 "soc_b": {"os": {"software_version": "os-b"}},
 "cpld_b": {"version": "c-b"},
 "soc_gold": {"uboot_spl": {"image_version": "g-spl"}, "os": {"software_version": "g-os"}}
})";
    const rows_t rest = {{"Uboot-A", "spl-a"},          {"Firmware-A", "os-a"},      {"Device config-A", "base/1.1"},
                         {"Firmware-B", "os-b"},        {"Device config-B", ""},     {"Gold uboot", "g-spl"},
                         {"Gold Firmware", "g-os"}};
    rows_t want = {{"CPLD", "c-b"}};
    want.insert(want.end(), rest.begin(), rest.end());
    EXPECT_EQ(rows_of(both, true, 'b'), want);
    want[0].second = "c-a";
    EXPECT_EQ(rows_of(both, true, 'a'), want);
    EXPECT_EQ(rows_of(both, true, 0), want);
    // The running bank's report has one CPLD entry, whichever it is.
    EXPECT_EQ(rows_of(R"({"cpld_b": {"version": "c-b"}})", true, 'a'), (rows_t{{"CPLD", "c-b"}}));
}

class ShowFirmware : public FwCmd {
  protected:
    std::string head(int i) const { return "NIC : " + uuid(i) + " (" + cards[i].bdf + ")\n\n"; }
    static std::string line(const std::string& label, const std::string& value) {
        return cardtest::fmt("%-30s : %s\n", {label, value});
    }
    static std::string sep() { return std::string(85, '-') + "\n\n"; }
};

// Two of --running, --all and --detail: the message and the help, before any
// card or tool is asked.
TEST_F(ShowFirmware, OneViewFlagOnly) {
    for (const std::vector<std::string>& flags :
         std::vector<std::vector<std::string>>{{"-a", "-d"}, {"-r", "--all"}, {"-r", "-a", "-d"}}) {
        std::vector<std::string> args = {"show", "firmware"};
        args.insert(args.end(), flags.begin(), flags.end());
        SCOPED_TRACE(testing::PrintToString(args));
        auto r = tarvok(args, {"FWUPDATE_LEGACY="});
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, "ERROR - Specify only one of \"--running\", \"--all\" or \"--detail\"\n");
        EXPECT_EQ(r.out.rfind("Show firmware\n\nUsage:\n  tarvok show firmware [flags]\n", 0), 0u) << r.out;
    }
    EXPECT_EQ(emu::ctl("log"), "");
    EXPECT_TRUE(tool_calls().empty());
}

// The host tool, whatever FWUPDATE_LEGACY holds: -L for the running
// partitions (also without a flag), -l for both; a listing without '{' shows
// the card's head alone, without rows or separator.
TEST_F(ShowFirmware, HostToolTextView) {
    set(0, "kelvast_json", R"({"cpld":{"cpld_version":"0x3","cpld_minor_version":"0x12"}})");
    set(1, "kelvast_json", "no listing");
    const std::string want = "\n" + head(0) + line("CPLD", "3.12") + sep() + head(1);
    const struct {
        std::vector<std::string> flags;
        const char* mode;
    } cases[] = {{{}, "-L"}, {{"-r"}, "-L"}, {{"--all"}, "-l"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        unlink(tool_log().c_str());
        std::vector<std::string> args = {"show", "firmware"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        auto r = tarvok(args, {"FWUPDATE_LEGACY="});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, want);
        EXPECT_EQ(r.err, "");
        auto calls = tool_calls();
        std::sort(calls.begin(), calls.end());
        EXPECT_EQ(calls, (std::vector<std::string>{"kelvast " + std::string(c.mode) + " -B " + cards[0].bdf,
                                                   "kelvast " + std::string(c.mode) + " -B " + cards[1].bdf}));
    }
}

// --detail: one document, each card's listing under "firmware" after its
// "id", every scalar a string; a listing that is not JSON fails its card,
// in the text view too (from its first '{'), and the other card is shown.
TEST_F(ShowFirmware, HostToolJsonViewAndBadListings) {
    set(0, "kelvast_json", R"({"cpld": {"cpld_version": 3}, "goldfw": {}})");
    set(1, "kelvast_json", R"(note {"cpld": )");
    auto r = tarvok({"show", "firmware", "-d", "-c", uuid(0) + "," + uuid(1)}, {"FWUPDATE_LEGACY=1"});
    EXPECT_EQ(r.status, 255);
    const std::string bad = prefix(1) + "ERROR - Failed to parse firmware information, err : ";
    EXPECT_EQ(r.err.rfind(bad, 0), 0u) << r.err;
    EXPECT_EQ(r.err.back(), '\n');
    EXPECT_EQ(r.out, "\n\n{\n    \"nic\": [\n        {\n            \"id\": \"" + uuid(0) +
                         "\",\n            \"firmware\": {\n                \"cpld\": {\n"
                         "                    \"cpld_version\": \"3\"\n                },\n"
                         "                \"goldfw\": \"\"\n            }\n        }\n    ]\n}\n\n");

    r = tarvok({"show", "firmware"}, {"FWUPDATE_LEGACY=1"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err.rfind(bad, 0), 0u) << r.err;
    EXPECT_EQ(r.out, "\n\n" + head(0) + line("CPLD", "3") + line("Gold uboot", "") + line("Gold Firmware", "") + sep());

    // A document before its noise parses in the text view, not in the JSON view.
    set(1, "kelvast_json", R"(listing: {"cpld": {"cpld_version": "0x1", "cpld_minor_version": "0x2"}})");
    r = tarvok({"show", "firmware", "-c", uuid(1)}, {"FWUPDATE_LEGACY=1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + head(1) + line("CPLD", "1.2") + sep());
    r = tarvok({"show", "firmware", "-d", "-c", uuid(1)}, {"FWUPDATE_LEGACY=1"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\n\n");
}

// A tool that fails: its whole output is the card's error and its exit code
// the command's result, that of the last card failing; a tool a signal ends
// fails its card without a word, its raw wait status the card's status.
TEST_F(ShowFirmware, HostToolFailures) {
    set(0, "kelvast_signal", "9");
    set(1, "kelvast_exit", "2");
    set(1, "kelvast_json", "cannot read the flash");
    auto r = tarvok({"show", "firmware"}, {"FWUPDATE_LEGACY="});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, prefix(1) + "cannot read the flash\n");
    EXPECT_EQ(r.out, "\n\n");

    set(1, "kelvast_exit", "0");
    set(1, "kelvast_json", "{}");
    r = tarvok({"show", "firmware"}, {"FWUPDATE_LEGACY="});
    EXPECT_EQ(r.status, 9);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "\n" + head(1) + line("CPLD", "") + sep());
}


// The engine's log files of card i in the operational directory, by name.
std::vector<std::string> engine_logs(const std::string& bdf) {
    std::vector<std::string> names;
    const std::string dir = "/tmp/velnor/fwupgrade", head = "fwupgrade-logs-" + bdf + "-";
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) {
            if (std::string(e->d_name).rfind(head, 0) == 0) names.push_back(dir + "/" + e->d_name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The engine's report mapped onto the rows: the running bank's partition and
// CPLD, or both banks and gold; each run leaves a log of its own per card,
// named by the card and the local time without blank or colon.
TEST_F(ShowFirmware, EngineRowsAndALogPerRun) {
    ASSERT_EQ(system("rm -f /tmp/velnor/fwupgrade/fwupgrade-logs-*"), 0);
    const std::string bank_a = line("Uboot-A", "1.0.8") + line("Firmware-A", "1.0.0-1") +
                               line("Device config-A", "default/1.0.11");
    auto r = tarvok({"show", "firmware", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + head(0) + line("CPLD", "fpga-1-1.0") + bank_a + sep());
    auto logs = engine_logs(cards[0].bdf);
    ASSERT_EQ(logs.size(), 1u);
    const std::string stamp = logs[0].substr(logs[0].rfind(cards[0].bdf) + cards[0].bdf.size());
    EXPECT_TRUE(cardtest::like(stamp, "-*_*_*_##-##-##_####.log")) << stamp;
    EXPECT_EQ(stamp.find_first_of(" :"), std::string::npos) << stamp;
    EXPECT_NE(slurp(logs[0]).find("device open success, bdf " + cards[0].bdf + "\n"), std::string::npos);
    EXPECT_TRUE(engine_logs(cards[1].bdf).empty());

    usleep(1100000);  // the next second: a file of its own
    r = tarvok({"show", "firmware", "-a", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + head(0) + line("CPLD", "fpga-1-1.0") + bank_a + line("Uboot-B", "1.0.8") +
                         line("Firmware-B", "1.0.0-1") + line("Device config-B", "default/1.0.11") +
                         line("Gold uboot", "1.0.3") + line("Gold Firmware", "1.0.0-1") + sep());
    EXPECT_EQ(engine_logs(cards[0].bdf).size(), 2u);

    // The SUC on bank B: its CPLD, of the bank the report has.
    set(0, "fw_running", "2");
    r = tarvok({"show", "firmware", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("\n" + head(0) + line("CPLD", "fpga-3-1.0") + line("Uboot-B", "1.0.8"), 0), 0u) << r.out;

    r = tarvok({"show", "firmware", "-d", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("\n{\n    \"nic\": [\n        {\n            \"id\": \"" + uuid(0) +
                              "\",\n            \"firmware\": {\n                \"uboot_tpl\": {\n",
                          0),
              0u)
        << r.out;
    EXPECT_NE(r.out.find("\"soc_gold\": {"), std::string::npos) << r.out;
}

// An engine that cannot be set up for a card fails it with its last trace
// line, its log kept, and asks the card nothing more; the other card is shown.
TEST_F(ShowFirmware, EngineSetUpFails) {
    emu::ctl(emu::fault(0, k_fwupdate_card_info_get_msg, "errno 5"));
    auto r = tarvok({"show", "firmware"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(0) + "Failed to get card info for " + cards[0].bdf + ", err 63\n");
    EXPECT_EQ(r.out, "\n\n" + head(1) + line("CPLD", "fpga-1-1.1") + line("Uboot-A", "1.1.8") +
                         line("Firmware-A", "1.0.0-1") + line("Device config-A", "default/1.1.11") + sep());
    EXPECT_TRUE(sent(0, k_fwupdate_version_info_get_msg.endpoint, k_fwupdate_version_info_get_msg.opcode).empty());
    const auto logs = engine_logs(cards[0].bdf);
    ASSERT_FALSE(logs.empty());
    EXPECT_NE(slurp(logs.back()).find("] Failed to get card info for " + cards[0].bdf + ", err 63\n"),
              std::string::npos);
}

// A card that stops answering fails with the time-out text by the deadline,
// through the engine and through the version query alike.
TEST_F(ShowFirmware, SilentCard) {
    emu::ctl("fault add 0 * * noreply");
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"show", "firmware"}, {"show", "version", "firmware"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        const auto start = std::chrono::steady_clock::now();
        auto r = tarvok(args, {"TARVOK_CMD_TIMEOUT=2"});
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, prefix(0) + "ERROR - Connection timed out\n");
        EXPECT_EQ(r.out.rfind("\n\n" + head(1), 0), 0u) << r.out;
    }
}

}  // namespace
