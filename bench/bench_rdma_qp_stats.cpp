// The queue-pair statistics table (brief form) of a LIF with 65,536 queue
// pairs on an emulated card, every pair in use with traffic (so every one is
// a row), read and printed (to a file), beside one plain pass that reads and reverses each pair's send and
// receive records once, in the same run and the same thread's mapping.
//
// Target: the table within 5x the plain pass.
// Run it inside the sandbox (make bench).
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_rdma.h"
#include "commands/rdma/rdma_qp_stats.h"

namespace {

constexpr int k_rounds = 9;
constexpr uint16_t k_lif = 5;
constexpr uint32_t k_log_queues = 16;
constexpr uint32_t k_queues = 1u << k_log_queues;

bool fill(const queue_info_s info[RDMA_QTYPES]) {
    using bench::record_writer_s;
    return bench::rdma_pairs_write(info, k_queues, [](record_writer_s& s, record_writer_s& r, uint32_t q) {
        s.set("sqcb0.q.total", 2);
        s.set("sqcb0.state", 4);
        s.set("sqcb4.tx_num_pkts", 1000 + q);
        s.set("sqcb4.tx_num_write_msgs", q);
        s.set("sqcb5.rx_num_pkts", 500 + q);
        s.set("sqcb5.rx_num_ack", q);
        r.set("rqcb0.state", 3);
        r.set("rqcb4.tx_num_pkts", 700 + q);
        r.set("rqcb5.num_pkts", 900 + q);
    });
}

}  // namespace

int main() {
    card_s card;
    queue_info_s info[RDMA_QTYPES] = {};
    if (!bench::rdma_lif_card(k_lif, k_log_queues, &card, info) || !fill(info)) {
        fprintf(stderr, "bench_rdma_qp_stats: no card with the LIF's queue pairs\n");
        return 1;
    }
    rdma_qp_stats_get_req_s req;
    req.lifs = {bench::rdma_bench_lif(k_lif)};
    req.state_all = true;
    req.brief = true;
    return bench::rdma_pairs_bench("bench_rdma_qp_stats", "card_rdma_queue_pair_stats_get and the brief table", 5, info,
                                   k_queues, k_rounds, [&]() -> long long {
                                       rdma_qp_stats_get_rsp_s rsp;
                                       if (card_rdma_queue_pair_stats_get(card, req, &rsp) != 0 ||
                                           rsp.lif_rsps.size() != 1)
                                           return -1;
                                       bench::print_to_file([&] {
                                           out_fields_s out;
                                           rdma_qp_stats_lif_row(out, card, req, rsp.lif_rsps[0]);
                                       });
                                       return rsp.lif_rsps[0].count;
                                   });
}
