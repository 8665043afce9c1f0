// The type-8 queue clear of a LIF with 16,384 send, receive and completion
// queues on an emulated card (every send and receive record a
// reliable-connected queue's, so every one is wiped) beside one plain pass
// that reads and reverses each of those send and receive records once, in the
// same run and the same thread's mapping. The records are written afresh
// before each clear, outside the timing.
//
// Target: the clear within 4x the plain pass.
// Run it inside the sandbox (make bench).
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/bench_rdma.h"
#include "commands/rdma/rdma_qclear.h"
#include "sdk/lib/pal/pal.h"

namespace {

constexpr int k_rounds = 15;
constexpr uint16_t k_lif = 5;
constexpr uint32_t k_log_queues = 14;
constexpr uint32_t k_queues = 1u << k_log_queues;

using bench::clock_s;

double seconds_since(clock_s::time_point t0) { return std::chrono::duration<double>(clock_s::now() - t0).count(); }

// Every record of the type in use: a pattern with the service field (given by
// name) of a reliable-connected queue.
std::vector<uint8_t> records(const queue_info_s& type, const rdma_qstate_record_s& layout, const char* service) {
    bench::record_writer_s w(layout);
    std::vector<uint8_t> region(static_cast<size_t>(type.entry_size) * k_queues);
    for (uint32_t q = 0; q < k_queues; q++) {
        for (size_t i = 0; i < w.rev.size(); i++) w.rev[i] = static_cast<uint8_t>(i * 13 + q);
        w.set(service, 0);
        w.put(region, type.entry_size, q);
    }
    return region;
}

}  // namespace

int main() {
    card_s card;
    queue_info_s info[RDMA_QTYPES] = {};
    if (!bench::rdma_lif_card(k_lif, k_log_queues, &card, info)) {
        fprintf(stderr, "bench_rdma_clear: no card with the LIF's queues\n");
        return 1;
    }
    const queue_info_s& sq = info[RDMA_QTYPE_SEND];
    const queue_info_s& rq = info[RDMA_QTYPE_RECV];
    std::vector<uint8_t> sqs = records(sq, k_rdma_sq_record, "sqcb0.service");
    std::vector<uint8_t> rqs = records(rq, k_rdma_rq_record, "rqcb0.serv_type");

    jvx_lif_info_s l;
    l.lif_uuid = "05000070-0100-0000-4242-000000000000";
    l.lif_id = k_lif;
    l.rdma_enabled = true;
    const rdma_q_clear_req_s req{{l}, UINT32_MAX, RDMA_QTYPE_ALL};

    std::vector<double> plain, clear;
    std::vector<uint8_t> rec(RDMA_SQ_RECORD_SIZE);
    printf("%d rounds; LIF of %u send, receive and completion queues; load average at the start %s\n", k_rounds,
           k_queues, bench::loadavg().c_str());
    for (int round = 0; round < k_rounds; round++) {
        sdk::lib::pal_mem_write(sq.base_addr, sqs.data(), sqs.size());
        sdk::lib::pal_mem_write(rq.base_addr, rqs.data(), rqs.size());

        auto t0 = clock_s::now();
        for (uint32_t q = 0; q < k_queues; q++) {
            rdma_record_read(rdma_record_addr(sq, q), rec.data(), RDMA_SQ_RECORD_SIZE);
            rdma_record_read(rdma_record_addr(rq, q), rec.data(), RDMA_RQ_RECORD_SIZE);
        }
        plain.push_back(seconds_since(t0));

        t0 = clock_s::now();
        rdma_q_clear_rsp_s rsp;
        if (card_rdma_queue_clear(card, req, &rsp) != 0) {
            fprintf(stderr, "bench_rdma_clear: %s", rsp.error.c_str());
            return 1;
        }
        clear.push_back(seconds_since(t0));
        uint8_t probe = 1;
        sdk::lib::pal_mem_read(rdma_record_addr(sq, k_queues - 1), &probe, 1);
        if (probe != 0) {
            fprintf(stderr, "bench_rdma_clear: the last send record was not wiped\n");
            return 1;
        }
    }
    printf("load average at the end %s\n\n", bench::loadavg().c_str());

    std::vector<bench::prog_s> progs = {
        {"plain pass: read and reverse every send and receive record", {}, 0, 0, plain},
        {"card_rdma_queue_clear, every type and queue", {}, 4, 0, clear},
    };
    return bench::report_ratios(progs) ? 0 : 2;
}
