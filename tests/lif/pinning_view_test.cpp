// show lif internal queue-to-ud-pinning as run: one table per card, the
// ranges and engines the card's registers give, a LIF's UUID on its first
// row only, and a card whose map entry is invalid told before the tables.
#include <cstdio>
#include <string>
#include <vector>

#include "commands/rdma/show_lif.h"
#include "tests/card/card_test_util.h"
#include "tests/lif/lif_pin_util.h"

namespace {

using cardtest::CardCmd;
using cardtest::dashes;

const std::string k_lif_1 = "01000070-0100-0000-4242-0a0b0c0d0e0f";
const std::string k_lif_2 = "02000070-0100-0000-4242-0a0b0c0d0e0f";
const std::string k_lif_3 = "03000070-0100-0000-4242-0a0b0c0d0e0f";

std::string row(const std::string& lif, const char* type, const char* range, const char* ud) {
    char buf[256];
    snprintf(buf, sizeof(buf), "%-45s%-15s%-25s%-22s\n", lif.c_str(), type, range, ud);
    return buf;
}

class PinningView : public CardCmd {
  protected:
    void SetUp() override {
        CardCmd::SetUp();
        set(0, "mac", "0a:0b:0c:0d:0e:0f");
        // Card 0's LIFs: LIF 1's send queues in four ranges of 32 from entry
        // 10 on, their engines UD0, UD1, 3 and 0; LIF 2's receive queues in
        // one range of 512; every other type one range of 2048, of its LIF's
        // first entry.
        lifpin::map_set(0, 1, {{3, {13, 6}}});
        lifpin::pointer_set(0, 1, 10);
        for (uint32_t i = 0; i < 4; i++) lifpin::engine_set(0, 10 + i, (i + 1) % 4);
        lifpin::map_set(0, 2, {{4, {2, 2}}});
        lifpin::pointer_set(0, 2, 20);
        lifpin::engine_set(0, 20, 2);
        lifpin::map_set(0, 3, {});
        lifpin::pointer_set(0, 3, 30);
    }
    std::string table(int card, const std::vector<std::string>& rows) const {
        char head[256];
        snprintf(head, sizeof(head), "%-45s%-20s%-20s%-20s\n", "LIF-ID", "Queue-type", "Queue", "UXDMA Instance");
        std::string out = "NIC  : " + uuid(card) + " (" + cards[card].bdf + ")\n\n" + dashes(100) + head + dashes(100);
        for (const std::string& r : rows) out += r;
        return out + dashes(100) + "\n";
    }
    // The rows of card 0's LIFs, in the card's order.
    static std::vector<std::string> card0_rows(bool lif1, bool lif2, bool lif3) {
        const char* const types[] = {"RXQ", "TXQ", "ADMINQ", "SQ", "RQ", "CQ", "EQ", "SVC"};
        std::vector<std::string> out;
        if (lif1) {
            for (int t = 0; t < 8; t++) {
                const std::string lif = t == 0 ? k_lif_1 : "";
                if (t != 3) {
                    out.push_back(row(lif, types[t], "    0 -  2047", "UD0"));
                    continue;
                }
                out.push_back(row(lif, "SQ", "    0 -    31", "UD0"));
                out.push_back(row("", "SQ", "   32 -    63", "UD1"));
                out.push_back(row("", "SQ", "   64 -    95", "SxDMA"));
                out.push_back(row("", "SQ", "   96 -   127", "SxDMA"));
            }
        }
        if (lif2) {
            for (int t = 0; t < 8; t++) {
                const std::string lif = t == 0 ? k_lif_2 : "";
                out.push_back(row(lif, types[t], t == 4 ? "    0 -   511" : "    0 -  2047", "UD1"));
            }
        }
        if (lif3) {
            for (int t = 0; t < 8; t++) out.push_back(row(t == 0 ? k_lif_3 : "", types[t], "    0 -  2047", "SxDMA"));
        }
        return out;
    }
};

TEST_F(PinningView, TablePerCard) {
    auto r = tarvok({"show", "lif", "internal", "queue-to-ud-pinning", "-c", uuid(0)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "\n" + table(0, card0_rows(true, true, true)));

    auto one = tarvok({"show", "lif", "internal", "queue-to-ud-pinning", "-l", k_lif_2});
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.out, "\n" + table(0, card0_rows(false, true, false)));
}

// Card 1's LIFs have no valid map entry: its text and a line feed on stderr,
// then card 0's table; the command fails.
TEST_F(PinningView, InvalidMapEntryOfOneCard) {
    auto r = tarvok({"show", "lif", "internal", "queue-to-ud-pinning"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err.rfind(prefix(1) + "ERROR - Failed to read lif qstate config for LIF ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - 2), "\n\n");
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 2) << r.err;
    EXPECT_EQ(r.out, "\n" + table(0, card0_rows(true, true, true)));
}

// A LIF with ranges wider than five digits widens its column.
TEST_F(PinningView, SixDigitQueueIds) {
    lifpin::map_set(0, 3, {{5, {31, 0}}});
    lifpin::pointer_set(0, 3, 4000);
    auto r = tarvok({"show", "lif", "internal", "queue-to-ud-pinning", "-l", k_lif_3});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(row("", "CQ", "194560 - 196607", "SxDMA")), std::string::npos) << r.out;
}

TEST(PinningViewTexts, CodesTheTableDoesNotKnow) {
    EXPECT_STREQ(lif_queue_type_text(7), "SVC");
    EXPECT_STREQ(lif_queue_type_text(8), "None");
    EXPECT_STREQ(lif_queue_type_text(9), "None");
    EXPECT_STREQ(lif_ud_text(1), "UD0");
    EXPECT_STREQ(lif_ud_text(2), "UD1");
    EXPECT_STREQ(lif_ud_text(0), "SxDMA");
    EXPECT_STREQ(lif_ud_text(3), "SxDMA");
}

}  // namespace
