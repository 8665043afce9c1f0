// LIF RDMA error counters: the host device records of card 0's three LIFs
// (one with RDMA, whose counter blocks the emulator seeds; two whose RDMA area
// address is 0, outside the card's memory), the UUID selection, and the
// card mapping's failure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/jvx_lif.h"
#include "commands/rdma/rdma_lif_stats.h"
#include "tests/rdma/rdma_test_util.h"
#include "tests/support/pal_record.h"

namespace {

using namespace rdmatest;

class LifStats : public RdmaCard {
  protected:
    void SetUp() override {
        RdmaCard::SetUp();
        // Lists card 0's LIFs through the API and builds one host device per LIF, all on this
        // card, in the API's order.
        jvx_lif_get_req_s lreq{{card.uuid, card.bdf}, {}};
        jvx_lif_get_rsp_s lrsp;
        ASSERT_EQ(jvx_lif_get(&lreq, &lrsp), JVX_STATUS_OK) << lrsp.error;
        ASSERT_EQ(lrsp.lifs.size(), 3u);
        for (const jvx_lif_info_s& l : lrsp.lifs) {
            rdma_host_device_s d;
            d.lif_uuid = l.lif_uuid;
            d.lif_hw_id = l.lif_id;
            d.lif_rec = l.desc;
            d.card = card;
            req.devices.push_back(d);
        }
        // Device 0 has an RDMA area the emulator seeded; device 1's area is 0, outside card
        // memory, which EveryDevice reads as all ones.
        ASSERT_NE(req.devices[0].lif_rec.rdma_area_addr, 0u);
        ASSERT_EQ(req.devices[1].lif_rec.rdma_area_addr, 0u);
        req.card = card;
    }

    lif_rdma_stats_get_req_s req;
    lif_rdma_stats_get_rsp_s rsp;
};

TEST_F(LifStats, EveryDevice) {
    // With no lif_uuids, every device is read, in device order.
    lif_rdma_statistics_get(req, &rsp);
    EXPECT_EQ(rsp.status, 0);
    EXPECT_EQ(rsp.error, "");
    ASSERT_EQ(rsp.lif_stats.size(), 3u);
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(rsp.lif_stats[i].lif_uuid, req.devices[i].lif_uuid);
        // Thirty counters: two blocks of 15, the count that lif_rdma_max_stats reports.
        ASSERT_EQ(rsp.lif_stats[i].counters.size(), 30u);
    }
    const auto& c = rsp.lif_stats[0].counters;
    // Counter i of the first block is 5 + 11 * i and of the second 700 + 13 * (i - 15); names
    // repeat across the blocks, so index 14 and the last share a name.
    EXPECT_EQ(c.front(), (std::pair<std::string, uint64_t>{"Rx packet sequence error", 5}));
    EXPECT_EQ(c[14], (std::pair<std::string, uint64_t>{"Tx local signal invalid error", 5 + 11 * 14}));
    EXPECT_EQ(c[15], (std::pair<std::string, uint64_t>{"Rx duplicate request", 700}));
    EXPECT_EQ(c[18], (std::pair<std::string, uint64_t>{"Rx CQE error", 700 + 13 * 3}));
    EXPECT_EQ(c.back(), (std::pair<std::string, uint64_t>{"Tx local signal invalid error", 700 + 13 * 14}));
    // A block outside the card's memory reads as all ones.
    for (const auto& [name, value] : rsp.lif_stats[1].counters) EXPECT_EQ(value, ~0ull) << name;
}

TEST_F(LifStats, NamedLifs) {
    const std::string second = req.devices[1].lif_uuid, first = req.devices[0].lif_uuid;
    // Named LIFs are read in the order given, duplicates included: the second LIF first, then the
    // first twice.
    req.lif_uuids = {second, first, first};
    lif_rdma_statistics_get(req, &rsp);
    EXPECT_EQ(rsp.status, 0);
    ASSERT_EQ(rsp.lif_stats.size(), 3u);
    EXPECT_EQ(rsp.lif_stats[0].lif_uuid, second);
    EXPECT_EQ(rsp.lif_stats[0].counters[0].second, ~0ull);
    EXPECT_EQ(rsp.lif_stats[1].lif_uuid, first);
    EXPECT_EQ(rsp.lif_stats[2].counters, rsp.lif_stats[1].counters) << "read twice";

    // No device, no statistics: nothing to read, and the status as it was.
    lif_rdma_stats_get_req_s none{card, {}, {}};
    lif_rdma_stats_get_rsp_s nothing;
    nothing.status = 7;
    lif_rdma_statistics_get(none, &nothing);
    EXPECT_EQ(nothing.status, 7);
    EXPECT_TRUE(nothing.lif_stats.empty());
}

TEST_F(LifStats, UnknownLifReadsNothing) {
    req.lif_uuids = {"ffff0070-0100-0000-4242-000000000000"};
    {
        // While only an unknown UUID is named, the recorder logs no memory read.
        paltest::pal_recorder rec;
        lif_rdma_statistics_get(req, &rsp);
        EXPECT_TRUE(rec.seen.empty()) << rec.seen.front();
    }
    EXPECT_EQ(rsp.status, -1);
    // The error names the card's UUID and BDF and ends with a newline.
    EXPECT_EQ(rsp.error, "NIC " + card.uuid + " (" + card.bdf +
                             ") : ERROR - Lif ffff0070-0100-0000-4242-000000000000 not found\n");
    EXPECT_TRUE(rsp.lif_stats.empty());

    // The others named with it are still read.
    req.lif_uuids = {"nowhere\x1b", req.devices[0].lif_uuid};
    rsp = {};
    lif_rdma_statistics_get(req, &rsp);
    EXPECT_EQ(rsp.status, -1);
    // The escape byte in the name appears as the text \x1b; the status stays -1 while the known
    // LIF is still read.
    EXPECT_NE(rsp.error.find("Lif nowhere\\x1b not found"), std::string::npos) << rsp.error;
    ASSERT_EQ(rsp.lif_stats.size(), 1u);
    EXPECT_EQ(rsp.lif_stats[0].counters[0].second, 5u);
}

TEST_F(LifStats, CardNotMapped) {
    // A BDF that maps to no card makes PAL setup fail, so nothing is read.
    req.card.rsc_bdf = "0000:ff:1f.7";
    lif_rdma_statistics_get(req, &rsp);
    EXPECT_EQ(rsp.status, -1);
    EXPECT_NE(rsp.error.find("ERROR - Failed to initialize PAL"), std::string::npos) << rsp.error;
    EXPECT_TRUE(rsp.lif_stats.empty());
    uint32_t r = 0, s = 0;
    // Reports 15 counters for each block, matching the 30 seen above.
    lif_rdma_max_stats(&r, &s);
    EXPECT_EQ(r, 15u);
    EXPECT_EQ(s, 15u);
}

}  // namespace
