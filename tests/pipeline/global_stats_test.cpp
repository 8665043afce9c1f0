// The pipeline's global counters: each shown against its label in the view's
// order, the clear's result line by the card's status word, and what fails a
// card.
#include <cstdio>
#include <string>

#include "cardmsg/jvx_pipeline_msg.h"
#include "tests/pipeline/pipeline_test_util.h"

namespace {

using cardtest::CardCmd;

const char* const k_labels[] = {
    " No. of packets from uplink",
    " No. of packets from host",
    " No. of packets to uplink",
    " No. of packets to host",
    " No. of packet replications triggered in ingress pipeline",
    " No. of packet replications triggered in egress pipeline",
    " No. of packets replicated in ingress pipeline",
    " No. of packets replicated in egress pipeline",
    " No. of packets dropped at P4 ingress pipeline",
    " No. of packets dropped at P4 egress pipeline",
    " No. of packet dropped due to configured packet drop frequency",
    " No. of packets dropped due to exceeded rate limit in ingress pipeline",
    " No. of packets dropped due to exceeded rate limit in egress pipeline",
    " No. of lif properties table miss for tx packets",
    " No. of spoof check failure for tx packets",
    " No. of packets dropped at ingress pipeline due to missing vlan tunnel tag",
    " No. of packets dropped at egress pipeline due to missing vlan tunnel tag",
    " No. of (Mac, Vlan) table lookup misses",
    " No. of (Mac, Vlan) table invalid entries hit in ingress pipeline",
    " No. of (Mac, Vlan) table invalid entries hit in egress pipeline",
};

class GlobalStats : public CardCmd {
  protected:
    std::string block(int i, const std::vector<std::string>& values) const {
        std::string out = "NIC : " + uuid(i) + " (" + cards[i].bdf + ")\n\nGlobal statistics:                 \n\n";
        for (size_t k = 0; k < values.size(); k++) {
            char line[160];
            snprintf(line, sizeof(line), "%-76s : %s \n", k_labels[k], values[k].c_str());
            out += line;
        }
        return out;
    }
    static std::string words(const std::vector<std::string>& v) {
        std::string out;
        for (const auto& s : v) out += (out.empty() ? "" : ",") + s;
        return out;
    }
    std::vector<std::string> show_args(int i) const {
        return {"show", "pipeline", "internal", "statistics", "global", "-c", uuid(i)};
    }
    std::vector<std::string> clear_args(int i) const {
        return {"clear", "pipeline", "internal", "statistics", "global", "-c", uuid(i)};
    }
};

// Words 0 to 19 holding 0 to 19 come out in the view's order, not the
// reply's; the largest counter prints whole.
TEST_F(GlobalStats, CountersInTheViewsOrder) {
    std::vector<std::string> w;
    for (int k = 0; k < 20; k++) w.push_back(std::to_string(k));
    w[6] = "18446744073709551615";
    set(0, "pipeline_global_stats", words(w));
    auto r = tarvok(show_args(0));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "\n" + block(0, {"0", "1", "2", "3", "11", "13", "12", "14", "16", "15", "17", "18", "19", "7",
                                      "8", "9", "10", "4", "5", "18446744073709551615"}));
}

// A reply short of the 20 counters fails the card: nothing of it is shown.
TEST_F(GlobalStats, ShortReplyFailsTheCard) {
    emu::ctl("fault add 0 24 0x10008 size 160");
    auto r = tarvok(show_args(0));
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\n\n");
    EXPECT_EQ(r.err, prefix(0) +
                         "ERROR - IPC_MSG_OPCODE_HOST_NIC_STATS_GLOBAL_GET IPC response size 160 doesn't match "
                         "expected size 164\n");
}

// Two cards, one failing: the blank line, its error, a blank line, then the
// good card.
TEST_F(GlobalStats, FailedCardBeforeTheGoodOne) {
    emu::ctl("fault add 0 24 0x10008 status 5");
    auto r = tarvok({"show", "pipeline", "internal", "statistics", "global"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Failed to get Host nic global stats get, status : 5\n");
    std::vector<std::string> w;
    for (int k = 0; k < 20; k++) w.push_back(std::to_string(2000 + k));
    const std::vector<std::string> shown = {w[0],  w[1],  w[2],  w[3],  w[11], w[13], w[12], w[14], w[16], w[15],
                                            w[17], w[18], w[19], w[7],  w[8],  w[9],  w[10], w[4],  w[5],  w[6]};
    EXPECT_EQ(r.out, "\n\n" + block(1, shown));
}

// The clear zeroes the card's counters; the other card keeps its own.
TEST_F(GlobalStats, ClearThenShowZeros) {
    auto r = tarvok(clear_args(0));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "\nNIC : " + uuid(0) + " (" + cards[0].bdf + ") : Successful\n\n");
    auto s = tarvok(show_args(0));
    EXPECT_EQ(s.out, "\n" + block(0, std::vector<std::string>(20, "0")));
    EXPECT_NE(emu::ctl({"get", "1", "pipeline_global_stats"}).find("2019"), std::string::npos);
}

// Status 11 is a card that answered but did not clear: its line says so and
// the command still succeeds; any other status fails the card, no line.
TEST_F(GlobalStats, ClearByTheCardsStatusWord) {
    struct {
        const char* status;
        int exit;
        const char* line;
        const char* err;
    } cases[] = {
        {"11", 0, "Failed", ""},
        {"5", 255, nullptr, "ERROR - Failed to clear Host nic global stats clear, status : 5\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        emu::ctl("fault clear");
        emu::ctl(std::string("fault add 0 24 0x10009 status ") + c.status);
        auto r = tarvok(clear_args(0));
        EXPECT_EQ(r.status, c.exit);
        if (c.line) {
            EXPECT_EQ(r.out, "\nNIC : " + uuid(0) + " (" + cards[0].bdf + ") : " + c.line + "\n\n");
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_EQ(r.out, "\n\n");
            EXPECT_EQ(r.err, prefix(0) + c.err);
        }
    }
}

}  // namespace
