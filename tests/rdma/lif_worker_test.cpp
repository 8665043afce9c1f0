// The RDMA queue workers of card 0 (the seeded RDMA LIF is hardware id 1 of
// three LIFs): which LIFs reach the routine, the card's text when none
// matches, and where each worker keeps its routine's value.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "commands/rdma/rdma_lif_worker.h"
#include "commands/rdma/rdma_qp_stats.h"
#include "tests/rdma/rdma_test_util.h"

namespace {

using namespace rdmatest;

class LifWorker : public RdmaCard {
  protected:
    std::string prefix() const { return "NIC " + card.uuid + " (" + card.bdf + ") : "; }

    // Runs one worker with the given filters; the LIF ids handed to its
    // routine, its status, result (-99: no result field) and error text.
    struct outcome_s {
        std::vector<uint32_t> lifs;
        int32_t status = 0;
        int32_t result = -99;
        std::string error;
    };
    template <class Ctxt>
    outcome_s run(void (*cb)(Ctxt&), uint16_t lif_id, const std::string& lif_uuid = "") const {
        Ctxt c;
        c.card = card;
        c.lif_id = lif_id;
        c.lif_uuid = lif_uuid;
        if constexpr (requires { c.result; }) c.result = -99;
        cb(c);
        outcome_s o;
        for (const auto& l : c.req.lifs) o.lifs.push_back(l.lif_id);
        o.status = c.status;
        if constexpr (requires { c.result; }) o.result = c.result;
        o.error = c.error;
        return o;
    }
};

TEST_F(LifWorker, EveryMemberOfTheFamily) {
    struct case_s {
        const char* name;
        std::function<outcome_s(uint16_t, const std::string&)> run;
        const char* no_lifs;
    };
    const case_s cases[] = {
        {"clear", [&](uint16_t id, const std::string& u) { return run(rdma_qp_clear_cb, id, u); },
         "ERROR - RDMA QP clear failure, no lifs found"},
        {"queue get", [&](uint16_t id, const std::string& u) { return run(rdma_q_get_cb, id, u); },
         "ERROR - RDMA queue get failure, no lifs found"},
        {"queue stats", [&](uint16_t id, const std::string& u) { return run(rdma_q_stats_get_cb, id, u); },
         "ERROR - RDMA queue get failure, no lifs found"},
        {"qp get", [&](uint16_t id, const std::string& u) { return run(rdma_qp_get_cb, id, u); },
         "ERROR - RDMA QP get failure, no lifs found"},
        {"qp stats", [&](uint16_t id, const std::string& u) { return run(rdma_qp_stats_show_cb, id, u); },
         "ERROR - RDMA QP get failure, no lifs found"},
    };
    for (const case_s& k : cases) {
        SCOPED_TRACE(k.name);
        // Both filters any: every LIF of the card, in the card's order.
        outcome_s all = k.run(0xFFFF, "");
        EXPECT_EQ(all.status, 0) << all.error;
        EXPECT_EQ(all.lifs, (std::vector<uint32_t>{1, 2, 3}));
        EXPECT_EQ(all.result != -99, std::string(k.name) != "clear");

        outcome_s one = k.run(1, "");
        EXPECT_EQ(one.status, 0) << one.error;
        EXPECT_EQ(one.lifs, (std::vector<uint32_t>{1}));

        // No LIF matches: the routine never runs, so the result stays as the
        // command left it.
        for (const outcome_s& none : {k.run(77, ""), k.run(0xFFFF, "4d000070-0100-0000-4242-000000000000")}) {
            EXPECT_EQ(none.status, -1);
            EXPECT_EQ(none.error, prefix() + k.no_lifs);
            EXPECT_TRUE(none.lifs.empty());
            EXPECT_EQ(none.result, -99);
        }
    }
}

}  // namespace
