// What the RDMA benchmarks share: an emulated card's LIF with many queues,
// mapped for the calling thread, and records written by field name.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "api/jvx_lif.h"
#include "app/runtime/card_sdk.h"
#include "bench/bench_emu.h"
#include "bench/bench_util.h"
#include "cardmsg/jvx_rdma_qstate_msg.h"
#include "commands/rdma/rdma_qstate.h"
#include "nic_ipc/nic_ipc_pci.h"
#include "sdk/lib/pal/pal.h"

namespace bench {

// Fields by dotted name into a record in card order (reversed while set).
struct record_writer_s {
    const rdma_qstate_record_s& layout;
    std::vector<uint8_t> rev;

    explicit record_writer_s(const rdma_qstate_record_s& l) : layout(l), rev(l.size) {}
    void set(const char* name, uint64_t v) {
        rdma_field_ref_s ref;
        if (rdma_field_find(layout, name, &ref)) rdma_bits_set(rev.data(), ref.lsb, ref.width, v);
    }
    // The record as card memory holds it, at its place in region.
    void put(std::vector<uint8_t>& region, uint32_t entry_size, uint32_t id) {
        std::vector<uint8_t> rec = rev;
        rdma_reverse(rec.data(), rec.size());
        std::copy(rec.begin(), rec.end(), region.begin() + static_cast<size_t>(id) * entry_size);
        std::fill(rev.begin(), rev.end(), 0);
    }
};

// The card whose LIF lif the emulator gave 2^log_queues queues of each
// type (card 0 of `cardemu ctl`), mapped in this thread; false when there is
// none.
inline bool rdma_lif_card(uint16_t lif, uint32_t log_queues, card_s* card, queue_info_s info[RDMA_QTYPES]) {
    const std::string value = std::to_string(lif) + ":" + std::to_string(log_queues);
    if (!emu_set(0, "rdma_qstate_lif", value)) return false;
    char slots[NIC_IPC_MAX_CARDS][NIC_IPC_BDF_SLOT] = {};
    const int32_t n = nic_ipc_card_list(slots, NIC_IPC_MAX_CARDS);
    for (int32_t i = 0; i < n; i++) {
        nic_ipc_card_info_s ci{};
        if (nic_ipc_get_card_info(slots[i], &ci) != 0) continue;
        card->uuid = ci.uuid;
        card->bdf = slots[i];
        card->rsc_bdf = ci.dev.rsc_bdf;
        std::string err;
        for (uint32_t t = 0; t < RDMA_QTYPES; t++) info[t] = {};
        if (card_sdk_init(*card, err) == 0 && rdma_get_lif_qstate(lif, info) == RDMA_QSTATE_OK &&
            info[RDMA_QTYPE_SEND].num_entries == 1u << log_queues) {
            return true;
        }
    }
    return false;
}

// The send and receive records of the LIF's pairs 0 to queues - 1, each set
// by pair(send, receive, id), written to card memory in one go; false when a
// write fails.
template <class Pair>
inline bool rdma_pairs_write(const queue_info_s info[RDMA_QTYPES], uint32_t queues, Pair pair) {
    const queue_info_s& sq = info[RDMA_QTYPE_SEND];
    const queue_info_s& rq = info[RDMA_QTYPE_RECV];
    std::vector<uint8_t> sqs(static_cast<size_t>(sq.entry_size) * queues);
    std::vector<uint8_t> rqs(static_cast<size_t>(rq.entry_size) * queues);
    record_writer_s s(k_rdma_sq_record), r(k_rdma_rq_record);
    for (uint32_t q = 0; q < queues; q++) {
        pair(s, r, q);
        s.put(sqs, sq.entry_size, q);
        r.put(rqs, rq.entry_size, q);
    }
    return sdk::lib::pal_mem_write(sq.base_addr, sqs.data(), sqs.size()) == sdk::lib::PAL_RET_OK &&
           sdk::lib::pal_mem_write(rq.base_addr, rqs.data(), rqs.size()) == sdk::lib::PAL_RET_OK;
}

// What print writes on stdout, sent to a file of its own instead; its size.
template <class Print>
size_t print_to_file(Print&& print) {
    fflush(stdout);
    const int saved = dup(1);
    FILE* file = tmpfile();
    dup2(fileno(file), 1);
    print();
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    const long size = ftell(file);
    fclose(file);
    return size < 0 ? 0 : static_cast<size_t>(size);
}

// The LIF as the host lists it, with RDMA on.
inline jvx_lif_info_s rdma_bench_lif(uint16_t lif) {
    jvx_lif_info_s l;
    l.lif_uuid = "05000070-0100-0000-4242-000000000000";
    l.lif_id = lif;
    l.rdma_enabled = true;
    return l;
}

// The plain pass a queue-pair table is measured against: the send and
// receive records of pairs 1 to queues - 1 (pair 0 is never listed) read and
// reversed once.
inline void rdma_pairs_plain_pass(const queue_info_s info[RDMA_QTYPES], uint32_t queues) {
    const queue_info_s& sq = info[RDMA_QTYPE_SEND];
    const queue_info_s& rq = info[RDMA_QTYPE_RECV];
    static_assert(RDMA_RQ_RECORD_SIZE <= RDMA_SQ_RECORD_SIZE);
    std::array<uint8_t, RDMA_SQ_RECORD_SIZE> rec;
    for (uint32_t q = 1; q < queues; q++) {
        rdma_record_read(rdma_record_addr(sq, q), rec.data(), RDMA_SQ_RECORD_SIZE);
        rdma_record_read(rdma_record_addr(rq, q), rec.data(), RDMA_RQ_RECORD_SIZE);
    }
}

// Rounds of the plain pass beside one reader of every pair of the LIF, in
// turn, then their ratio against the target. read gives the reader's row
// count, or -1 when it failed. 0, 1 on a failure, 2 on a missed target.
template <class Read>
int rdma_pairs_bench(const char* name, const char* label, double target, const queue_info_s info[RDMA_QTYPES],
                     uint32_t queues, int rounds, Read read) {
    auto seconds_since = [](clock_s::time_point t0) {
        return std::chrono::duration<double>(clock_s::now() - t0).count();
    };
    std::vector<double> plain, timed;
    printf("%d rounds; LIF of %u queue pairs; load average at the start %s\n", rounds, queues, loadavg().c_str());
    for (int round = 0; round < rounds; round++) {
        auto t0 = clock_s::now();
        rdma_pairs_plain_pass(info, queues);
        plain.push_back(seconds_since(t0));

        t0 = clock_s::now();
        const long long rows = read();
        timed.push_back(seconds_since(t0));
        if (rows < 0) {
            fprintf(stderr, "%s: %s failed\n", name, label);
            return 1;
        }
        if (rows != queues - 1) {
            fprintf(stderr, "%s: %lld rows, not %u\n", name, rows, queues - 1);
            return 1;
        }
    }
    printf("load average at the end %s\n\n", loadavg().c_str());
    std::vector<prog_s> progs = {
        {"plain pass: read and reverse every send and receive record", {}, 0, 0, plain},
        {label, {}, target, 0, timed},
    };
    return report_ratios(progs) ? 0 : 2;
}

}  // namespace bench
