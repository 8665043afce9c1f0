// The RDMA state analysis of a LIF with 16,384 send, receive and completion
// queues on an emulated card, printed as text (to a file) and as a JSON
// document (made in memory), beside one plain pass that reads and reverses each of those records
// once, in the same run and the same thread's mapping. Every queue is in use; one in sixteen of each type
// has something to report, and one send queue in eight belongs to a
// collective-library pair (whose rules read its receive queue too).
//
// Target: the analysis within 3x the plain pass.
// Run it inside the sandbox (make bench).
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/runtime/output.h"
#include "bench/bench_rdma.h"
#include "commands/rdma/rdma_analyze.h"
#include "sdk/lib/pal/pal.h"

namespace {

constexpr int k_rounds = 15;
constexpr uint16_t k_lif = 5;
constexpr uint32_t k_log_queues = 14;
constexpr uint32_t k_queues = 1u << k_log_queues;

using bench::clock_s;

double seconds_since(clock_s::time_point t0) { return std::chrono::duration<double>(clock_s::now() - t0).count(); }

void fill(const queue_info_s info[RDMA_QTYPES]) {
    const queue_info_s& sq = info[RDMA_QTYPE_SEND];
    const queue_info_s& rq = info[RDMA_QTYPE_RECV];
    const queue_info_s& cq = info[RDMA_QTYPE_COMPLETION];
    std::vector<uint8_t> sqs(static_cast<size_t>(sq.entry_size) * k_queues);
    std::vector<uint8_t> rqs(static_cast<size_t>(rq.entry_size) * k_queues);
    std::vector<uint8_t> cqs(static_cast<size_t>(cq.entry_size) * k_queues);
    bench::record_writer_s s(k_rdma_sq_record), r(k_rdma_rq_record), c(k_rdma_cq_record);
    for (uint32_t q = 0; q < k_queues; q++) {
        const bool odd = q % 16 == 5;
        s.set("sqcb0.q.total", 2);
        s.set("sqcb0.state", odd ? 2 : 4);
        s.set("sqcb0.log_num_wqes", 8);
        s.set("sqcb0.ring0.pi", 0x0700);
        s.set("sqcb0.ring0.ci", 0x0700);
        s.set("sqcb2.tx_psn", 1000 + q);
        s.set("sqcb1.rexmit_psn", 1000 + q);
        s.set("sqcb1.cq_id", q);
        if (q % 8 == 3) {
            s.set("sqcb0.tezra", 1);
            s.set("sqcb0.tezra_data", 1);
            s.set("sqcb4.tx_num_write_msgs", 40);
            r.set("rqcb5.num_write_msgs", 40);
        }
        s.put(sqs, sq.entry_size, q);
        r.set("rqcb0.q.total", 1);
        r.set("rqcb0.state", odd ? 1 : 3);
        r.set("rqcb0.ring0.pi", odd ? 3 : 0);
        r.set("rqcb1.state", 3);
        r.set("rqcb1.cq_id", q);
        r.put(rqs, rq.entry_size, q);
        c.set("total", 1);
        c.set("ring0.pi", odd ? 9 : 4);
        c.set("ring0.ci", 4);
        c.put(cqs, cq.entry_size, q);
    }
    sdk::lib::pal_mem_write(sq.base_addr, sqs.data(), sqs.size());
    sdk::lib::pal_mem_write(rq.base_addr, rqs.data(), rqs.size());
    sdk::lib::pal_mem_write(cq.base_addr, cqs.data(), cqs.size());
}

}  // namespace

int main() {
    card_s card;
    queue_info_s info[RDMA_QTYPES] = {};
    if (!bench::rdma_lif_card(k_lif, k_log_queues, &card, info)) {
        fprintf(stderr, "bench_rdma_analyze: no card with the LIF's queues\n");
        return 1;
    }
    fill(info);

    jvx_lif_info_s l;
    l.lif_uuid = "05000070-0100-0000-4242-000000000000";
    l.lif_id = k_lif;
    l.rdma_enabled = true;
    const rdma_state_analyze_req_s req{{l}};

    std::vector<double> plain, text, json;
    size_t text_size = 0, json_size = 0;
    std::vector<uint8_t> rec(RDMA_SQ_RECORD_SIZE);
    printf("%d rounds; LIF of %u send, receive and completion queues; load average at the start %s\n", k_rounds,
           k_queues, bench::loadavg().c_str());
    for (int round = 0; round < k_rounds; round++) {
        auto t0 = clock_s::now();
        for (uint32_t q = 0; q < k_queues; q++) {
            rdma_record_read(rdma_record_addr(info[RDMA_QTYPE_SEND], q), rec.data(), RDMA_SQ_RECORD_SIZE);
            rdma_record_read(rdma_record_addr(info[RDMA_QTYPE_RECV], q), rec.data(), RDMA_RQ_RECORD_SIZE);
            rdma_record_read(rdma_record_addr(info[RDMA_QTYPE_COMPLETION], q), rec.data(), RDMA_CQ_RECORD_SIZE);
        }
        plain.push_back(seconds_since(t0));

        t0 = clock_s::now();
        rdma_state_analyze_rsp_s rsp;
        if (card_rdma_state_analyze(card, req, &rsp) != 0) {
            fprintf(stderr, "bench_rdma_analyze: %s", rsp.error.c_str());
            return 1;
        }
        text_size = bench::print_to_file([&] {
            out_fields_s out;
            rdma_state_analysis_fields(out, out_list(out, {}), card, rsp);
        });
        text.push_back(seconds_since(t0));

        t0 = clock_s::now();
        rdma_state_analyze_rsp_s jrsp;
        card_rdma_state_analyze(card, req, &jrsp);
        json_writer_s doc;
        doc.doc_begin();
        doc.item([&](out_fields_s& out) {
            rdma_state_analysis_fields(out, out_list(out, {.key = "lif"}), card, jrsp);
        });
        doc.doc_end();
        json.push_back(seconds_since(t0));
        json_size = doc.text().size();
    }
    printf("text report %zu bytes, JSON document %zu bytes; load average at the end %s\n\n", text_size, json_size,
           bench::loadavg().c_str());

    std::vector<bench::prog_s> progs = {
        {"plain pass: read and reverse every record once", {}, 0, 0, plain},
        {"card_rdma_state_analyze, text", {}, 3, 0, text},
        {"card_rdma_state_analyze, JSON", {}, 3, 0, json},
    };
    return bench::report_ratios(progs) ? 0 : 2;
}
