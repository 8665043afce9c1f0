// The fixed-wait table views against answering cards: the pages walked, the
// rows printed byte for byte, and what fails a card.
#include <string>
#include <vector>

#include "cardmsg/jvx_pipeline_msg.h"
#include "tests/pipeline/pipeline_test_util.h"

namespace {

using namespace pipelinetest;
using cardtest::dashes;

// 37 entries served 32 + 5: one table in the order received, the second
// request at the first reply's next index; index, service, per-service
// opcode, queue type and flags as the card's bytes say.
TEST_F(TableCmd, DecodeRoceOpcodeTableOverTwoPages) {
    std::string list = "100:0:4:12:3:2:5,193:0:3:28:3:0:1,2:0:3:16:0x8800:0:0,3:0:4:16:0x8800:1:0,"
                       "4:0:4:12:0x4000:0:0,5:0:5:12:0xffff:0:0";
    for (int i = 6; i < 37; i++) list += "," + std::to_string(i) + ":9:4:12:0:0:0";
    set(0, "decode_roce_opcode", list);
    set(0, "decode_roce_opcode_page", "32");
    auto r = tarvok({"show", "pipeline", "internal", "table", "decode-roce-opcode", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::string rows = decode_row(100, "UD", 4, "RQ", 12, "ED-F", "Y", 5) +
                       decode_row(193, "Unknown", 1, "SQ", 28, "F-ED", "N", 1) +
                       decode_row(2, "RC", 2, "SQ", 16, "SE-FB", "N", 0) +
                       decode_row(3, "RC", 3, "RQ", 16, "IR-UD", "Y", 0) +
                       decode_row(4, "RC", 4, "RQ", 12, "-", "N", 0) +
                       decode_row(5, "RC", 5, "Unknown", 12, "-", "N", 0);
    for (unsigned i = 6; i < 37; i++) rows += decode_row(i, i < 32 ? "RC" : "UC", i & 0x1F, "RQ", 12, "-", "N", 0);
    EXPECT_EQ(r.out, k_decode_legend + heading(0) + decode_head() + rows + dashes(98) + "\n");
    EXPECT_EQ(starts(0, DECODE_ROCE_OPCODE_TABLE_GET_OPCODE), (std::vector<std::string>{"0", "32"}));
    EXPECT_TRUE(starts(1, DECODE_ROCE_OPCODE_TABLE_GET_OPCODE).empty());
}

// A reply whose count is above the page's capacity gives the capacity; the
// next page starts where the card says.
TEST_F(TableCmd, CountAbovePageCapacityTakesThePage) {
    set(0, "decode_roce_opcode", "37");
    const auto whole = tarvok({"show", "pipeline", "internal", "table", "decode-roce-opcode", "-c", uuid(0)});
    emu::ctl("log clear");
    set(0, "decode_roce_opcode_page", "40");
    auto r = tarvok({"show", "pipeline", "internal", "table", "decode-roce-opcode", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, whole.out);
    EXPECT_EQ(starts(0, DECODE_ROCE_OPCODE_TABLE_GET_OPCODE), (std::vector<std::string>{"0", "32"}));
}

// Keys and actions; an entry that matches no header is not shown.
TEST_F(TableCmd, ChecksumKeysAndActions) {
    set(0, "checksum", "0:0x41:0:21,1:0x18:1:30,2:0x10:0:0,3:0x10:1:1,4:0x0D:0:7,5:0x80:0:20,6:0xff:1:255");
    set(1, "checksum", "0:0:0:0");
    auto r = tarvok({"show", "pipeline", "internal", "table", "checksum"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, k_checksum_legend + heading(0) + checksum_head() + checksum_row(0, "L1IPv4+L4UDP", "None") +
                         checksum_row(1, "L2IPv4", "Unknown") + checksum_row(3, "L1UDP", "L1IPv4+UDP") +
                         checksum_row(4, "L2IPv4+L2IPv6+L4UDP", "V4O+IPv4") +
                         checksum_row(5, "ICMP", "V6O+IPv6+ICMP") +
                         checksum_row(6, "L1IPv4+L1IPv6+L2IPv4+L2IPv6+L4UDP+L4TCP+ICMP", "Unknown") + dashes(50) +
                         "\n" +
                         // Entries, none shown: the frame and header alone.
                         heading(1) + checksum_head() + dashes(50) + "\n");
}

// Two LIFs of 128 entries in pages of 64: four requests, 256 rows; a next
// index past the table's index space ends it.
TEST_F(TableCmd, RssIndirOfTwoLifs) {
    set(0, "rss_indir", "256");
    auto r = tarvok({"show", "pipeline", "internal", "table", "rss-indir", "-b", cards[0].bdf});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string rows;
    for (unsigned i = 0; i < 256; i++) rows += rss_indir_row(i / 128, i % 128, i % 3 ? "Y" : "N", i % 64);
    EXPECT_EQ(r.out, k_rss_indir_legend + heading(0) + rss_indir_head() + rows + dashes(44) + "\n");
    EXPECT_EQ(starts(0, RSS_INDIR_TABLE_GET_OPCODE), (std::vector<std::string>{"0", "64", "128", "192"}));
    EXPECT_TRUE(starts(1, RSS_INDIR_TABLE_GET_OPCODE).empty());
}

// A card that answered with an empty table is no failure and shows nothing.
TEST_F(TableCmd, EmptyTableShowsNothing) {
    set(0, "rss_indir", "0");
    auto r = tarvok({"show", "pipeline", "internal", "table", "rss-indir"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find(heading(0)), std::string::npos) << r.out;
    EXPECT_EQ(r.out.rfind(k_rss_indir_legend + heading(1), 0), 0u) << r.out;
}

// What fails a card, in its report line on stdout: the other card is shown
// after the legend; a card alone and failed gets no legend.
TEST_F(TableCmd, FailedCardsReportLines) {
    const std::string decode = "IPC_MSG_OPCODE_DECODE_ROCE_OPCODE_TABLE_GET";
    struct case_s {
        std::string fault;  // on card 0's decode table message, or a next-index script
        std::string text;   // card 0's line after its prefix; empty: no failure
    };
    const std::vector<case_s> cases = {
        {"size 100", "ERROR - " + decode + " IPC response size 100 doesn't match expected size 364\n"},
        {"status 5", "ERROR - Failed to get decode_roce_opcode table get, status : 5\n"},
        {"status 11", ""},
        {"errno 7", "ERROR - Failed to get decode_roce_opcode table get, err : 7\n"},
        {"next 5,5", "ERROR - " + decode + " paging did not advance\n"},
        {"next 0", "ERROR - " + decode + " paging did not advance\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        emu::reset();
        set(0, "decode_roce_opcode_page", "5");
        auto apply = [&] {
            if (c.fault.rfind("next ", 0) == 0) {
                set(0, "decode_roce_opcode_next", c.fault.substr(5));
            } else {
                emu::ctl(emu::fault(0, k_decode_roce_opcode_table_get_msg, c.fault));
            }
        };
        apply();
        auto r = tarvok({"show", "pipeline", "internal", "table", "decode-roce-opcode"});
        EXPECT_EQ(r.status, c.text.empty() ? 0 : 255);
        EXPECT_EQ(r.err, "");
        const std::string other = heading(1) + decode_head();
        if (c.text.empty()) {
            EXPECT_EQ(r.out.rfind(k_decode_legend + heading(0) + decode_head(), 0), 0u) << r.out;
        } else {
            EXPECT_EQ(r.out.rfind(line(0, c.text) + k_decode_legend + other, 0), 0u) << r.out;
        }
        emu::ctl("fault clear");
        apply();
        r = tarvok({"show", "pipeline", "internal", "table", "decode-roce-opcode", "-c", uuid(0)});
        if (!c.text.empty()) {
            EXPECT_EQ(r.out, line(0, c.text));
        }
    }
}

// With IGNORE_IPC_ERR a card errno on a whole good reply fails nothing.
TEST_F(TableCmd, IgnoredCardErrno) {
    emu::ctl(emu::fault(0, k_checksum_table_get_msg, "errno 3"));
    auto r = tarvok({"show", "pipeline", "internal", "table", "checksum", "-c", uuid(0)}, {"IGNORE_IPC_ERR=1"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.rfind(k_checksum_legend + heading(0) + checksum_head(), 0), 0u) << r.out;
}

}  // namespace

namespace {

using namespace pipelinetest;
using cardtest::dashes;

// The deadline form (table_probe): every card failed gives the two blank
// lines around the texts on stderr and no legend; an empty table still
// shows its frame and header.
TEST_F(TableCmd, DeadlineFormReport) {
    emu::ctl(emu::fault(-1, k_decode_roce_opcode_table_get_msg, "status 5"));
    auto r = testsupport::run({testsupport::built("table_probe")});
    EXPECT_EQ(r.status, 255);
    const std::string text = "ERROR - Failed to get decode_roce_opcode table get, status : 5\n";
    EXPECT_EQ(r.out, "\n\n");
    EXPECT_EQ(r.err, prefix(0) + text + prefix(1) + text);

    emu::ctl("fault clear");
    emu::ctl(emu::fault(1, k_decode_roce_opcode_table_get_msg, "status 5"));
    set(0, "decode_roce_opcode", "0");
    r = testsupport::run({testsupport::built("table_probe")});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\n\nLegend\n\n" + heading(0) + decode_head() + dashes(98) + "\n");
    EXPECT_EQ(r.err, prefix(1) + text);
}

}  // namespace
