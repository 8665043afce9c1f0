// Shared by the tests of the RDMA LIF views (queue pairs, queues and their
// statistics): LIF 5 of card 0 named in a request of the view, the view's
// reader run on the card, and what the view shows of the records it gives
// back: a LIF's text, the card's object.
#pragma once

#include <gtest/gtest.h>

#include <boost/property_tree/ptree.hpp>
#include <memory>
#include <string>
#include <vector>

#include "app/runtime/output.h"
#include "commands/rdma/rdma_q_stats.h"
#include "commands/rdma/rdma_qp_get.h"
#include "commands/rdma/rdma_qp_stats.h"
#include "commands/rdma/rdma_queue_get.h"
#include "commands/rdma/rdma_view_report.h"
#include "tests/rdma/out_test_util.h"
#include "tests/rdma/rdma_test_util.h"

namespace rdmatest {

// A view: its request, its reader and its LIF's row.
template <class Req, class Lif, int32_t (*Get)(const card_s&, const Req&, rdma_lif_rsps_s<Lif>*),
          void (*Row)(out_fields_s&, const card_s&, const Req&, const Lif&)>
struct lif_view_s {
    using req_t = Req;
    using lif_t = Lif;
    using rsp_t = rdma_lif_rsps_s<Lif>;
    static int32_t get(const card_s& card, const Req& req, rsp_t* rsp) { return Get(card, req, rsp); }
    static void row(out_fields_s& out, const card_s& card, const Req& req, const Lif& lif) {
        Row(out, card, req, lif);
    }
};

using qp_view = lif_view_s<rdma_qp_get_req_s, rdma_lif_qps_s, card_rdma_queue_pair_get, rdma_qp_lif_row>;
using queue_view = lif_view_s<rdma_q_get_req_s, rdma_lif_queues_s, card_rdma_queue_get, rdma_queue_lif_row>;
using q_stats_view =
    lif_view_s<rdma_q_stats_get_req_s, rdma_lif_q_stats_s, card_rdma_queue_stats_get, rdma_q_stats_lif_row>;
using qp_stats_view =
    lif_view_s<rdma_qp_stats_get_req_s, rdma_lif_qp_stats_s, card_rdma_queue_pair_stats_get, rdma_qp_stats_lif_row>;

// LIF 5 of card 0, RDMA-enabled, alone in the view's request.
template <class View>
class RdmaLifView : public RdmaLif {
  protected:
    void SetUp() override {
        RdmaLif::SetUp();
        lif.lif_uuid = "05000070-0100-0000-4242-024b56a00100";
        lif.lif_id = 5;
        lif.rdma_enabled = true;
        req.lifs = {lif};
    }
    std::string header() const { return "NIC/Lif : " + card.uuid + " (" + card.bdf + ") / " + lif.lif_uuid + " (5)"; }

    int32_t get() {
        rsp = std::make_unique<typename View::rsp_t>();
        return View::get(card, req, rsp.get());
    }
    const typename View::lif_t& one() {
        EXPECT_EQ(rsp->lif_rsps.size(), 1u);
        return rsp->lif_rsps.at(0);
    }
    // What the view's text shows of a LIF, in the request's form.
    std::string lif_text(const typename View::lif_t& l) const {
        return fields_text([&](out_fields_s& out) { View::row(out, card, req, l); });
    }
    std::string lif_text() { return lif_text(one()); }
    // The card's object of the view's JSON.
    boost::property_tree::ptree json() const {
        return fields_json([&](out_fields_s& out) {
            rdma_card_fields(out, card, !req.lifs.empty(), rsp->lif_rsps,
                             [&](out_fields_s& o, const typename View::lif_t& l) { View::row(o, card, req, l); });
        });
    }

    // The selection reads a pair's records for itself, and a pair it passes
    // is read again to be shown: pair 1 (which passes) twice, pair 2 (which
    // does not) once, and pair 1 named by id once, only to be shown.
    void expect_pairs_read_afresh() {
        struct reads_case {
            std::vector<uint32_t> ids;
            uint32_t q;
            size_t reads;
        };
        for (const reads_case& c : std::vector<reads_case>{{{}, 1, 2}, {{}, 2, 1}, {{1}, 1, 1}}) {
            SCOPED_TRACE("pair " + std::to_string(c.q) + (c.ids.empty() ? "" : ", named"));
            req.qp_ids = c.ids;
            const size_t reads = send_record_reads(c.q, [&] { ASSERT_EQ(get(), 0); });
            EXPECT_EQ(reads, c.reads);
        }
    }

    jvx_lif_info_s lif;
    typename View::req_t req;
    std::unique_ptr<typename View::rsp_t> rsp;
};

}  // namespace rdmatest
