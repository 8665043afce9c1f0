// show version firmware against the emulator: the rows of the banks a card
// runs (or of all of them), the gold rows by board, the JSON document of the
// engine's reports, a card whose lock is held elsewhere; and the version
// command tree.
#include <sstream>

#include "app/runtime/card_lock.h"
#include "tests/firmware/fw_cmd_fixture.h"
#include "tests/support/lock_holder.h"

namespace {

using namespace fwcmdtest;

class ShowVersion : public FwCmd {
  protected:
    std::string head(int i) const { return "NIC : " + uuid(i) + " (" + cards[i].bdf + ")\n\n"; }
    static std::string line(const std::string& label, const std::string& value) {
        return cardtest::fmt("%-30s : %s\n", {label, value});
    }
    static std::string sep() { return std::string(85, '-') + "\n\n"; }
    // The labels of the rows of the first block in out.
    static std::vector<std::string> labels(const std::string& out) {
        std::vector<std::string> found;
        std::istringstream in(out);
        for (std::string l; std::getline(in, l);) {
            if (l.rfind("---", 0) == 0) break;
            const size_t colon = l.find(" : ");
            if (colon == std::string::npos || l.rfind("NIC : ", 0) == 0) continue;
            found.push_back(l.substr(0, l.find_last_not_of(' ', colon) + 1));
        }
        return found;
    }
};

// The SUC rows follow the SUC's running bank, the SOC rows the SOC's; the SOC
// on gold shows the CPLD of the SUC's bank and the gold rows, and --detail
// every bank; a board built without gold never shows gold rows.
TEST_F(ShowVersion, RowsOfTheRunningBanks) {
    const std::vector<std::string> suc_a = {"SUC-Boot-A", "SUC-OS-A"}, suc_b = {"SUC-Boot-B", "SUC-OS-B"},
                                   soc_a = {"CPLD-A", "SOC-Uboot-SPL-A", "SOC-OS-A", "Device-Config-A"},
                                   soc_b = {"CPLD-B", "SOC-Uboot-SPL-B", "SOC-OS-B", "Device-Config-B"},
                                   gold = {"SOC-Gold-Uboot-SPL", "SOC-Gold-OS"}, tpl = {"SOC-Uboot-TPL"};
    auto cat = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    const struct {
        const char* name;
        const char* soc;
        const char* suc;
        const char* board;
        bool detail;
        std::vector<std::string> want;
    } cases[] = {
        {"bank A", "1", "1", "0x00010005", false, cat({suc_a, tpl, soc_a})},
        {"bank B", "2", "2", "0x00010005", false, cat({suc_b, tpl, soc_b})},
        {"SOC bank B, SUC bank A", "2", "1", "0x00010005", false, cat({suc_a, tpl, soc_b})},
        {"gold, SUC on B", "3", "2", "0x00010005", false, cat({suc_b, tpl, {"CPLD-B"}, gold})},
        {"gold, SUC on A", "3", "1", "0x00010005", false, cat({suc_a, tpl, {"CPLD-A"}, gold})},
        {"gold on a board without", "3", "1", "0x00010001", false, cat({suc_a, tpl})},
        {"unknown banks", "4", "3", "0x00010005", false, tpl},
        {"detail", "1", "1", "0x00010005", true, cat({suc_a, suc_b, tpl, soc_a, soc_b, gold})},
        {"detail on a board without gold", "1", "1", "0x00020002", true, cat({suc_a, suc_b, tpl, soc_a, soc_b})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set(0, "fw_running", c.soc);
        set(0, "fw_image_side", c.suc);
        set(0, "board_id", c.board);
        std::vector<std::string> args = {"show", "version", "firmware", "-c", uuid(0)};
        if (c.detail) args.push_back("-d");
        auto r = tarvok(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.rfind("\n" + head(0), 0), 0u) << r.out;
        EXPECT_EQ(labels(r.out), c.want) << r.out;
        EXPECT_EQ(r.out.substr(r.out.size() - sep().size()), sep());
    }
}


// A card running bank A of both: its block, row by row, with the emulator's
// versions of card 0; the SOC on gold with the SUC on B shows bank B's CPLD
// under its label.
TEST_F(ShowVersion, BlockOfOneCard) {
    set(0, "fw_running", "1");
    set(0, "fw_image_side", "1");
    auto r = tarvok({"show", "version", "firmware", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + head(0) + line("SUC-Boot-A", "suc-0-1.0") + line("SUC-OS-A", "suc-1-1.0") +
                         line("SOC-Uboot-TPL", "1.0.18") + line("CPLD-A", "fpga-1-1.0") +
                         line("SOC-Uboot-SPL-A", "1.0.8") + line("SOC-OS-A", "1.0.0-1") +
                         line("Device-Config-A", "default/1.0.11") + sep());

    set(0, "fw_running", "3");
    set(0, "fw_image_side", "2");
    r = tarvok({"show", "version", "firmware", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(line("CPLD-B", "fpga-3-1.0")), std::string::npos) << r.out;
}

// --json: per card "id", then the engine's report of the running images
// under "firmware"; with --detail, of every image.
TEST_F(ShowVersion, JsonReports) {
    set(0, "fw_running", "1");
    set(0, "fw_image_side", "1");
    const std::string card0 = "{\n    \"nic\": [\n        {\n            \"id\": \"" + uuid(0) +
                              "\",\n            \"firmware\": {\n                \"uboot_tpl\": {\n";
    auto r = tarvok({"show", "version", "firmware", "-j"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("\n" + card0, 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\"id\": \"" + uuid(1) + "\",\n            \"firmware\": {"), std::string::npos) << r.out;
    EXPECT_EQ(count_of(r.out, "\"suc_a\""), 2u);
    EXPECT_EQ(count_of(r.out, "\"suc_b\""), 0u);
    EXPECT_EQ(count_of(r.out, "\"soc_gold\""), 0u);
    EXPECT_EQ(r.out.substr(r.out.size() - 9), "    ]\n}\n\n");

    r = tarvok({"show", "version", "firmware", "-j", "-d", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("\n" + card0, 0), 0u) << r.out;
    for (const char* entry : {"\"suc_a\"", "\"suc_b\"", "\"soc_b\"", "\"cpld_b\"", "\"soc_gold\""}) {
        EXPECT_EQ(count_of(r.out, entry), 1u) << entry << "\n" << r.out;
    }
}

// A card another program has locked fails with the lock's message; the other
// card's block follows the error pass's empty lines.
TEST_F(ShowVersion, LockedCard) {
    testsupport::lock_holder_s holder;
    holder.start(cards[1].bdf, card_lock_file(cards[1].bdf));
    auto r = tarvok({"show", "version", "firmware"});
    holder.release();
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "NIC (" + cards[1].bdf + ") : ERROR - Failed to acquire lock " + card_lock_file(cards[1].bdf) +
                         ", another instance might be running for card " + cards[1].bdf + "\n");
    EXPECT_EQ(r.out.rfind("\n\n" + head(0) + line("SUC-Boot-A", "suc-0-1.0"), 0), 0u) << r.out;
    EXPECT_EQ(count_of(r.out, "NIC : "), 1u) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - sep().size()), sep());
}

// The group nodes show their usage and fail; "internal" is hidden from the
// listing of "firmware" but runs, and its secure-boot view takes --card and
// --bdf from "firmware" but not its own flags.
TEST_F(ShowVersion, CommandTree) {
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out_begins;
        std::string err;
    } cases[] = {
        {{"show", "version"}, 255, "Usage:\n  tarvok show version [command]\n", ""},
        {{"show", "version", "firmware", "internal"}, 255, "Usage:\n  tarvok show version firmware internal [flags]\n",
         ""},
        {{"show", "version", "firmware", "internal", "--help"}, 0, "Show firmware internal information\n", ""},
        // Both reach the card selection, which refuses the pair.
        {{"show", "version", "firmware", "internal", "secure-boot", "-c", "x", "-b", "y"}, 255, "",
         "ERROR - Cannot specify both UUID(s) and PCIe BDF(s) as input\n"},
        {{"show", "version", "firmware", "internal", "secure-boot", "-j"}, 255, "Usage:\n", "Error : Unknown flag: j\n"},
        {{"show", "version", "host-software", "-c", "x"}, 255, "Usage:\n", "Error : Unknown flag: c\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        auto r = tarvok(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out.rfind(c.out_begins, 0), 0u) << r.out;
        EXPECT_EQ(r.err, c.err);
    }
    auto r = tarvok({"show", "version"});
    EXPECT_NE(r.out.find("\n  firmware "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n  host-software "), std::string::npos) << r.out;
    r = tarvok({"show", "version", "firmware", "internal", "--help"});
    EXPECT_NE(r.out.find("\n  secure-boot "), std::string::npos) << r.out;
    r = tarvok({"show", "version", "firmware", "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("internal"), std::string::npos) << r.out;
}

}  // namespace
