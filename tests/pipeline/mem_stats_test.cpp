// The memory regions' table: pages walked, columns fitted to the widest
// number, percentages whole, and what a card's paging can get wrong.
#include <cstdio>
#include <string>
#include <vector>

#include "cardmsg/jvx_lif_msg.h"
#include "tests/pipeline/pipeline_test_util.h"

namespace {

using cardtest::CardCmd;
using cardtest::dashes;

class MemStats : public CardCmd {
  protected:
    std::string head(int i) const {
        char h[128];
        snprintf(h, sizeof(h), "%-20s%-25s%-25s\n", "Region", "Bytes Allocated", "Bytes Free");
        return "NIC : " + uuid(i) + " (" + cards[i].bdf + ")\n" + dashes(70) + h + dashes(70);
    }
    static std::string row(const std::string& name, int wa, const std::string& a, const std::string& ap, int wf,
                           const std::string& f, const std::string& fp) {
        char r[256];
        snprintf(r, sizeof(r), "%-20s%-*s%-*s%-*s%-*s\n", name.c_str(), wa, a.c_str(), 25 - wa, ap.c_str(), wf,
                 f.c_str(), 25 - wf, fp.c_str());
        return r;
    }
    std::vector<std::string> args(int i) const {
        return {"show", "pipeline", "internal", "statistics", "memory", "-c", uuid(i)};
    }
};

// Twenty regions in pages of 16 and 4: the second request starts at 16 and
// every region is listed in the order received.
TEST_F(MemStats, TwentyRegionsOverTwoPages) {
    std::string list;
    std::string rows;
    for (int k = 0; k < 20; k++) {
        list += (k ? "," : "") + ("r" + std::to_string(k)) + ":100:300";
        rows += row("r" + std::to_string(k), 4, "100", "(25.00%)", 4, "300", "(75.00%)");
    }
    set(0, "mem_regions", list);
    auto r = tarvok(args(0));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "\n" + head(0) + rows + "\n");
    EXPECT_EQ(sent(0, JVX_EP_LIF, MEM_REGION_STATS_GET_OPCODE), (std::vector<std::string>{"0000", "1000"}));
}

// Whole percentages (never rounded up), a zero total, the columns one wider
// than their widest number, and a name that fills its 36 bytes.
TEST_F(MemStats, PercentagesAndColumns) {
    const std::string name36(36, 'n');
    set(0, "mem_regions", "a:100:300,b:1:2,c:0:0,d:5:7," + name36 + ":12345:4000000000");
    auto r = tarvok(args(0));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + head(0) + row("a", 6, "100", "(25.00%)", 11, "300", "(75.00%)") +
                         row("b", 6, "1", "(33.00%)", 11, "2", "(66.00%)") +
                         row("c", 6, "0", "(0.00%)", 11, "0", "(0.00%)") +
                         row("d", 6, "5", "(41.00%)", 11, "7", "(58.00%)") +
                         row(name36, 6, "12345", "(0.00%)", 11, "4000000000", "(99.00%)") + "\n");
}

// A card with no regions: the frame, the header and the empty line.
TEST_F(MemStats, NoRegions) {
    set(0, "mem_regions", "");
    auto r = tarvok(args(0));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + head(0) + "\n");
}

// What fails a card: a page that says more but brings nothing (asked once,
// not forever), and a count above the page's 16 slots taken as 16.
TEST_F(MemStats, PagingFaults) {
    set(0, "mem_regions", "20");
    set(0, "mem_regions_page", "0");
    auto r = tarvok(args(0));
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\n\n");
    EXPECT_EQ(r.err, prefix(0) + "ERROR - MEM_REGION_STATS_GET paging did not advance\n");
    EXPECT_EQ(sent(0, JVX_EP_LIF, MEM_REGION_STATS_GET_OPCODE).size(), 1u);

    emu::ctl("log clear");
    set(0, "mem_regions_page", "20");
    auto big = tarvok(args(0));
    EXPECT_EQ(big.status, 0) << big.err;
    EXPECT_EQ(sent(0, JVX_EP_LIF, MEM_REGION_STATS_GET_OPCODE), (std::vector<std::string>{"0000", "1000"}));
    set(0, "mem_regions_page", "16");
    EXPECT_EQ(big.out, tarvok(args(0)).out);
}

// A short reply fails the card; status 11 is a success.
TEST_F(MemStats, ReplyChecks) {
    emu::ctl("fault add 0 18 0x10016 size 712");
    auto r = tarvok(args(0));
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err,
              prefix(0) + "ERROR - MEM_REGION_STATS_GET IPC response size 712 doesn't match expected size 716\n");
    emu::ctl("fault clear");
    emu::ctl("fault add 0 18 0x10016 status 11");
    auto ok = tarvok(args(0));
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.out.find(head(0)), 1u);
}

// With IGNORE_IPC_ERR the card's error word alone does not fail it; a short
// reply still does.
TEST_F(MemStats, IgnoredCardErrors) {
    struct {
        const char* fault;
        int exit;
    } cases[] = {
        {"fault add 0 18 0x10016 errno 5", 0},
        {"fault add 0 18 0x10016 size 8", 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        emu::ctl("fault clear");
        emu::ctl(c.fault);
        auto r = tarvok(args(0), {"IGNORE_IPC_ERR=1"});
        EXPECT_EQ(r.status, c.exit) << r.err;
        EXPECT_EQ(r.out.find(head(0)) != std::string::npos, c.exit == 0) << r.out;
    }
}

}  // namespace
