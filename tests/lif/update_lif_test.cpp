// The worker of update lif --rdma-mtu against card 0: what goes on the wire
// per LIF, where the first refusal stops the card, and the MTU the card then
// reports back.
#include <string>
#include <vector>

#include "api/jvx_lif.h"
#include "cardmsg/jvx_lif_msg.h"
#include "commands/rdma/update_lif.h"
#include "tests/card/card_test_util.h"

namespace {

using cardtest::CardCmd;

// Card 0's host LIFs 1 (RDMA) and 2, and a LIF the card does not have.
const std::string k_lif_1 = "01000070-0100-0000-4242-0a0b0c0d0e0f";
const std::string k_lif_2 = "02000070-0100-0000-4242-0a0b0c0d0e0f";
const std::string k_lif_3 = "03000070-0100-0000-4242-0a0b0c0d0e0f";

class UpdateLifMtu : public CardCmd {
  protected:
    void SetUp() override {
        CardCmd::SetUp();
        set(0, "mac", "0a:0b:0c:0d:0e:0f");
        set(0, "lif", "2 rdma=1 mtu=4096");
        emu::ctl("log clear");
    }
    update_lif_ctxt_s ctxt(uint32_t mtu, std::vector<std::string> lifs = {}) const {
        update_lif_ctxt_s c;
        c.card.uuid = uuid(0);
        c.card.bdf = cards[0].bdf;
        c.rdma_mtu = mtu;
        c.lif_uuids = std::move(lifs);
        return c;
    }
    static std::vector<std::string> updates() {
        return sent(0, JVX_EP_LIF, LIF_RDMA_MTU_UPDATE_OPCODE);
    }
    // The RDMA MTU the card reports for each of its LIFs, in chain order.
    std::vector<uint32_t> mtus() const {
        jvx_lif_get_req_s req{{uuid(0), cards[0].bdf}, {}};
        jvx_lif_get_rsp_s rsp;
        EXPECT_EQ(jvx_lif_get(&req, &rsp), JVX_STATUS_OK) << rsp.error;
        std::vector<uint32_t> out;
        for (const auto& l : rsp.lifs) out.push_back(l.rdma_mtu);
        return out;
    }
};

TEST_F(UpdateLifMtu, NoLifNamedAddressesEveryLifAtOnce) {
    update_lif_ctxt_s c = ctxt(4096);
    update_lif_cb(c);
    ASSERT_EQ(c.status, 0) << c.error;
    EXPECT_EQ(updates(), (std::vector<std::string>{"ffff000000100000"}));
    ASSERT_EQ(c.results.size(), 1u);
    EXPECT_EQ(c.results[0].lif_id, 0xFFFF);
    EXPECT_EQ(c.results[0].status, 0);

    // The RDMA LIFs take it; the management LIF has no RDMA MTU.
    c = ctxt(2048);
    update_lif_cb(c);
    ASSERT_EQ(c.status, 0) << c.error;
    EXPECT_EQ(mtus(), (std::vector<uint32_t>{2048, 2048, 0}));
}

TEST_F(UpdateLifMtu, NamedLifsInOrderUpToTheFirstRefusal) {
    emu::ctl(emu::fault(0, k_lif_rdma_mtu_update_msg, "status 5 skip=1 times=1"));
    update_lif_ctxt_s c = ctxt(1024, {k_lif_1, k_lif_2, k_lif_3});
    update_lif_cb(c);
    EXPECT_EQ(c.status, -1);
    EXPECT_EQ(c.error, prefix(0) + "ERROR - Failed to update lif RDMA MTU, status : 5\n");
    ASSERT_EQ(c.results.size(), 1u);
    EXPECT_EQ(c.results[0].lif_id, 1);
    // The third LIF is never sent.
    EXPECT_EQ(updates(), (std::vector<std::string>{"0100000000040000", "0200000000040000"}));
}

TEST_F(UpdateLifMtu, LifIdIsTheUuidsFirstWordReversed) {
    update_lif_ctxt_s c = ctxt(8192, {"0a010070-0100-0000-4242-0a0b0c0d0e0f"});
    update_lif_cb(c);
    // The card has no LIF 0x010A: its refusal is the worker's failure.
    EXPECT_EQ(c.status, -1);
    EXPECT_EQ(updates(), (std::vector<std::string>{"0a01000000200000"}));
}

TEST_F(UpdateLifMtu, ReplyChecks) {
    struct {
        const char* fault;
        int32_t status;
        std::string error;
    } cases[] = {
        {"status 11", 0, ""},
        {"size 2", -1, "ERROR - LIF_RDMA_MTU_UPDATE IPC response size 2 doesn't match expected size 4\n"},
        {"errno 7", -1, "ERROR - Failed to update lif RDMA MTU, err : 7\n"},
    };
    for (const auto& k : cases) {
        emu::ctl("fault clear");
        emu::ctl(emu::fault(0, k_lif_rdma_mtu_update_msg, k.fault));
        update_lif_ctxt_s c = ctxt(4096, {k_lif_1});
        update_lif_cb(c);
        EXPECT_EQ(c.status, k.status) << k.fault;
        EXPECT_EQ(c.error, k.error.empty() ? "" : prefix(0) + k.error) << k.fault;
        EXPECT_EQ(c.results.size(), k.status == 0 ? 1u : 0u) << k.fault;
        if (k.status == 0) {
            EXPECT_EQ(c.results[0].status, 11) << k.fault;
        }
    }
}

}  // namespace
