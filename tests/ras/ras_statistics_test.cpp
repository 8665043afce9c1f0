// show card internal ras statistics against the emulator: the sub-block by
// handle or by names (looked up on the first card only), the rows a report
// shows, text and JSON, and the option and lookup failures.
#include "tests/ras/ras_test_util.h"

namespace {

using rastest::RasCmd;

// Adds a runner that puts the statistics command words in front and passes an environment through,
// and head(), the text a card's report starts with.
class RasStatistics : public RasCmd {
  protected:
    testsupport::run_result stats(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
        args.insert(args.begin(), {"show", "card", "internal", "ras", "statistics"});
        return tarvok(args, env);
    }
    // The block always ends with the column heading, even when no rows follow; the handle is
    // inserted as given, 16 hex digits in the tests.
    std::string head(int i, const char* handle, int total, int corrected, int uncorrected) {
        return "NIC " + uuid(i) + " (" + cards[i].bdf + "):\n  Handle:            " + handle +
               "\n  Total errors:      " + std::to_string(total) + "\n  Total corrected:   " +
               std::to_string(corrected) + "\n  Total uncorrected: " + std::to_string(uncorrected) +
               "\n  Type                 Count  Corrected  Uncorrected  Syndrome\n";
    }
};

// Error types: one the card calls "unknown", one not in the map (5), id 0
// with counts, a syndrome of more than 8 digits, "ECC" in capitals.
const std::string k_catalogue =
    "map 1 0 zero\nmap 1 1 ecc_1b\nmap 1 2 unknown\nmap 1 3 x_parity_y\nmap 1 4 ECC_CAPS\nmap 1 11 last\n"
    "map 3 1 parity\n"
    "block 0x10 B0 1\nsub 0x1f S1 1 0x2\nmethod 1 1 0 0 0\n"
    "count 0x1f 0 9 9 9 9\n"
    "count 0x1f 1 3 3 0 0xbeef\n"
    "count 0x1f 2 8 8 8 8\n"
    "count 0x1f 3 1 0 1 0x123456789\n"
    "count 0x1f 4 2 1 1 7\n"
    "count 0x1f 5 6 6 6 6\n"
    "count 0x1f 11 5 0 5 9\n"
    "total 0x1f 40 20 20\n";

// Of k_catalogue's counts only these four rows appear: id 0, the type the map calls unknown and
// the unmapped id 5 are left out. Syndromes print with 8 hex digits at least, so 0xbeef is padded
// and 0x123456789 is not; ECC_CAPS and last, with syndromes 7 and 9, get no syndrome column.
// Totals come from the total line, 40, not from the rows, which sum to 11.
const char* const k_rows =
    "  ecc_1b                   3          3            0  0x0000beef\n"
    "  x_parity_y               1          0            1  0x123456789\n"
    "  ECC_CAPS                 2          1            1\n"
    "  last                     5          0            5\n";

TEST_F(RasStatistics, RowsOfANamedErrorType) {
    load(0, k_catalogue);
    // 0x1f, 31 and 037 are one handle.
    for (const char* handle : {"0x1f", "31", "037"}) {
        SCOPED_TRACE(handle);
        // 037 is octal, 3 times 8 plus 7 is 31, so all three spellings resolve to 0x1f.
        auto r = stats({"--handle", handle, "-c", uuid(0)});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, head(0, "0x000000000000001f", 40, 20, 20) + k_rows);
    }
    // The report request carries the handle as 8 little-endian bytes.
    EXPECT_EQ(sent(0, JVX_EP_RAS, RAS_GET_ERROR_REPORT_OPCODE).back(), "1f00000000000000");
}

TEST_F(RasStatistics, Json) {
    load(0, k_catalogue);
    auto r = stats({"--handle", "0x1f", "-j", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    // Every count is a JSON string and the syndrome is decimal, 0xbeef as 48879 and 0x123456789 as
    // 4886718345; rows without a syndrome column have no syndrome key.
    EXPECT_EQ(r.out, R"({
    "nic": [
        {
            "uuid": ")" + uuid(0) + R"(",
            "bdf": ")" + cards[0].bdf + R"(",
            "handle": "0x000000000000001f",
            "total_errors": "40",
            "total_corrected": "20",
            "total_uncorrected": "20",
            "error_counts": [
                {
                    "type": "ecc_1b",
                    "count": "3",
                    "corrected": "3",
                    "uncorrected": "0",
                    "syndrome": "48879"
                },
                {
                    "type": "x_parity_y",
                    "count": "1",
                    "corrected": "0",
                    "uncorrected": "1",
                    "syndrome": "4886718345"
                },
                {
                    "type": "ECC_CAPS",
                    "count": "2",
                    "corrected": "1",
                    "uncorrected": "1"
                },
                {
                    "type": "last",
                    "count": "5",
                    "corrected": "0",
                    "uncorrected": "5"
                }
            ]
        }
    ]
}
)");
}

TEST_F(RasStatistics, NoNamedErrorTypes) {
    // This catalogue has no map lines, so no count has a name and no row is shown: the text keeps
    // only the head, the JSON writes error_counts as an empty string.
    load(0, "block 0x10 B0 1\nsub 0x1f S1 1 0\ncount 0x1f 1 3 3 0 0\ntotal 0x1f 3 3 0\n");
    auto r = stats({"--handle", "0x1f", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, head(0, "0x000000000000001f", 3, 3, 0));
    r = stats({"--handle", "0x1f", "-j", "-c", uuid(0)});
    EXPECT_NE(r.out.find("\"error_counts\": \"\"\n"), std::string::npos) << r.out;
}

TEST_F(RasStatistics, NamesLookedUpOnTheFirstCardAskedOfEvery) {
    // Card 1's catalogue knows no B0: the handle found on card 0 goes to it.
    load(1, "map 1 1 ecc_1b\nblock 0x10 other 1\nsub 0x1f T 1 0\ncount 0x1f 1 7 7 0 1\ntotal 0x1f 7 7 0\n");
    // Card 0 keeps the emulator's own catalogue, not loaded here; the names are resolved on it and
    // the handle found is sent to card 1, whose catalogue names its block other and its sub-block
    // T.
    auto r = stats({"--block", "B0", "-s", "S1", "-c", uuid(0) + "," + uuid(1)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, head(0, "0x000000000000001f", 4, 3, 1) +
                         "  ecc_1b                   3          3            0  0x0000beef\n"
                         "  ecc_2b                   0          0            0  0x00000000\n"
                         "  parity                   1          0            1  0x00000001\n"
                         "  interface                0          0            0\n" +
                         head(1, "0x000000000000001f", 7, 7, 0) +
                         "  ecc_1b                   7          7            0  0x00000001\n");
    // Only card 0 is walked for block names; card 1 gets just the report request for 0x1f.
    EXPECT_FALSE(sent(0, JVX_EP_RAS, RAS_GET_NEXT_BLOCK_OPCODE).empty());
    EXPECT_TRUE(sent(1, JVX_EP_RAS, RAS_GET_NEXT_BLOCK_OPCODE).empty());
    EXPECT_EQ(sent(1, JVX_EP_RAS, RAS_GET_ERROR_REPORT_OPCODE), (std::vector<std::string>{"1f00000000000000"}));
}

TEST_F(RasStatistics, OptionAndLookupFailures) {
    struct failure_case {
        std::vector<std::string> args;
        std::string err;
    };
    // Names match with case, so b0 and s1 fail; a handle with no digits after 0x, a trailing space
    // or a stray letter is refused as a whole.
    const std::vector<failure_case> cases = {
        {{"--handle", "0x1f", "-s", "S1"}, "ERROR - --handle and --block/--sub-block are mutually exclusive\n"},
        {{"--handle", "0x1f", "--block", "B0"}, "ERROR - --handle and --block/--sub-block are mutually exclusive\n"},
        {{"--block", "B0"}, "ERROR - Specify either --handle or both --block and --sub-block\n"},
        {{}, "ERROR - Specify either --handle or both --block and --sub-block\n"},
        {{"--handle", "0x"}, "ERROR - Invalid handle: 0x\n"},
        {{"--handle", "16 "}, "ERROR - Invalid handle: 16 \n"},
        {{"--handle", "0x1fz"}, "ERROR - Invalid handle: 0x1fz\n"},
        {{"--block", "b0", "-s", "S1"}, "ERROR - Sub-block 'S1' not found in block 'b0'\n"},
        {{"--block", "B0", "-s", "s1"}, "ERROR - Sub-block 's1' not found in block 'B0'\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-c", uuid(0)});
        SCOPED_TRACE(args[0]);
        auto r = stats(args);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    // Each of these fails before any report is asked of card 0.
    EXPECT_TRUE(sent(0, JVX_EP_RAS, RAS_GET_ERROR_REPORT_OPCODE).empty());
}

TEST_F(RasStatistics, FailingCards) {
    // The first card's walk fails: its text, nothing asked of any card.
    emu::ctl(emu::fault(0, k_ras_get_next_block_msg, "size 40"));
    // No -c, so both cards; the walk's response is 40 bytes against 56, which ends the command
    // with card 0's error before card 1 is asked anything.
    auto r = stats({"--block", "B0", "-s", "S1"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, prefix(0) + "ERROR - GET_NEXT_BLOCK IPC response size 40 doesn't match expected size 56\n");
    EXPECT_TRUE(sent(1, JVX_EP_RAS, RAS_GET_ERROR_REPORT_OPCODE).empty());

    // A report, then the type maps, failing on one card: the other shown.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {emu::fault(0, k_ras_get_error_report_msg, "status 4"), "ERROR - Failed to get RAS error report, status : 4\n"},
        {emu::fault(0, k_ras_get_error_report_msg, "short 8"),
         "ERROR - GET_ERROR_REPORT IPC response size 512 doesn't match expected size 520\n"},
        {emu::fault(0, k_ras_get_type_map_msg, "errno 5"), "ERROR - Failed to get type map, err : 5\n"},
    };
    // Each fault hits card 0 alone: a status 4 report, a report 8 bytes short of 520, or errno 5
    // reading the type map. A handle needs no walk, so card 1 is still asked and shown.
    for (const auto& [fault, err] : cases) {
        SCOPED_TRACE(fault);
        emu::ctl("fault clear");
        emu::ctl(fault);
        r = stats({"--handle", "0x1f"});
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, prefix(0) + err);
        // rfind at position 0 is a prefix test: stdout starts with card 1's heading because card 0
        // printed nothing.
        EXPECT_EQ(r.out.rfind("NIC " + uuid(1) + " (" + cards[1].bdf + "):\n", 0), 0u) << r.out;
        r = stats({"--handle", "0x1f", "-j", "-c", uuid(0)});
        // With card 0 alone and failing, the nic list is empty and written as an empty string.
        EXPECT_EQ(r.out, "{\n    \"nic\": \"\"\n}\n");
    }
}

}  // namespace
