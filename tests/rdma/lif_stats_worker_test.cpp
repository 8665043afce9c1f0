// The worker of show lif statistics on card 0: the LIF traffic counters
// through the API, and the RDMA error counters of the card's own LIFs from
// the host inventory, whichever other cards' records the inventory holds.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "commands/rdma/rdma_host.h"
#include "commands/rdma/show_lif_stats.h"
#include "tests/rdma/rdma_test_util.h"

namespace {

using namespace rdmatest;

class LifStatsWorker : public RdmaCard {
  protected:
    show_lif_stats_ctxt_s ctxt() const {
        show_lif_stats_ctxt_s c;
        c.card = card;
        return c;
    }
};

TEST_F(LifStatsWorker, TrafficCountersOfEveryLif) {
    show_lif_stats_ctxt_s c = ctxt();
    show_lif_stats_cb(c);
    ASSERT_EQ(c.status, 0) << c.error;
    ASSERT_EQ(c.lif_stats.size(), 3u);
    std::vector<uint32_t> ids;
    for (const auto& s : c.lif_stats) ids.push_back(s.lif_id);
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_TRUE(c.lif_rdma_stats.empty());

    show_lif_stats_ctxt_s one = ctxt();
    one.lifs = {c.lif_stats[2].lif_uuid};
    show_lif_stats_cb(one);
    ASSERT_EQ(one.status, 0) << one.error;
    ASSERT_EQ(one.lif_stats.size(), 1u);
    EXPECT_EQ(one.lif_stats[0].lif_id, 3u);
    for (size_t i = 0; i < LIF_COUNTERS; i++) EXPECT_EQ(one.lif_stats[0].counters[i], c.lif_stats[2].counters[i]) << i;
}

TEST_F(LifStatsWorker, TrafficFailureIsTheApisText) {
    show_lif_stats_ctxt_s c = ctxt();
    c.lifs = {"not-a-uuid"};
    show_lif_stats_cb(c);
    EXPECT_EQ(c.status, -1);
    EXPECT_NE(c.error.find("ERROR - Invalid LIF UUID not-a-uuid"), std::string::npos) << c.error;
}

TEST_F(LifStatsWorker, RdmaCountersOfTheCardsOwnLifs) {
    std::vector<rdma_host_device_s> devices;
    std::string error;
    ASSERT_EQ(rdma_device_list_get(&devices, &error), 0) << error;
    ASSERT_EQ(devices.size(), 3u);
    // Another card's record of the same LIF, first in the list: its area is
    // not this card's.
    rdma_host_device_s other = devices[0];
    other.card.uuid = "00000000-0000-0000-0000-000000000001";
    other.card.bdf = "0000:ff:00.0";
    other.lif_rec.rdma_area_addr = 0;
    devices.insert(devices.begin(), other);

    show_lif_stats_ctxt_s c = ctxt();
    c.rdma = true;
    c.devices = std::make_shared<const std::vector<rdma_host_device_s>>(devices);
    c.lifs = {devices[1].lif_uuid};
    show_lif_stats_cb(c);
    ASSERT_EQ(c.status, 0) << c.error;
    ASSERT_EQ(c.lif_rdma_stats.size(), 1u);
    const auto& counters = c.lif_rdma_stats[0].counters;
    ASSERT_EQ(counters.size(), 30u);
    // The emulator's values at area +768 and +896.
    EXPECT_EQ(counters[0].second, 5u);
    EXPECT_EQ(counters[15].second, 700u);
    EXPECT_TRUE(c.lif_stats.empty());

    show_lif_stats_ctxt_s all = ctxt();
    all.rdma = true;
    all.devices = c.devices;
    show_lif_stats_cb(all);
    ASSERT_EQ(all.status, 0) << all.error;
    EXPECT_EQ(all.lif_rdma_stats.size(), 3u);
}

}  // namespace
