// update lif --rdma-mtu as run: the flag checks before any card is asked, the
// LIFs sent per card up to the first refusal, the result lines and the error
// texts of the cards that failed.
#include <string>
#include <vector>

#include "api/jvx_lif.h"
#include "cardmsg/jvx_lif_msg.h"
#include "tests/card/card_test_util.h"

namespace {

using cardtest::CardCmd;

// Card 0's host LIFs 1 and 2 (both RDMA here) and a third LIF id.
const std::string k_lif_1 = "01000070-0100-0000-4242-0a0b0c0d0e0f";
const std::string k_lif_2 = "02000070-0100-0000-4242-0a0b0c0d0e0f";
const std::string k_lif_3 = "03000070-0100-0000-4242-0a0b0c0d0e0f";

// Fixture in which card 0's LIF 1 has MTU 1024 and LIF 2 is RDMA with MTU 1024.
class UpdateLifCmd : public CardCmd {
  protected:
    void SetUp() override {
        CardCmd::SetUp();
        set(0, "mac", "0a:0b:0c:0d:0e:0f");
        set(1, "mac", "0a:0b:0c:0d:0e:10");
        set(0, "lif", "1 mtu=1024");
        set(0, "lif", "2 rdma=1 mtu=1024");
        // Cleared after the set calls, so updates() counts only messages the command under test
        // sends.
        emu::ctl("log clear");
    }
    // The RDMA MTU update messages sent to one card, in send order, each as a hex string.
    static std::vector<std::string> updates(int card) { return sent(card, JVX_EP_LIF, LIF_RDMA_MTU_UPDATE_OPCODE); }
    // One per-card result line as it appears on stdout.
    std::string line(int card, const char* result) const { return prefix(card) + result + "\n"; }
    // Reads the card's LIFs back through jvx_lif_get and returns each LIF's reported RDMA MTU in
    // order.
    std::vector<uint32_t> mtus(int card) const {
        jvx_lif_get_req_s req{{uuid(card), cards[card].bdf}, {}};
        jvx_lif_get_rsp_s rsp;
        EXPECT_EQ(jvx_lif_get(&req, &rsp), JVX_STATUS_OK) << rsp.error;
        std::vector<uint32_t> out;
        for (const auto& l : rsp.lifs) out.push_back(l.rdma_mtu);
        return out;
    }
};

// Refused before any card is selected or asked.
TEST_F(UpdateLifCmd, MtuFlagChecks) {
    // Only 1024, 2048, 4096 and 8192 are listed; 0 is accepted too, as ZeroIsAccepted shows.
    const std::string invalid =
        "ERROR - Invalid value specified for \"--rdma-mtu\"; must be one of 1024, 2048, 4096 or 8192 bytes\n";
    struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{}, "ERROR - Failed to specify required flag \"--rdma-mtu\"\n"},
        {{"--rdma-mtu", "1500"}, invalid},
        {{"--rdma-mtu", "512"}, invalid},
        {{"--rdma-mtu", "16384"}, invalid},
        {{"--rdma-mtu", "1500", "-l", k_lif_1}, invalid},
    };
    // Every case exits 255 with nothing on stdout, even when a LIF is named, because the checks
    // run before any card is touched.
    for (const auto& k : cases) {
        std::vector<std::string> words = {"update", "lif"};
        words.insert(words.end(), k.args.begin(), k.args.end());
        auto r = tarvok(words);
        // The argument count only tags the failure message; cases 2 to 4 share the same count.
        EXPECT_EQ(r.status, 255) << k.args.size();
        EXPECT_EQ(r.out, "") << k.args.size();
        EXPECT_EQ(r.err, k.err) << k.args.size();
    }
    EXPECT_TRUE(updates(0).empty());
    EXPECT_TRUE(updates(1).empty());
}

// With neither -b nor -l, each card gets a single update that covers all its LIFs.
TEST_F(UpdateLifCmd, EveryCardEveryLifAtOnce) {
    auto r = tarvok({"update", "lif", "--rdma-mtu", "2048"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "\n" + line(0, "Successful") + line(1, "Successful") + "\n");
    EXPECT_EQ(updates(0), (std::vector<std::string>{"ffff000000080000"}));
    EXPECT_EQ(updates(1), (std::vector<std::string>{"ffff000000080000"}));
    // LIFs 1 and 2 take 2048, and the third LIF keeps reporting 0.
    EXPECT_EQ(mtus(0), (std::vector<uint32_t>{2048, 2048, 0}));
}

// 0 is sent as it is.
TEST_F(UpdateLifCmd, ZeroIsAccepted) {
    auto r = tarvok({"update", "lif", "--rdma-mtu", "0", "-b", cards[0].bdf});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + line(0, "Successful") + "\n");
    EXPECT_EQ(updates(0), (std::vector<std::string>{"ffff000000000000"}));
    EXPECT_TRUE(updates(1).empty());
}

TEST_F(UpdateLifCmd, NamedLifsUpToTheFirstRefusal) {
    // The fault lets the first message through and refuses the second with status 5 once. So LIF 1
    // takes the MTU, LIF 2 is refused, and LIF 3 is never sent.
    emu::ctl(emu::fault(0, k_lif_rdma_mtu_update_msg, "status 5 skip=1 times=1"));
    auto r = tarvok({"update", "lif", "--rdma-mtu", "4096", "-l", k_lif_1 + "," + k_lif_2 + "," + k_lif_3});
    EXPECT_EQ(r.status, 255);
    // A failed run adds one more blank line after the result lines.
    EXPECT_EQ(r.out, "\n" + line(0, "Unsuccessful") + "\n\n");
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Failed to update lif RDMA MTU, status : 5\n");
    EXPECT_EQ(updates(0), (std::vector<std::string>{"0100000000100000", "0200000000100000"}));
    EXPECT_TRUE(updates(1).empty());
    // The first LIF kept what it took.
    EXPECT_EQ(mtus(0).front(), 4096u);
}

// Card 1 refuses, but card 0 is still updated and reported as Successful.
TEST_F(UpdateLifCmd, SecondCardFails) {
    emu::ctl(emu::fault(1, k_lif_rdma_mtu_update_msg, "status 5"));
    auto r = tarvok({"update", "lif", "--rdma-mtu", "8192"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "\n" + line(0, "Successful") + line(1, "Unsuccessful") + "\n\n");
    EXPECT_EQ(r.err, prefix(1) + "ERROR - Failed to update lif RDMA MTU, status : 5\n");
    EXPECT_EQ(mtus(0), (std::vector<uint32_t>{8192, 8192, 0}));
}

}  // namespace
