// LIF records, the LIF walk, LIF counters and packet-DMA adjustments against
// the emulator's three LIFs per card (1 and 2 host LIFs, 1 with RDMA; 3 the
// out-of-band management LIF).
#include <cctype>

#include "api/jvx_common.h"
#include "api/jvx_lif.h"
#include "api/jvx_util.h"
#include "cardmsg/jvx_device_msg.h"
#include "cardmsg/jvx_lif_msg.h"
#include "tests/api_svc/svc_fixture.h"

namespace {

using svctest::le_hex;
using svctest::SvcApi;

class LifApi : public SvcApi {
  protected:
    // The card's FRU MAC address, as the emulator's "mac" key holds it.
    std::vector<uint8_t> mac(int card) {
        std::string text = emu::ctl({"get", std::to_string(card), "mac"});
        std::vector<uint8_t> b;
        // Takes two hex digits every three characters; the i + 1 bound stops before a lone
        // trailing character.
        for (size_t i = 0; i + 1 < text.size(); i += 3) b.push_back(std::stoul(text.substr(i, 2), nullptr, 16));
        return b;
    }
    std::string lif_uuid(int card, uint16_t id) { return jvx_lif_uuid_from_id(id, mac(card).data()); }
    // The LIF id each logged request asked for: the first two bytes of its payload, little-endian.
    std::vector<uint64_t> ids_asked(int card, uint32_t op) const {
        std::vector<uint64_t> out;
        for (const auto& r : requests(card, JVX_EP_LIF, op)) out.push_back(svctest::le_value(r.data, 0, 2));
        return out;
    }
    // An empty UUID list walks every LIF; a non-empty one fetches just the named ones.
    jvx_status_e lif_get(int card, std::vector<std::string> uuids, jvx_lif_get_rsp_s* rsp) {
        jvx_lif_get_req_s req{handle(card), std::move(uuids)};
        return jvx_lif_get(&req, rsp);
    }
    jvx_status_e stats_get(int card, std::vector<std::string> uuids, jvx_lif_stats_get_rsp_s* rsp) {
        jvx_lif_stats_get_req_s req{handle(card), std::move(uuids)};
        return jvx_lif_stats_get(&req, rsp);
    }
};

std::string upper(std::string s) {
    // The cast to unsigned char keeps toupper's argument in its valid range for bytes above 127.
    for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return s;
}

// Walks card 1's three LIFs and checks each record and which follow-up requests were sent.
TEST_F(LifApi, WalkGivesEveryLifAndPteOnlyForRdma) {
    jvx_lif_get_rsp_s rsp;
    ASSERT_EQ(lif_get(1, {}, &rsp), JVX_STATUS_OK) << rsp.error;
    ASSERT_EQ(rsp.lifs.size(), 3u);
    const char* names[] = {"enp19s0np0", "enp19s0np1", "oob_mnic0"};  // card 1's Ethernet function is on bus 19
    const uint32_t types[] = {LIF_TYPE_HOST, LIF_TYPE_HOST, LIF_TYPE_OOB};
    for (size_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        const jvx_lif_info_s& l = rsp.lifs[i];
        EXPECT_EQ(l.status, 0u);
        EXPECT_EQ(l.lif_id, i + 1);
        EXPECT_EQ(l.lif_uuid, lif_uuid(1, static_cast<uint16_t>(i + 1)));
        EXPECT_EQ(jvx_text_field(l.desc.name), names[i]);
        EXPECT_EQ(l.desc.type, types[i]);
        EXPECT_EQ(l.desc.hw_id, i + 1);
        EXPECT_EQ(l.rdma_enabled, i == 0);
        EXPECT_EQ(l.rdma_mtu, i == 0 ? 4096u : 0u);
    }
    // The LIF reply carries cached PTE figures; the RDMA LIF's are replaced by
    // the live ones.
    EXPECT_EQ(rsp.lifs[0].desc.pte_used, 2048u + 256u);
    // Free entries are the 131072 total minus the used ones.
    EXPECT_EQ(rsp.lifs[0].desc.pte_free, 131072u - 2048u - 256u);

    // The walk starts by asking for 0xffff and then asks for each next id the card names, 2 and 3.
    // The MTU is asked for every LIF, PTE figures only for LIF 1.
    EXPECT_EQ(ids_asked(1, LIF_GET_ALL_OPCODE), (std::vector<uint64_t>{0xffff, 2, 3}));
    EXPECT_EQ(ids_asked(1, LIF_RDMA_MTU_GET_OPCODE), (std::vector<uint64_t>{1, 2, 3}));
    EXPECT_EQ(ids_asked(1, LIF_RDMA_PTE_INFO_GET_OPCODE), (std::vector<uint64_t>{1}));
}

// The card's chain repeats a LIF; the walk stops at the first repeat and keeps the records fetched
// before it. Both the record walk and the counter walk do this.
TEST_F(LifApi, ChainsTheCardCannotEnd) {
    struct {
        const char* chain;
        size_t records;  // fetched before the walk stops
        const char* repeated;
    } cases[] = {
        {"1,2,3,1", 3, "1"},  // back to the first LIF
        {"3,2,2", 2, "2"},    // a LIF naming itself
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chain);
        emu::reset();
        set(0, "lif_chain", c.chain);
        jvx_lif_get_rsp_s rsp;
        EXPECT_EQ(lif_get(0, {}, &rsp), JVX_STATUS_GENERIC_ERR);
        EXPECT_EQ(rsp.lifs.size(), c.records);
        EXPECT_EQ(rsp.error, prefix() + "ERROR - Failed to get lif information, LIF " + c.repeated +
                                 " comes twice in the card's LIF chain\n");
        jvx_lif_stats_get_rsp_s stats;
        EXPECT_EQ(stats_get(0, {}, &stats), JVX_STATUS_GENERIC_ERR);
        EXPECT_EQ(stats.lif_stats.size(), c.records);
        EXPECT_EQ(stats.error, prefix() + "ERROR - Failed to get lif statistics, LIF " + c.repeated +
                                   " comes twice in the card's LIF chain\n");
    }
}

TEST_F(LifApi, WalkFailureKeepsWhatCameBefore) {
    set(0, "lif_chain", "1,2,9");  // the card names a LIF it does not have
    jvx_lif_get_rsp_s rsp;
    rsp.lifs.resize(5);  // emptied by the call
    EXPECT_EQ(lif_get(0, {}, &rsp), JVX_STATUS_NOT_FOUND);
    EXPECT_EQ(rsp.lifs.size(), 2u);
    EXPECT_EQ(rsp.error, prefix() + "ERROR - Failed to get lif information, status : " +
                             jvx_status_to_str(JVX_STATUS_NOT_FOUND) + "\n");
}

TEST_F(LifApi, ListKeepsTheCallersTexts) {
    // An uppercase UUID is accepted and returned exactly as the caller wrote it.
    const std::string rdma = upper(lif_uuid(0, 1));
    const std::string oob = lif_uuid(0, 3);
    jvx_lif_get_rsp_s rsp;
    ASSERT_EQ(lif_get(0, {rdma, oob, rdma}, &rsp), JVX_STATUS_OK) << rsp.error;
    ASSERT_EQ(rsp.lifs.size(), 3u);
    EXPECT_EQ(rsp.lifs[0].lif_uuid, rdma);
    EXPECT_EQ(rsp.lifs[1].lif_uuid, oob);
    EXPECT_EQ(jvx_text_field(rsp.lifs[1].desc.name), "oob_mnic0");
    EXPECT_EQ(rsp.lifs[2].lif_uuid, rsp.lifs[0].lif_uuid);
    EXPECT_EQ(memcmp(&rsp.lifs[2].desc, &rsp.lifs[0].desc, sizeof(jvx_lif_desc_s)), 0);
    // A list fetches each named LIF, a repeat included, and never walks.
    EXPECT_EQ(ids_asked(0, LIF_GET_OPCODE), (std::vector<uint64_t>{1, 3, 1}));
    EXPECT_TRUE(ids_asked(0, LIF_GET_ALL_OPCODE).empty());
}

TEST_F(LifApi, MalformedUuidSendsNothing) {
    const std::string bad = "enp11s0np0";
    jvx_lif_get_rsp_s rsp;
    EXPECT_EQ(lif_get(0, {lif_uuid(0, 1), bad}, &rsp), JVX_STATUS_INVALID_INPUT);
    EXPECT_EQ(rsp.error, prefix() + "ERROR - Invalid LIF UUID " + bad + "\n");

    // The request names queue 3 and 64 bytes; the bad UUID stops it before anything is sent, as
    // the empty card log shows.
    jvx_lif_pkt_dma_addr_adjustment_upd_req_s upd{handle(), bad, 3, 64};
    jvx_lif_pkt_dma_addr_adjustment_upd_rsp_s upd_rsp;
    EXPECT_EQ(jvx_lif_pkt_dma_addr_adjustment_update(&upd, &upd_rsp), JVX_STATUS_INVALID_INPUT);
    EXPECT_EQ(upd_rsp.error, prefix() + "ERROR - Invalid LIF UUID " + bad + "\n");
    EXPECT_EQ(emu::ctl("log 0"), "");
}

// Both faults hit every request of their kind, yet the call succeeds: the MTU stays 0 and the PTE
// figure stays the one from the LIF reply.
TEST_F(LifApi, FollowUpFailuresLeaveTheRecord) {
    emu::ctl(emu::fault(0, k_lif_rdma_mtu_get_msg, "errno 5"));  // every MTU request
    emu::ctl(emu::fault(0, k_lif_rdma_pte_info_get_msg, "short 4"));  // every PTE request
    jvx_lif_get_rsp_s rsp;
    ASSERT_EQ(lif_get(0, {}, &rsp), JVX_STATUS_OK) << rsp.error;
    EXPECT_EQ(rsp.error, "");
    ASSERT_EQ(rsp.lifs.size(), 3u);
    EXPECT_EQ(rsp.lifs[0].rdma_mtu, 0u);
    EXPECT_EQ(rsp.lifs[0].desc.pte_used, 2048u - 128u);  // the LIF reply's own figures
}

TEST_F(LifApi, StatsWalkAndList) {
    jvx_lif_get_rsp_s lifs;
    ASSERT_EQ(lif_get(0, {}, &lifs), JVX_STATUS_OK) << lifs.error;
    jvx_lif_stats_get_rsp_s walk;
    ASSERT_EQ(stats_get(0, {}, &walk), JVX_STATUS_OK) << walk.error;
    ASSERT_EQ(walk.lif_stats.size(), 3u);
    for (size_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        const jvx_lif_stats_s& s = walk.lif_stats[i];
        EXPECT_EQ(s.lif_uuid, lifs.lifs[i].lif_uuid);  // built from the id and the FRU MAC address
        EXPECT_EQ(s.lif_id, lifs.lifs[i].lif_id);
        EXPECT_GT(s.counters[1], 0u);  // Rx unicast packets
        EXPECT_EQ(s.counters[6], 0u);  // reserved
        // The PTE counter matches the LIF record's used figure.
        EXPECT_EQ(s.counters[LIF_COUNTER_PTE_USED], lifs.lifs[i].desc.pte_used);
    }
    const std::string oob = upper(lif_uuid(0, 3));
    jvx_lif_stats_get_rsp_s list;
    ASSERT_EQ(stats_get(0, {oob}, &list), JVX_STATUS_OK) << list.error;
    ASSERT_EQ(list.lif_stats.size(), 1u);
    EXPECT_EQ(list.lif_stats[0].lif_uuid, oob);
    // The named LIF's counters are identical to the walk's third entry, the management LIF.
    EXPECT_EQ(memcmp(list.lif_stats[0].counters, walk.lif_stats[2].counters, sizeof(walk.lif_stats[2].counters)), 0);
}

// One channel for the whole call: the FRU MAC read, then the counters'
// requests on it in turn, in the walk and for named LIFs alike.
TEST_F(LifApi, StatsOneChannel) {
    // A walk, then a list of two LIFs, LIF 2 before LIF 1.
    const std::vector<std::vector<std::string>> asks = {{}, {lif_uuid(0, 2), lif_uuid(0, 1)}};
    for (const auto& uuids : asks) {
        SCOPED_TRACE(uuids.size());
        emu::ctl("log clear");
        jvx_lif_stats_get_rsp_s rsp;
        ASSERT_EQ(stats_get(0, uuids, &rsp), JVX_STATUS_OK) << rsp.error;
        const auto info = requests(0, JVX_EP_DEVICE, DEVICE_INFO_GET_OPCODE);
        ASSERT_EQ(info.size(), 1u);
        // The MAC read is tag 0 and each counter request takes the next tag, 1 to n in order.
        EXPECT_EQ(info[0].tag, 0u);
        std::vector<uint32_t> tags;
        for (const auto& r : requests(0, JVX_EP_LIF, LIF_METRICS_GET_OPCODE)) tags.push_back(r.tag);
        std::vector<uint32_t> want(rsp.lif_stats.size());
        for (size_t i = 0; i < want.size(); i++) want[i] = static_cast<uint32_t>(i + 1);
        EXPECT_EQ(tags, want);
    }
}

TEST_F(LifApi, StatsFailures) {
    // The FRU MAC address comes first, in list mode too: no LIF request without it.
    emu::ctl(emu::fault(0, k_device_info_get_msg, "errno 5"));
    jvx_lif_stats_get_rsp_s rsp;
    // Pre-filled with one entry: a failure at the MAC read leaves the entries untouched and sends
    // no LIF request.
    rsp.lif_stats.resize(1);
    EXPECT_EQ(stats_get(0, {lif_uuid(0, 1)}, &rsp), JVX_STATUS_IPC_OP_ERR);
    EXPECT_EQ(rsp.error, prefix() + "ERROR - Failed to get NIC, err : 5\n");
    EXPECT_EQ(rsp.lif_stats.size(), 1u);
    EXPECT_TRUE(ids_asked(0, LIF_METRICS_GET_OPCODE).empty());

    emu::reset();
    emu::ctl(emu::fault(0, k_lif_metrics_get_msg, "short 1"));
    EXPECT_EQ(stats_get(0, {}, &rsp), JVX_STATUS_SIZE_MISMATCH);
    // One byte short, 287 of the 288 expected; a failure here empties the entries.
    EXPECT_EQ(rsp.error, prefix() + "ERROR - LIF_METRICS_GET IPC response size 287 doesn't match expected size 288\n");
    EXPECT_TRUE(rsp.lif_stats.empty());
}

TEST_F(LifApi, PacketDmaAdjustmentRoundTrips) {
    const std::string rdma = lif_uuid(0, 1);
    // Each value is written to queue 7 of LIF 1 and read back.
    for (int32_t bytes : {-64, 128}) {
        jvx_lif_pkt_dma_addr_adjustment_upd_req_s upd{handle(), rdma, 7, bytes};
        jvx_lif_pkt_dma_addr_adjustment_upd_rsp_s upd_rsp;
        ASSERT_EQ(jvx_lif_pkt_dma_addr_adjustment_update(&upd, &upd_rsp), JVX_STATUS_OK) << upd_rsp.error;
        jvx_lif_pkt_dma_addr_adjustment_get_req_s get{handle(), rdma, 7};
        jvx_lif_pkt_dma_addr_adjustment_get_rsp_s got;
        ASSERT_EQ(jvx_lif_pkt_dma_addr_adjustment_get(&get, &got), JVX_STATUS_OK) << got.error;
        EXPECT_EQ(got.number_of_bytes_to_adjust, bytes);
    }
    const auto sent = requests(0, JVX_EP_LIF, PACKET_DMA_ADDR_ADJUSTMENT_UPDATE_OPCODE);
    ASSERT_EQ(sent.size(), 2u);
    // Header of LIF 1, two zero bytes and queue 7; -64 in 32-bit two's complement little-endian is
    // c0 ff ff ff.
    EXPECT_EQ(sent[0].data, le_hex(1, 2) + le_hex(0, 2) + le_hex(7, 4) + "c0ffffff");

    // Another queue keeps its own value; a LIF without RDMA has none.
    jvx_lif_pkt_dma_addr_adjustment_get_req_s other{handle(), rdma, 8};
    jvx_lif_pkt_dma_addr_adjustment_get_rsp_s got;
    ASSERT_EQ(jvx_lif_pkt_dma_addr_adjustment_get(&other, &got), JVX_STATUS_OK) << got.error;
    // Queue 8 was never set and reads 0.
    EXPECT_EQ(got.number_of_bytes_to_adjust, 0);
    jvx_lif_pkt_dma_addr_adjustment_get_req_s plain{handle(), lif_uuid(0, 2), 7};
    // LIF 2 has no RDMA, so reading its adjustment is NOT_SUPPORTED.
    EXPECT_EQ(jvx_lif_pkt_dma_addr_adjustment_get(&plain, &got), JVX_STATUS_NOT_SUPPORTED);
    EXPECT_EQ(got.error, prefix() + "ERROR - Failed to get lif packet DMA address adjustment, status : " +
                             jvx_status_to_str(JVX_STATUS_NOT_SUPPORTED) + "\n");
}

}  // namespace
