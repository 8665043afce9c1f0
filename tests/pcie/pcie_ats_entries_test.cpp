// show pcie ats entries and clear pcie ats entries against the emulator: the
// page walk, the table and JSON, and the card's faults.
#include <cinttypes>

#include "tests/pcie/pcie_cmd_util.h"

namespace {

using cardtest::dashes;
using pcietest::PcieCmd;

class PcieAtsEntries : public PcieCmd {
  protected:
    std::string head(int i) const { return "NIC : " + uuid(i) + " (" + cards[i].bdf + ")\n\n"; }
    // A card's block: heading, rows, closing line.
    std::string block(int i, const std::vector<std::pair<uint64_t, uint64_t>>& rows) const {
        std::string text = head(i) + dashes(60);
        char line[80];
        snprintf(line, sizeof(line), "%-32s%-32s\n", "Address", "Length");
        text += line + dashes(60);
        for (const auto& [a, l] : rows) {
            snprintf(line, sizeof(line), "0x%-30" PRIx64 "0x%-30" PRIx64 "\n", a, l);
            text += line;
        }
        return text + dashes(60) + "\n";
    }
    // The start indexes card i was asked for, in order (little-endian u16).
    std::vector<std::string> starts(int i) { return sent_msg(i, k_ats_entry_get_msg); }
};

TEST_F(PcieAtsEntries, PagesOfOneTable) {
    set(0, "ats_entries", "130");
    auto r = tarvok({"show", "pcie", "ats", "entries", "-c", uuid(0) + "," + uuid(1)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(starts(0), (std::vector<std::string>{"0000", "3c00", "7800"}));
    EXPECT_EQ(starts(1), std::vector<std::string>{"0000"});
    std::vector<std::pair<uint64_t, uint64_t>> rows;
    for (uint64_t i = 0; i < 130; i++) rows.push_back({0x4000000000ull + i * 0x100000, (i + 1) * 0x1000});
    // The second card's table is empty: its block all the same.
    EXPECT_EQ(r.out, "\n" + block(0, rows) + block(1, {}));
}

TEST_F(PcieAtsEntries, HexInTextDecimalInJson) {
    set(0, "ats_entries", "0x1000:0x100,0xfedcba9876543210:0x2");
    auto r = tarvok({"show", "pcie", "ats", "entries", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + block(0, {{0x1000, 0x100}, {0xfedcba9876543210ull, 2}}));

    r = tarvok({"show", "pcie", "ats", "entries", "--json", "--card", uuid(0) + "," + uuid(1)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n{\n    \"nic\": [\n        {\n            \"id\": \"" + uuid(0) +
                         "\",\n            \"ats_entry\": [\n                {\n                    \"address\": "
                         "\"4096\",\n                    \"length\": \"256\"\n                },\n                {\n"
                         "                    \"address\": \"18364758544493064720\",\n                    \"length\": "
                         "\"2\"\n                }\n            ]\n        },\n        {\n            \"id\": \"" +
                         uuid(1) + "\",\n            \"ats_entry\": \"\"\n        }\n    ]\n}\n\n");
}

// What a card may answer that ends its walk: the card fails with its text,
// the other card is shown.
TEST_F(PcieAtsEntries, PageFaults) {
    const struct {
        const char* name;
        const char* key;
        const char* value;
        const char* fault;  // on ATS_ENTRY_GET, or null
        std::string err;    // after card 0's prefix
        size_t pages;       // requests card 0 got
    } cases[] = {
        {"count above a page", "ats_page_fault", "count61", nullptr,
         "ERROR - ATS entry count 61exceeded maximum supported 60 per message\n", 1},
        {"more flagged on an empty page", "ats_page_fault", "empty_more", nullptr,
         "ERROR - ATS entry page at index 0 has no entries but more are flagged\n", 1},
        // Pages of 60 up to index 65520, whose page reaches 65579: asking
        // on would wrap the 16-bit index to the first page.
        {"more flagged past the last index", "ats_entries", "65600", nullptr,
         "ERROR - ATS entries flagged beyond maximum supported index 65535\n", 1093},
        {"short reply on the second page", "ats_entries", "61", "size 971 skip=1",
         "ERROR - ATS_ENTRY_GET IPC response size 971 doesn't match expected size 972\n", 2},
        {"status on the first page", "ats_entries", "1", "status 5", "ERROR - Failed to get ATS entry, status : 5\n",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        emu::reset();
        set(0, c.key, c.value);
        set(1, "ats_entries", "1");
        if (c.fault) emu::ctl(emu::fault(0, k_ats_entry_get_msg, c.fault));
        auto r = tarvok({"show", "pcie", "ats", "entries"});
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, prefix(0) + c.err);
        EXPECT_EQ(r.out, "\n\n" + block(1, {{0x4000000000ull, 0x1000}}));
        EXPECT_EQ(starts(0).size(), c.pages);
    }
}

TEST_F(PcieAtsEntries, ClearEmptiesTheTable) {
    set(0, "ats_entries", "70");
    set(1, "ats_entries", "3");
    auto r = tarvok({"clear", "pcie", "ats", "entries"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + prefix(0) + "Successful\n" + prefix(1) + "Successful\n\n");
    EXPECT_EQ(sent_msg(0, k_ats_entry_clear_msg), std::vector<std::string>{"00"});
    r = tarvok({"show", "pcie", "ats", "entries"});
    EXPECT_EQ(r.out, "\n" + block(0, {}) + block(1, {}));

    emu::ctl(emu::fault(1, k_ats_entry_clear_msg, "status 3"));
    r = tarvok({"clear", "pcie", "ats", "entries", "-c", uuid(0) + "," + uuid(1)});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\n" + prefix(0) + "Successful\n" + prefix(1) + "Unsuccessful\n\n\n");
    EXPECT_EQ(r.err, prefix(1) + "ERROR - Failed to clear ATS entry, status : 3\n");
}

// The group nodes print their usage and fail; the hidden leaf runs.
TEST_F(PcieAtsEntries, GroupNodes) {
    for (const std::vector<std::string>& words : {std::vector<std::string>{"clear", "pcie", "ats"},
                                                  std::vector<std::string>{"show", "pcie"},
                                                  std::vector<std::string>{"debug", "update", "pcie", "ats"}}) {
        auto r = tarvok(words);
        EXPECT_EQ(r.status, 255);
        std::string path;
        for (const auto& w : words) path += " " + w;
        EXPECT_EQ(r.out.rfind("Usage:\n  tarvok" + path + " [flags]\n  tarvok" + path + " [command]\n", 0), 0u)
            << r.out;
        // Hidden: not listed, but found by name.
        EXPECT_EQ(r.out.find("entries"), std::string::npos) << r.out;
    }
    EXPECT_EQ(emu::ctl("log"), "");
}

}  // namespace
