// The RDMA key-table views: which LIFs a card is asked about and how, the
// translation and memory-region tables, one entry's page tables dumped or an
// address translated through them, the refusals before any card, and the
// failures of a card or of one of its LIFs.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/runtime/card_ipc.h"
#include "commands/rdma/rdma_key_table_info.h"
#include "tests/card/card_test_util.h"

namespace {

using cardtest::CardCmd;
using cardtest::dashes;

// Endpoint and opcode under which sent() looks up the key-table requests a card received; the
// fault strings in CardFailures and InformationRequest spell out the same 18 and 0x1000e
// literally, so a change here must be made there too.
constexpr uint32_t k_ep = 18;
constexpr uint32_t k_op = 0x1000e;
// The LIF's leading bytes hold its id low byte first, as in the requests sent() returns: LIF 1
// gives "0100" and LIF 291 (0x0123) gives "2301". The tail matches the MAC that SetUp gives card
// 0.
const std::string k_lif1 = "01000070-0100-0000-4242-0a0b0c0d0e0f";
const std::string k_lif291 = "23010070-0100-0000-4242-0a0b0c0d0e0f";

// Card 0 with the seeded RDMA LIF 1, the plain LIFs 2 and 3, and the RDMA
// LIF 291 (0x123) added after them: 16 queues of each type, 48 entries.
class KeyTableView : public CardCmd {
  protected:
    // SetUp sets the MAC before adding LIF 0x123, so the LIF uuids above, whose tail is that MAC,
    // name LIFs of card 0.
    void SetUp() override {
        CardCmd::SetUp();
        set(0, "mac", "0a:0b:0c:0d:0e:0f");
        set(0, "lif", "0x123 type=6 name=dp0 rdma=1");
        // Clears the log so that sent() shows only the requests the test itself causes.
        emu::ctl("log clear");
    }
    // Builds "lif:table:index:fields", for example "291:xlate:17:state=2", and sets that entry on
    // card 0 of the emulator.
    static void entry(int lif, const char* table, int index, const std::string& fields) {
        emu::ctl({"set", "0", "rdma_key_entry", std::to_string(lif) + ":" + table + ":" + std::to_string(index) + ":" +
                                                     fields});
    }
    testsupport::run_result view(const std::vector<std::string>& flags, const std::vector<std::string>& env = {}) {
        std::vector<std::string> words = {"show", "pipeline", "internal", "table", "key-table"};
        words.insert(words.end(), flags.begin(), flags.end());
        return tarvok(words, env);
    }
    testsupport::run_result xlate(const std::vector<std::string>& flags, const std::vector<std::string>& env = {}) {
        std::vector<std::string> words = {"show", "pipeline", "internal", "table", "key-table-xlate"};
        words.insert(words.end(), flags.begin(), flags.end());
        return tarvok(words, env);
    }
    std::string head(int card) const { return "NIC  : " + uuid(card) + " (" + cards[card].bdf + ")\n\n"; }
    // The Override LIF column is always 0, State always "V" and Host presence always "false". With
    // '#', printf writes a zero as "0" without "0x", so a base of 0 prints "0" and 0xc4000000
    // prints "0xc4000000".
    static std::string xlate_row(unsigned index, unsigned qid, const char* type, const char* pt, const char* page,
                                 unsigned long base, unsigned long va_base, unsigned long va_offset,
                                 unsigned long va_length) {
        char line[512];
        snprintf(line, sizeof(line), "%-10u%-10u%-10s%-10u%-15s%-15s%-15s%-15s%#-23lx%#-23lx%#-23lx%-23lu\n", index,
                 qid, type, 0u, pt, "V", "false", page, base, va_base, va_offset, va_length);
        return line;
    }
    static std::string xlate_head() {
        const char* f = "%-10s%-10s%-10s%-10s%-15s%-15s%-15s%-15s%-23s%-23s%-23s%-23s\n";
        char a[512], b[512];
        snprintf(a, sizeof(a), f, "Index", "QID", "Queue", "Override", "Page Table", "State", "Host", "Page", "Base",
                 "Virtual base", "VA offset", "VA length");
        snprintf(b, sizeof(b), f, "", "", "type", "LIF", "type", "", "presence", "size", "address", "address", "", "");
        // dashes(190) ends in its own newline (see the 193 used in
        // TwoLevelDumpAndContiguousEntry), so the two header rows sit between two full dash lines.
        return dashes(190) + a + b + dashes(190);
    }
    std::string heading(const std::string& lif, int id) const {
        return "Key Table Entry for LIF: " + lif + " (" + std::to_string(id) + ")\n\n";
    }
    // Defined out of class below because a static std::string member cannot be initialised inside
    // the class.
    static const std::string k_xlate_legend;
};

const std::string KeyTableView::k_xlate_legend =
    "Legend:\n\nPage Table Type:\nC  : Contiguous     L1 : Level 1\nL2 : Level 2        L3 : Level 3\n"
    "U  : Unknown\n\nState:\nI : Invalid        V : Valid\nR : Reserved       U : Unknown\n\n"
    "VA : Virtual Address\n\n";

TEST_F(KeyTableView, TranslationTableOfTheRdmaLifsOnly) {
    entry(291, "xlate", 17, "state=2,pt_type=2,va_offset=0x1000,va_length=8192");
    entry(291, "xlate", 40, "state=2,pt_type=0,page_size=1,base_addr=0xc4000000");
    entry(291, "xlate", 3, "state=1");  // not valid: left out
    // No --lif or --lif-hw-id, so every RDMA LIF of the card is asked.
    auto r = view({"--key-type", "translation-only", "-c", uuid(0)});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The plain LIFs 2 and 3 are not asked.
    EXPECT_EQ(sent(0, k_ep, k_op), (std::vector<std::string>{"0100", "2301"}));
    // A LIF with no valid entry still prints both header rows and a closing dash line.
    const std::string empty_table = xlate_head() + dashes(190) + "\n";
    // The expected rows follow 16 queues per type in the order CQ, SQ, RQ: index 17 is 17 - 16 =
    // SQ queue 1, and index 40 is 40 - 32 = RQ queue 8. A page_size of 1 shows as 2MB, the default
    // as 4KB.
    EXPECT_EQ(r.out, "\n" + k_xlate_legend + head(0) + heading(k_lif1, 1) + empty_table + heading(k_lif291, 291) +
                         xlate_head() + xlate_row(17, 1, "SQ", "L2", "4KB", 0, 0, 0x1000, 8192) +
                         xlate_row(40, 8, "RQ", "C", "2MB", 0xc4000000, 0, 0, 0) + dashes(190) + "\n");
}

TEST_F(KeyTableView, MemoryRegionRows) {
    // In the memory-region table, state=2 shows as "V" and state=1 as "F". Unlike the translation
    // table, an entry in state 1 is still listed.
    entry(291, "mr", 3, "state=2,reg_type=0,flag_l=1,flag_r=1,flag_i=1,local_key=0,remote_key=5,va_base=0xabc0");
    entry(291, "mr", 4, "state=1,reg_type=1,local_key=0x1234,qid=7");
    auto r = view({"--key-type", "memory-region", "--lif-hw-id", "291", "-c", uuid(0)});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sent(0, k_ep, k_op), (std::vector<std::string>{"2301"}));
    EXPECT_EQ(r.out.find(k_lif1), std::string::npos);
    const char* f = "%-10u%-10u%-10u%-10u%-15s%-15s%-15s%-17s%-10s%#-10lx%#-10lx%#-23lx%-23lx%#-23lx%-23lu\n";
    char mr[512], mw[512];
    // flag_l, flag_r and flag_i fill the first, third and eighth places of the flag string
    // "L-R----I-". reg_type 0 shows as "MR" and reg_type 1 as "MW_1".
    snprintf(mr, sizeof(mr), f, 3u, 0u, 0u, 0u, "C", "V", "L-R----I-", "MR", "4KB", 0ul, 5ul, 0ul, 0xabc0ul, 0ul, 0ul);
    snprintf(mw, sizeof(mw), f, 4u, 7u, 0u, 0u, "C", "F", "---------", "MW_1", "4KB", 0x1234ul, 0ul, 0ul, 0ul, 0ul,
             0ul);
    EXPECT_NE(r.out.find(std::string(mr) + mw + dashes(225)), std::string::npos) << r.out;
    // A zero local key without "0x", the virtual base never with it.
    EXPECT_NE(std::string(mr).find("0         0x5 "), std::string::npos) << mr;
    // The virtual base uses %-23lx, with no '#' flag, so 0xabc0 prints as bare "abc0".
    EXPECT_NE(std::string(mr).find(" abc0 "), std::string::npos) << mr;
    // rfind(x, 0) == 0 is a starts-with test: the output opens with the memory-region legend, not
    // the translation one.
    EXPECT_EQ(r.out.rfind("\nLegend:\n\nFlags:\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("MW : Memory window MR : Memory registration\n\n" + head(0)), std::string::npos);

    // The card of --lif, and that LIF alone.
    emu::ctl("log clear");
    // With only --lif and no -c, the card is found from the LIF, and card 1 is never asked.
    r = view({"--key-type", "memory-region", "--lif", k_lif291});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sent(0, k_ep, k_op), (std::vector<std::string>{"2301"}));
    EXPECT_TRUE(sent(1, k_ep, k_op).empty());
    EXPECT_NE(r.out.find(head(0) + heading(k_lif291, 291)), std::string::npos) << r.out;
}

// Each refusal comes before any card is asked for its key tables.
TEST_F(KeyTableView, RefusedBeforeAnyCard) {
    // One command line that must be refused. translation picks key-table-xlate over key-table, and
    // err is the exact stderr expected.
    struct refusal_case {
        bool translation;  // key-table-xlate
        std::vector<std::string> flags;
        std::string err;
    };
    const std::string ua = uuid(0);
    const std::vector<refusal_case> cases = {
        {false, {"-c", ua}, "ERROR - Specify key type to display key table entries with --key-type translation-only "
                            "or memory-region option\n"},
        {false,
         {"--key-type", "translation", "-c", ua},
         "ERROR - Specify key-type as translation-only or memory-region \n"},
        {false, {"--key-type", "memory-region", "--lif", k_lif1, "--lif-hw-id", "7"},
         "ERROR - Specify only one of lif uuid or h/w id\n"},
        {false, {"--key-type", "memory-region", "--lif", k_lif1, "-c", ua},
         "ERROR - Specify only either lif or card uuid/BDF, not both\n"},
        {false,
         {"--key-type", "memory-region", "--lif-hw-id", "7"},
         "ERROR - Card uuid/BDF is mandatory with lif h/w id\n"},
        // Never cut to 16 bits, where 65541 would be LIF 5.
        {false, {"--key-type", "memory-region", "-c", ua, "--lif-hw-id", "65541"},
         "ERROR - Invalid value specified for \"--lif-hw-id\", max allowed is 65535\n"},
        {true, {"--key-type", "memory-region", "--lif", k_lif1, "-c", ua},
         "ERROR - Specify only either lif or card uuid/BDF, not both\n\n"},
        {true,
         {"--key-type", "memory-region", "-c", ua},
         "ERROR - Specify key table index and key type to display page table entries\n"},
        {true, {"--key-xlate-index", "2", "-c", ua}, "ERROR - Specify key table index and key type to display page "
                                                     "table entries\n"},
        {true, {"--key-type", "mr", "--key-xlate-index", "2", "-c", ua},
         "ERROR - Specify key-type as translation-only or memory-region \n"},
        {true, {"--key-type", "memory-region", "--key-xlate-index", "2x", "-c", ua},
         "ERROR - Invalid key table index 2x specified\n"},
        {true, {"--key-type", "memory-region", "--key-xlate-index", "18446744073709551616", "-c", ua},
         "ERROR - Invalid key table index 18446744073709551616 specified\n"},
        {true, {"--key-type", "memory-region", "--key-xlate-index", "2", "--level", "1,x", "-c", ua},
         "ERROR - Invalid level value 1,x specified\n"},
        {true, {"--key-type", "memory-region", "--key-xlate-index", "2", "--level", "1,,2", "-c", ua},
         "ERROR - Invalid level value 1,,2 specified\n"},
    };
    // Every case must end with status 255, the exact message and an empty stdout, which shows that
    // each check runs before any card output.
    for (const auto& c : cases) {
        auto r = c.translation ? xlate(c.flags) : view(c.flags);
        EXPECT_EQ(r.status, 255) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "") << c.err;
    }
    // Both cards' logs are still empty after all the cases, so no refusal reached a card.
    EXPECT_TRUE(sent(0, k_ep, k_op).empty());
    EXPECT_TRUE(sent(1, k_ep, k_op).empty());
}

TEST_F(KeyTableView, TwoLevelDumpAndContiguousEntry) {
    // Two level-1 entries (offsets 8 and 16) of two level-0 entries each.
    entry(291, "xlate", 2, "state=2,pt_type=2");
    char maps[200];
    // The four addresses are 8<<24|8<<12 = 0x8008000, 8<<24|16<<12 = 0x8010000, 16<<24|8<<12 =
    // 0x10008000 and 16<<24|16<<12 = 0x10010000. Each maps to one page value.
    snprintf(maps, sizeof(maps), "291:xlate:2:%lu=0xc4001005,%lu=0xc4002005,%lu=0xc4003005,%lu=0xc4004005",
             8ul << 24 | 8ul << 12, 8ul << 24 | 16ul << 12, 16ul << 24 | 8ul << 12, 16ul << 24 | 16ul << 12);
    emu::ctl({"set", "0", "rdma_page_map", maps});
    auto r = xlate({"--key-type", "translation-only", "--key-xlate-index", "2", "--lif-hw-id", "291", "-c", uuid(0)});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string dump = "Page Table Entry for Index: 2\n\n" + dashes(65);
    const size_t at = r.out.find(dump);
    ASSERT_NE(at, std::string::npos) << r.out;
    // The entry's base is the top table the emulator placed.
    const std::string top = "\n" + k_xlate_legend + head(0) + heading(k_lif291, 291) + xlate_head();
    ASSERT_EQ(r.out.rfind(top, 0), 0u) << r.out;
    char row[128];
    snprintf(row, sizeof(row), "%-10u%-10u%-10s%-10u%-15s%-15s", 2u, 2u, "CQ", 0u, "L2", "V");
    // The entry's own row is compared just after the header: index 2 is CQ queue 2 of type L2,
    // valid.
    EXPECT_EQ(r.out.compare(top.size(), strlen(row), row), 0) << r.out;
    // 193 is dashes(190) with its newline (191 characters) plus the two newlines, so the dump
    // follows the table's closing dash line and one blank line.
    EXPECT_EQ(r.out.compare(at - 193, 193, dashes(190) + "\n\n"), 0) << r.out;
    std::vector<std::string> lines;
    // Splits the text after the dump header into lines at each '\n'. Any text after the last
    // newline is not kept.
    for (size_t from = at + dump.size(), nl; (nl = r.out.find('\n', from)) != std::string::npos; from = nl + 1) {
        lines.push_back(r.out.substr(from, nl - from));
    }
    ASSERT_GE(lines.size(), 8u) << r.out;
    char level0[64];
    snprintf(level0, sizeof(level0), "%-25s%-25s", "Level1", "Level0");
    EXPECT_EQ(lines[0], level0);
    EXPECT_EQ(lines[1], std::string(65, '-'));
    // In walk order: the first level-1 entry's two pages, then the second's.
    const char* pages[] = {"c4001005", "c4003005", "c4002005", "c4004005"};
    for (int i = 0; i < 4; i++) {
        char tail[64];
        snprintf(tail, sizeof(tail), "0x%-50s", pages[i]);
        const std::string& l = lines[2 + i];
        // The first line of each level-1 group starts with the level-1 value padded to 27 columns,
        // then holds the 52-character page column. The second line holds only the page column.
        if (i % 2 == 0) {
            // The level-1 value, then its first level-0 value on the same line.
            unsigned long l1 = 0;
            ASSERT_EQ(sscanf(l.c_str(), "0x%lx", &l1), 1) << l;
            ASSERT_EQ(l.size(), 27u + 52u) << l;
            EXPECT_EQ(l.substr(27), tail) << l;
        } else {
            EXPECT_EQ(l, tail);
        }
    }
    EXPECT_EQ(lines[6], std::string(65, '-'));
    EXPECT_EQ(lines[7], "");

    // Only the type changes, to contiguous (0), so the entry has no page tables to walk or to
    // translate through.
    entry(291, "xlate", 2, "pt_type=0");
    r = xlate({"--key-type", "translation-only", "--key-xlate-index", "2", "--lif-hw-id", "291", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(dashes(190) + "\n\nNo page table entries to show for index 2\n\n"), std::string::npos)
        << r.out;
    r = xlate({"--key-type", "translation-only", "--key-xlate-index", "2", "--lif-hw-id", "291", "--address-to-xlate",
               "0x1000", "-c", uuid(0)});
    EXPECT_EQ(r.status, 255);
    // Translation through a contiguous entry fails with status 255 and names the type as "C". The
    // expected text ends without a newline.
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Failed to get translated address  - unsupported level (C)");
    // Only the two blank lines are printed, with no legend or table.
    EXPECT_EQ(r.out, "\n\n");
}

TEST_F(KeyTableView, AddressTranslatedAndLevels) {
    entry(291, "xlate", 20, "state=2,pt_type=2");
    emu::ctl({"set", "0", "rdma_page_map", "291:xlate:20:0x12345678=0xc4001005"});
    auto r = xlate({"--key-type", "translation-only", "--key-xlate-index", "20", "--lif-hw-id", "291",
                    "--address-to-xlate", "0x12345678", "--level", "1,5", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    // A level above 2 is named and the command goes on.
    EXPECT_EQ(r.err, "ERROR - Invalid level value 5 specified\n");
    // The map key is the requested address itself, so translating 0x12345678 gives back the page
    // value 0xc4001005.
    EXPECT_NE(r.out.find(dashes(190) + "\n\nTranslated address: 0xc4001005\n"), std::string::npos) << r.out;
}

// Every failed LIF fails its card; the LIFs that did not still show.
TEST_F(KeyTableView, FirstLifFailsSecondShows) {
    entry(291, "xlate", 17, "state=2");
    // No --lif-hw-id, so both RDMA LIFs are asked. Only LIF 291 has entry 17.
    auto r = xlate({"--key-type", "translation-only", "--key-xlate-index", "17", "-c", uuid(0)});
    // The failure of LIF 1 makes the command's status 255 even though LIF 291 succeeds.
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Failed to find key table entry for index 17");
    // A failed LIF gets no heading at all.
    EXPECT_EQ(r.out.find(k_lif1), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(head(0) + heading(k_lif291, 291)), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("No page table entries to show for index 17\n\n"), std::string::npos) << r.out;
}

TEST_F(KeyTableView, CardFailures) {
    // No RDMA LIF: each view's own words.
    set(1, "lif", "1 rdma=0");
    auto r = view({"--key-type", "translation-only", "-c", uuid(1)});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(1) + "ERROR - Failed to fetch key table info, no LIFs found");
    EXPECT_EQ(r.out, "\n\n");
    r = xlate({"--key-type", "translation-only", "--key-xlate-index", "1", "-c", uuid(1)});
    // Unlike the key-table view, the xlate view's message has two spaces after the comma.
    EXPECT_EQ(r.err, prefix(1) + "ERROR - Failed to fetch key table info,  no LIFs found");

    // The card drops the channel: never an empty table. The other card
    // shows after the legend.
    emu::ctl("fault add 0 18 0x1000e fail");
    r = view({"--key-type", "translation-only", "-c", uuid(0) + "," + uuid(1)});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err.rfind(prefix(0) + "ERROR - Failed to send LIF_KEY_TABLE_INFO, err : ", 0), 0u) << r.err;
    // Card 1 is still tried after card 0 has failed, and each failure has its own prefix.
    EXPECT_NE(r.err.find(prefix(1) + "ERROR - Failed to fetch key table info, no LIFs found"), std::string::npos);
    EXPECT_EQ(r.out, "\n\n");
    // With IGNORE_IPC_ERR set, the failed reply is checked for size instead, and -1 is reported
    // against the expected 64.
    r = view({"--key-type", "translation-only", "-c", uuid(0)}, {"IGNORE_IPC_ERR=1"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(0) + "ERROR - LIF_KEY_TABLE_INFO IPC response size -1 doesn't match expected size 64\n")
        << r.err;
    EXPECT_EQ(r.out.find("Key Table Entry"), std::string::npos);
}

// The request itself: which LIFs, which replies are taken.
TEST_F(KeyTableView, InformationRequest) {
    set(0, "lif", "0x124 type=6 name=dp1 rdma=1");
    card_s card;
    card.uuid = uuid(0);
    card.bdf = cards[0].bdf;
    // fault is added on the key-table opcode before the request. answered lists the LIF ids
    // returned, in order, and asked is how many requests card 0 logged.
    struct info_case {
        std::string fault;  // on LIF_KEY_TABLE_INFO
        std::vector<lif_filter_s> selectors;
        int32_t rc;
        std::vector<uint16_t> answered;
        std::string err;
        size_t asked;
    };
    const std::vector<info_case> cases = {
        {"", {}, 0, {1, 0x123, 0x124}, "", 3},
        {"status 11", {}, 0, {1, 0x123, 0x124}, "", 3},
        {"", {{0xFFFF, k_lif291}}, 0, {0x123}, "", 1},
        {"", {{2, ""}}, 0, {}, "", 0},       // no RDMA
        {"", {{0x200, ""}}, 0, {}, "", 0},   // no such LIF
        {"short 1",
         {{1, ""}},
         -1,
         {},
         "ERROR - LIF_KEY_TABLE_INFO IPC response size 63 doesn't match expected size 64\n",
         1},
        {"status 5 times=1 skip=1", {}, -1, {1},
         "ERROR - Failed to get lif key table information, status : 5\n", 2},
    };
    for (const auto& c : cases) {
        // Clearing both the faults and the log keeps one case's fault and count from leaking into
        // the next.
        emu::ctl("fault clear");
        emu::ctl("log clear");
        if (!c.fault.empty()) emu::ctl("fault add 0 18 0x1000e " + c.fault);
        card_ipc_channel_s ch;
        ASSERT_EQ(card_ipc_open(&ch, card), "");
        // The context starts at rc 0 with no error. lif_key_table_info_req sets rc and err on
        // failure.
        card_cmd_ctxt_s ctxt{0, "", card};
        std::vector<lif_key_table_info_s> out;
        lif_key_table_info_req(&ch, ctxt, c.selectors, &out);
        EXPECT_EQ(ctxt.rc, c.rc) << c.fault;
        EXPECT_EQ(ctxt.err, c.err.empty() ? "" : prefix(0) + c.err) << c.fault;
        std::vector<uint16_t> ids;
        for (const auto& i : out) ids.push_back(i.lif_id);
        EXPECT_EQ(ids, c.answered) << c.fault;
        EXPECT_EQ(sent(0, k_ep, k_op).size(), c.asked) << c.fault;
        for (const auto& i : out) {
            EXPECT_NE(i.xlate_key_table_base, 0u);
            // The MR table ends 48 * 64 = 3072 bytes below the translation table's base. The 48
            // entries are the 16 CQs, 16 SQs and 16 RQs of each RDMA LIF.
            EXPECT_EQ(i.mr_key_table_base + 48 * 64, i.xlate_key_table_base);
            EXPECT_EQ(i.key_table_entry_count, 48u);
            EXPECT_EQ(i.cq_count + i.sq_count + i.rq_count, 48u);
        }
    }
}

}  // namespace
