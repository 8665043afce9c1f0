// The queue-pair statistics table (brief form) of a LIF with 65,536 queue
// pairs on an emulated card, every pair in use with traffic (so every one is
// a row), beside one plain pass that reads and reverses each pair's send and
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
#include "sdk/lib/pal/pal.h"

namespace {

constexpr int k_rounds = 9;
constexpr uint16_t k_lif = 5;
constexpr uint32_t k_log_queues = 16;
constexpr uint32_t k_queues = 1u << k_log_queues;

using bench::clock_s;

double seconds_since(clock_s::time_point t0) { return std::chrono::duration<double>(clock_s::now() - t0).count(); }

bool fill(const queue_info_s info[RDMA_QTYPES]) {
    const queue_info_s& sq = info[RDMA_QTYPE_SEND];
    const queue_info_s& rq = info[RDMA_QTYPE_RECV];
    std::vector<uint8_t> sqs(static_cast<size_t>(sq.entry_size) * k_queues);
    std::vector<uint8_t> rqs(static_cast<size_t>(rq.entry_size) * k_queues);
    bench::record_writer_s s(k_rdma_sq_record), r(k_rdma_rq_record);
    for (uint32_t q = 0; q < k_queues; q++) {
        s.set("sqcb0.q.total", 2);
        s.set("sqcb0.state", 4);
        s.set("sqcb4.tx_num_pkts", 1000 + q);
        s.set("sqcb4.tx_num_write_msgs", q);
        s.set("sqcb5.rx_num_pkts", 500 + q);
        s.set("sqcb5.rx_num_ack", q);
        s.put(sqs, sq.entry_size, q);
        r.set("rqcb0.state", 3);
        r.set("rqcb4.tx_num_pkts", 700 + q);
        r.set("rqcb5.num_pkts", 900 + q);
        r.put(rqs, rq.entry_size, q);
    }
    return sdk::lib::pal_mem_write(sq.base_addr, sqs.data(), sqs.size()) == sdk::lib::PAL_RET_OK &&
           sdk::lib::pal_mem_write(rq.base_addr, rqs.data(), rqs.size()) == sdk::lib::PAL_RET_OK;
}

}  // namespace

int main() {
    card_s card;
    queue_info_s info[RDMA_QTYPES] = {};
    if (!bench::rdma_lif_card(k_lif, k_log_queues, &card, info) || !fill(info)) {
        fprintf(stderr, "bench_rdma_qp_stats: no card with the LIF's queue pairs\n");
        return 1;
    }
    const queue_info_s& sq = info[RDMA_QTYPE_SEND];
    const queue_info_s& rq = info[RDMA_QTYPE_RECV];

    jvx_lif_info_s l;
    l.lif_uuid = "05000070-0100-0000-4242-000000000000";
    l.lif_id = k_lif;
    l.rdma_enabled = true;
    rdma_qp_stats_get_req_s req;
    req.lifs = {l};
    req.state_all = true;
    req.brief = true;

    std::vector<double> plain, brief;
    std::vector<uint8_t> rec(RDMA_SQ_RECORD_SIZE);
    printf("%d rounds; LIF of %u queue pairs; load average at the start %s\n", k_rounds, k_queues,
           bench::loadavg().c_str());
    for (int round = 0; round < k_rounds; round++) {
        auto t0 = clock_s::now();
        for (uint32_t q = 1; q < k_queues; q++) {
            rdma_record_read(rdma_record_addr(sq, q), rec.data(), RDMA_SQ_RECORD_SIZE);
            rdma_record_read(rdma_record_addr(rq, q), rec.data(), RDMA_RQ_RECORD_SIZE);
        }
        plain.push_back(seconds_since(t0));

        t0 = clock_s::now();
        rdma_qp_stats_get_rsp_s rsp;
        if (card_rdma_queue_pair_stats_get(card, req, &rsp) != 0 || rsp.lif_rsps.size() != 1) {
            fprintf(stderr, "bench_rdma_qp_stats: the statistics failed\n");
            return 1;
        }
        brief.push_back(seconds_since(t0));
        if (rsp.lif_rsps[0].count != k_queues - 1) {
            fprintf(stderr, "bench_rdma_qp_stats: %u rows, not %u\n", rsp.lif_rsps[0].count, k_queues - 1);
            return 1;
        }
    }
    printf("load average at the end %s\n\n", bench::loadavg().c_str());

    std::vector<bench::prog_s> progs = {
        {"plain pass: read and reverse every send and receive record", {}, 0, 0, plain},
        {"card_rdma_queue_pair_stats_get, brief table, every pair a row", {}, 5, 0, brief},
    };
    return bench::report_ratios(progs) ? 0 : 2;
}
