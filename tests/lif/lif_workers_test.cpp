// The LIF workers against card 0: the relaxed-ordering update and read, the
// counters' reset, one request per named LIF or one for all, the reply
// checks; and the queue-to-UD pinning read from the card's registers.
#include <cstdio>
#include <string>
#include <vector>

#include "api/jvx_lif.h"
#include "cardmsg/jvx_lif_msg.h"
#include "commands/rdma/lif_workers.h"
#include "nic_ipc/card_channel.h"
#include "tests/card/card_test_util.h"
#include "tests/lif/lif_pin_util.h"
#include "tests/pal/pal_test_util.h"

namespace {

using cardtest::CardCmd;

// The first group carries the LIF id low byte first, so this is LIF 1 and the next is LIF 2; the
// last group matches the MAC that SetUp gives card 0.
const std::string k_lif_1 = "01000070-0100-0000-4242-0a0b0c0d0e0f";
const std::string k_lif_2 = "02000070-0100-0000-4242-0a0b0c0d0e0f";

// Drives the LIF worker callbacks directly against emulated card 0, checking each context's
// status, error and results as well as the request payloads the emulator logged.
class LifWorkers : public CardCmd {
  protected:
    // The MAC matches the last group of k_lif_1 and k_lif_2; clearing the log afterwards leaves
    // sent() holding only the test's own requests.
    void SetUp() override {
        CardCmd::SetUp();
        set(0, "mac", "0a:0b:0c:0d:0e:0f");
        emu::ctl("log clear");
    }
    // Works for any context type with card and lif_uuids members. An empty list names no LIF,
    // which the workers send as one 0xFFFF exchange, as NoLifNamedIsOneExchange shows.
    template <class Ctx>
    Ctx ctxt(std::vector<std::string> lifs = {}) const {
        Ctx c;
        c.card.uuid = uuid(0);
        c.card.bdf = cards[0].bdf;
        c.lif_uuids = std::move(lifs);
        return c;
    }
    // A non-zero status fails the test, but whatever results the worker filled are still returned.
    std::vector<lif_pcie_ro_s> ro_get(std::vector<std::string> lifs = {}) const {
        auto c = ctxt<lif_pcie_ro_get_ctxt_s>(std::move(lifs));
        lif_pcie_relaxed_ordering_get_cb(c);
        EXPECT_EQ(c.status, 0) << c.error;
        return c.results;
    }
};

TEST_F(LifWorkers, RelaxedOrderingFlagsSentAndReadBack) {
    // Each case gives ro, read, write, the logged update payload and the flags then read back. The
    // payload is the LIF id low byte first, then a flag byte: 02 for read, 01 for write, and 03
    // whenever ro is set, which overrides both. So {1, 0, 0} sends 01000300 and reads back 1 and
    // 1.
    struct {
        uint8_t ro, read, write;
        const char* sent;
        uint8_t read_back, write_back;
    } cases[] = {
        {0, 1, 0, "01000200", 1, 0},
        {0, 0, 1, "01000100", 0, 1},
        {1, 0, 0, "01000300", 1, 1},
        {1, 1, 1, "01000300", 1, 1},
        {0, 0, 0, "01000000", 0, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.sent);
        // Cleared per case so that sent() sees just this case's single update.
        emu::ctl("log clear");
        auto c = ctxt<lif_pcie_ro_upd_ctxt_s>({k_lif_1});
        c.relaxed_ordering = k.ro;
        c.read_relaxed_ordering = k.read;
        c.write_relaxed_ordering = k.write;
        lif_pcie_relaxed_ordering_upd_cb(c);
        ASSERT_EQ(c.status, 0) << c.error;
        EXPECT_EQ(sent(0, JVX_EP_LIF, LIF_PCIE_RELAXED_ORDERING_UPDATE_OPCODE), (std::vector<std::string>{k.sent}));
        ASSERT_EQ(c.results.size(), 1u);
        EXPECT_EQ(c.results[0].lif_id, 1);
        // The get runs after the update, so the flags read back are the ones the card stored.
        auto got = ro_get({k_lif_1});
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].lif_id, 1);
        EXPECT_EQ(got[0].read_relaxed_ordering, k.read_back);
        EXPECT_EQ(got[0].write_relaxed_ordering, k.write_back);
    }
}

// No LIF named: one exchange for every LIF, one result for it; the walk then
// reads each LIF of the chain with the card's identity bytes.
TEST_F(LifWorkers, NoLifNamedIsOneExchange) {
    auto u = ctxt<lif_pcie_ro_upd_ctxt_s>();
    u.read_relaxed_ordering = 1;
    lif_pcie_relaxed_ordering_upd_cb(u);
    ASSERT_EQ(u.status, 0) << u.error;
    // The id 0xFFFF goes out as ffff, and one result comes back carrying that id rather than one
    // result per LIF.
    EXPECT_EQ(sent(0, JVX_EP_LIF, LIF_PCIE_RELAXED_ORDERING_UPDATE_OPCODE), (std::vector<std::string>{"ffff0200"}));
    ASSERT_EQ(u.results.size(), 1u);
    EXPECT_EQ(u.results[0].lif_id, 0xFFFF);

    auto s = ctxt<lif_stats_clear_ctxt_s>();
    clear_lif_stats_cb(s);
    ASSERT_EQ(s.status, 0) << s.error;
    EXPECT_EQ(sent(0, JVX_EP_LIF, LIF_METRICS_RESET_OPCODE), (std::vector<std::string>{"ffff"}));
    ASSERT_EQ(s.results.size(), 1u);
    EXPECT_EQ(s.results[0].lif_id, 0xFFFF);

    auto g = ctxt<lif_pcie_ro_get_ctxt_s>();
    lif_pcie_relaxed_ordering_get_cb(g);
    ASSERT_EQ(g.status, 0) << g.error;
    const uint8_t id[6] = {0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f};
    // The walk fills card_id from the card's identity bytes, here the MAC set in SetUp.
    EXPECT_EQ(std::vector<uint8_t>(g.card_id, g.card_id + 6), std::vector<uint8_t>(id, id + 6));
    // The emulated card has three LIFs, and all of them show the read flag that the 0xFFFF update
    // set.
    ASSERT_EQ(g.results.size(), 3u);
    for (const auto& r : g.results) {
        EXPECT_EQ(r.read_relaxed_ordering, 1) << r.lif_id;
        EXPECT_EQ(r.write_relaxed_ordering, 0) << r.lif_id;
    }
    EXPECT_EQ(g.results[0].lif_id, 1);
    // The walk's first get request carries 0xFFFF.
    EXPECT_EQ(sent(0, JVX_EP_LIF, LIF_PCIE_RELAXED_ORDERING_GET_OPCODE).front(), "ffff");
}

TEST_F(LifWorkers, NamedLifsUpToTheFirstRefusal) {
    // With skip=1 times=1, the first reset goes through and only the second is refused.
    emu::ctl(emu::fault(0, k_lif_metrics_reset_msg, "status 5 skip=1 times=1"));
    auto c = ctxt<lif_stats_clear_ctxt_s>({k_lif_1, k_lif_2, k_lif_1});
    clear_lif_stats_cb(c);
    EXPECT_EQ(c.status, -1);
    EXPECT_EQ(c.error, prefix(0) + "ERROR - Failed to clear lif statistics, status : 5\n");
    ASSERT_EQ(c.results.size(), 1u);
    // LIF 1 succeeded and LIF 2 was refused with status 5. The repeated LIF 1 was never sent,
    // because the worker stops at the first refusal and keeps only the results before it.
    EXPECT_EQ(sent(0, JVX_EP_LIF, LIF_METRICS_RESET_OPCODE), (std::vector<std::string>{"0100", "0200"}));
}

TEST_F(LifWorkers, ReplyChecks) {
    // Each case is a fault, whether g_ignore_ipc_err is set, and the expected status and error
    // text. Status 11 counts as success. A 2-byte reply against the expected 4 fails even when IPC
    // errors are ignored. Errno 7 fails only when they are not ignored.
    struct {
        const char* fault;
        bool ignore;
        int32_t status;
        std::string error;
    } cases[] = {
        {"status 11", false, 0, ""},
        {"size 2", false, -1, "ERROR - LIF_METRICS_RESET IPC response size 2 doesn't match expected size 4\n"},
        {"size 2", true, -1, "ERROR - LIF_METRICS_RESET IPC response size 2 doesn't match expected size 4\n"},
        {"errno 7", false, -1, "ERROR - Failed to clear lif statistics, err : 7\n"},
        {"errno 7", true, 0, ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.fault) + (k.ignore ? " ignored" : ""));
        // Drops the previous case's fault so that only this case's fault applies.
        emu::ctl("fault clear");
        emu::ctl(emu::fault(0, k_lif_metrics_reset_msg, k.fault));
        g_ignore_ipc_err = k.ignore;
        auto c = ctxt<lif_stats_clear_ctxt_s>({k_lif_1});
        clear_lif_stats_cb(c);
        // g_ignore_ipc_err is global, so it is reset right after the call; otherwise later cases
        // and tests would run with errors ignored.
        g_ignore_ipc_err = false;
        EXPECT_EQ(c.status, k.status);
        EXPECT_EQ(c.error, k.error.empty() ? "" : prefix(0) + k.error);
    }
}

// One LIF's counters zeroed, the others' kept; then every LIF's.
TEST_F(LifWorkers, MetricsResetZeroesCounters) {
    // Reads every LIF's counters through the public stats call and reports, in the card's LIF
    // order, whether any counter is non-zero.
    auto busy = [&] {
        jvx_lif_stats_get_req_s req{{uuid(0), cards[0].bdf}, {}};
        jvx_lif_stats_get_rsp_s rsp;
        EXPECT_EQ(jvx_lif_stats_get(&req, &rsp), JVX_STATUS_OK) << rsp.error;
        std::vector<bool> out;
        for (const auto& l : rsp.lif_stats) {
            bool any = false;
            for (uint64_t v : l.counters) any |= v != 0;
            out.push_back(any);
        }
        return out;
    };
    ASSERT_EQ(busy(), (std::vector<bool>{true, true, true}));
    auto c = ctxt<lif_stats_clear_ctxt_s>({k_lif_2});
    clear_lif_stats_cb(c);
    ASSERT_EQ(c.status, 0) << c.error;
    // Naming LIF 2 zeroes only the second of the three LIFs.
    EXPECT_EQ(busy(), (std::vector<bool>{true, false, true}));
    // An empty list resets every LIF through one 0xFFFF request.
    c = ctxt<lif_stats_clear_ctxt_s>();
    clear_lif_stats_cb(c);
    ASSERT_EQ(c.status, 0) << c.error;
    EXPECT_EQ(busy(), (std::vector<bool>{false, false, false}));
}

// The update then the get of one RDMA queue; a LIF without RDMA has none.
TEST_F(LifWorkers, PacketDmaAdjustmentRoundTrip) {
    lif_pkt_dma_ctxt_s c;
    c.card.uuid = uuid(0);
    c.card.bdf = cards[0].bdf;
    c.lif_uuid = k_lif_1;
    // Queue 3 of LIF 1, which has RDMA. The same context is reused below for the read and for the
    // LIF 2 case.
    c.qid = 3;
    c.adjust = -64;
    lif_pkt_dma_addr_adjustment_upd_cb(c);
    ASSERT_EQ(c.status, 0) << c.error;
    lif_pkt_dma_addr_adjustment_get_cb(c);
    ASSERT_EQ(c.status, 0) << c.error;
    // adjust_out holds the value read back, the same -64 that was written.
    EXPECT_EQ(c.adjust_out, -64);

    // LIF 2 has no RDMA queue, so its get fails with status -1.
    c.lif_uuid = k_lif_2;
    lif_pkt_dma_addr_adjustment_get_cb(c);
    EXPECT_EQ(c.status, -1);
    EXPECT_EQ(c.error.rfind(prefix(0) + "ERROR - ", 0), 0u) << c.error;
}

// A chain that names a LIF it already gave ends the walk at once.
TEST_F(LifWorkers, LoopingWalkFails) {
    set(0, "lif_chain", "1,2,1");
    auto c = ctxt<lif_pcie_ro_get_ctxt_s>();
    lif_pcie_relaxed_ordering_get_cb(c);
    EXPECT_EQ(c.status, -1);
    EXPECT_NE(c.error.find(prefix(0) + "ERROR - Failed to get lif pcie relaxed ordering"), std::string::npos) << c.error;
    // Two get requests went out before the repeated LIF 1 ended the walk.
    EXPECT_EQ(sent(0, JVX_EP_LIF, LIF_PCIE_RELAXED_ORDERING_GET_OPCODE).size(), 2u);
}

// --- queue-to-UD pinning ---

class LifPinning : public LifWorkers {
  protected:
    // These wrappers bind the register helpers to card 0.
    void reg_set(uint64_t pa, uint32_t v) { lifpin::reg_set(0, pa, v); }
    void map_set(uint16_t lif, const std::vector<std::pair<uint32_t, std::pair<uint32_t, uint32_t>>>& types) {
        lifpin::map_set(0, lif, types);
    }
    void pointer_set(uint16_t lif, uint32_t first) { lifpin::pointer_set(0, lif, first); }
    void engine_set(uint32_t index, uint32_t ud) { lifpin::engine_set(0, index, ud); }
    // Builds card 0's record and asks for the mapping of the named LIFs. rsp.status and rsp.error
    // report a failure, and rsp.lifs holds the LIFs read before it.
    lif_queue_to_ud_mapping_get_rsp_s read(std::vector<std::string> lifs) {
        card_s card = paltest::card_record(cards[0]);
        lif_queue_to_ud_mapping_get_rsp_s rsp;
        lif_queue_to_ud_mapping_get(card, {std::move(lifs)}, &rsp);
        return rsp;
    }
    // Lists one queue type's entries as first-last:ud, in reply order, so a test compares both the
    // ranges and their engines in a single vector.
    static std::vector<std::string> ranges(const lif_queue_ud_map_s& m, uint8_t qtype) {
        std::vector<std::string> out;
        for (const auto& e : m.entries) {
            if (e.qtype != qtype) continue;
            out.push_back(std::to_string(e.first_qid) + "-" + std::to_string(e.last_qid) + ":" +
                          std::to_string(e.ud));
        }
        return out;
    }
};

TEST_F(LifPinning, RangesPerTypeFromTheCodes) {
    // The codes a and b are for queue type 3. With a 13 and b 6 there are four entries of 32
    // queues, over indexes 10 to 13. With a 5 or 6 and b 6 there is still one entry of 32. With a
    // 12 and b 0 there are two entries of 2048.
    struct {
        uint32_t a, b;
        std::vector<std::string> want;
    } cases[] = {
        {13, 6, {"0-31:1", "32-63:2", "64-95:3", "96-127:0"}},
        {5, 6, {"0-31:1"}},
        {6, 6, {"0-31:1"}},
        {12, 0, {"0-2047:1", "2048-4095:2"}},
    };
    // LIF 1 is below 64, so its pointer sits in the first bank; its entries start at index 10.
    pointer_set(1, 10);
    // Indexes 10 to 13 get engines 1, 2, 3 and 0, the cycle the expected ranges show.
    for (uint32_t i = 0; i < 4; i++) engine_set(10 + i, (i + 1) % 4);
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.a) + "/" + std::to_string(k.b));
        // Rewritten for each case; every other type keeps codes 0.
        map_set(1, {{3, {k.a, k.b}}});
        auto rsp = read({k_lif_1});
        ASSERT_EQ(rsp.status, 0) << rsp.error;
        ASSERT_EQ(rsp.lifs.size(), 1u);
        EXPECT_EQ(rsp.lifs[0].lif_uuid, k_lif_1);
        EXPECT_EQ(ranges(rsp.lifs[0], 3), k.want);
        // Types whose codes are 0 take one entry each, from the same start.
        EXPECT_EQ(ranges(rsp.lifs[0], 0), (std::vector<std::string>{"0-2047:1"}));
        // The map has eight queue types: the seven other types take one entry each, plus type 3's
        // entries.
        EXPECT_EQ(rsp.lifs[0].entries.size(), 7 + k.want.size());
    }
}

// LIFs 63 and 64 have their pointers in the two banks.
TEST_F(LifPinning, PointerBanks) {
    set(0, "lif", "63 type=1");
    set(0, "lif", "64 type=1");
    const std::string l63 = "3f000070-0100-0000-4242-0a0b0c0d0e0f";
    const std::string l64 = "40000070-0100-0000-4242-0a0b0c0d0e0f";
    map_set(63, {});
    map_set(64, {});
    // Written by address rather than through pointer_set, to check the banks directly. 0x22204400
    // + 63 * 8 gives 0x222045f8, and LIF 64 uses the second bank at 0x22404400 + 64 * 8 =
    // 0x22404600.
    reg_set(0x222045f8 + 4, 20 << 8);
    reg_set(0x22404600 + 4, 30 << 8);
    engine_set(20, 1);
    engine_set(30, 2);
    auto rsp = read({l63, l64});
    ASSERT_EQ(rsp.status, 0) << rsp.error;
    ASSERT_EQ(rsp.lifs.size(), 2u);
    EXPECT_EQ(rsp.lifs[0].lif_uuid, l63);
    EXPECT_EQ(ranges(rsp.lifs[0], 4), (std::vector<std::string>{"0-2047:1"}));
    EXPECT_EQ(rsp.lifs[1].lif_uuid, l64);
    EXPECT_EQ(ranges(rsp.lifs[1], 4), (std::vector<std::string>{"0-2047:2"}));
}

TEST_F(LifPinning, InvalidMapEntry) {
    // LIF 2's map entry is zeroed, so its valid bit is clear. LIF 1 is read first, and its result
    // survives the failure.
    lifpin::map_invalid(0, 2);
    map_set(1, {});
    auto rsp = read({k_lif_1, k_lif_2});
    EXPECT_EQ(rsp.status, -1);
    EXPECT_EQ(rsp.error, prefix(0) + "ERROR - Failed to read lif qstate config for LIF " + k_lif_2 + "\n");
    ASSERT_EQ(rsp.lifs.size(), 1u);
    EXPECT_EQ(rsp.lifs[0].lif_uuid, k_lif_1);
}

// The codes ask for 2^20 entries from 4000; the index ends at 4095.
TEST_F(LifPinning, NoEntryPastTheIndexEnd) {
    map_set(1, {{3, {31, 0}}});
    pointer_set(1, 4000);
    // Index 4095 is the last index the read uses. Indexes 4000 to 4095 give 96 entries, the last
    // one starting at 95 * 2048 = 194560 and ending 2047 later, with engine 2.
    engine_set(4095, 2);
    auto rsp = read({k_lif_1});
    ASSERT_EQ(rsp.status, 0) << rsp.error;
    ASSERT_EQ(rsp.lifs.size(), 1u);
    auto sq = ranges(rsp.lifs[0], 3);
    ASSERT_EQ(sq.size(), 96u);
    EXPECT_EQ(sq.back(), "194560-196607:2");
}

// A LIF the card does not have is dropped without a word.
TEST_F(LifPinning, UnknownLifDropped) {
    // The first group names LIF 0x10a, which is not among card 0's LIFs; the reply is empty with
    // status 0.
    auto rsp = read({"0a010070-0100-0000-4242-0a0b0c0d0e0f"});
    EXPECT_EQ(rsp.status, 0) << rsp.error;
    EXPECT_TRUE(rsp.lifs.empty());
}

}  // namespace
