// Queue and queue-pair clears: a LIF's whole queue region filled with a
// pattern, then compared byte for byte with what the clear may have wiped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/rdma/rdma_qclear.h"
#include "sdk/lib/pal/card_sdk.h"
#include "sdk/lib/pal/pal.h"
#include "tests/rdma/rdma_test_util.h"

namespace {

using namespace rdmatest;

constexpr uint32_t k_all = UINT32_MAX;

struct span_s {
    uint64_t addr, size;
};

jvx_lif_info_s lif_info(uint16_t id, bool rdma = true) {
    jvx_lif_info_s l;
    l.lif_uuid = "lif-" + std::to_string(id);
    l.lif_id = id;
    l.rdma_enabled = rdma;
    return l;
}

class QueueClear : public RdmaLif {
  protected:
    void SetUp() override {
        RdmaLif::SetUp();
        base = info[0].base_addr;
        for (uint32_t t = 0; t < RDMA_QTYPES; t++) {
            const uint64_t end = info[t].base_addr + static_cast<uint64_t>(info[t].entry_size) * info[t].num_entries;
            if (info[t].num_entries && end > base + size) size = end - base;
        }
    }

    // The region filled with a pattern; send records of service 0 but send
    // record 6 (3), receive records of service 0 but receive record 9 (1).
    std::vector<uint8_t> fill() {
        std::vector<uint8_t> mem(size);
        for (size_t i = 0; i < mem.size(); i++) mem[i] = static_cast<uint8_t>(i * 7 + 0x35);
        set_service(mem, RDMA_QTYPE_SEND, 0, 296, 4, [](uint32_t q) { return q == 6 ? 3 : 0; });
        set_service(mem, RDMA_QTYPE_RECV, 0, 496, 3, [](uint32_t q) { return q == 9 ? 1 : 0; });
        write(mem);
        return mem;
    }
    // The service field of every record of a type (block, bit in the block).
    template <class F>
    void set_service(std::vector<uint8_t>& mem, uint32_t type, uint32_t block, uint32_t bit, uint32_t width, F value) {
        const queue_info_s& t = info[type];
        for (uint32_t q = 0; q < t.num_entries; q++) {
            std::vector<uint8_t> rec(mem.begin() + (t.base_addr - base) + q * t.entry_size,
                                     mem.begin() + (t.base_addr - base) + q * t.entry_size + 64 * (block + 1));
            card_bits_set(rec, block, bit, width, value(q));
            std::copy(rec.begin(), rec.end(), mem.begin() + (t.base_addr - base) + q * t.entry_size);
        }
    }
    void write(std::vector<uint8_t> mem) {
        ASSERT_EQ(sdk::lib::pal_mem_write(base, mem.data(), mem.size()), sdk::lib::PAL_RET_OK);
    }
    std::vector<uint8_t> read() {
        std::vector<uint8_t> mem(size);
        sdk::lib::pal_mem_read(base, mem.data(), mem.size());
        return mem;
    }
    // What the region should hold: the fill with these records zeroed.
    std::vector<uint8_t> expect(std::vector<uint8_t> mem, const std::vector<span_s>& wiped) {
        for (const span_s& s : wiped) std::fill_n(mem.begin() + (s.addr - base), s.size, 0);
        return mem;
    }
    span_s sq(uint32_t q) const {
        return {info[RDMA_QTYPE_SEND].base_addr + q * info[RDMA_QTYPE_SEND].entry_size, 960};
    }
    span_s rq(uint32_t q) const {
        return {info[RDMA_QTYPE_RECV].base_addr + q * info[RDMA_QTYPE_RECV].entry_size, 512};
    }
    span_s cq(uint32_t q) const {
        return {info[RDMA_QTYPE_COMPLETION].base_addr + q * info[RDMA_QTYPE_COMPLETION].entry_size, 64};
    }
    // Rewrites bits of LIF 5's queue-state map entry (a size or length code).
    static void map_bits(uint32_t bit, uint32_t width, uint32_t value) {
        const uint64_t word = 0x21821000 + 5 * 32 + 4 * (bit / 32);
        uint32_t v = pal_reg_rd32(word);
        const uint32_t mask = ((1u << width) - 1) << (bit % 32);
        v = (v & ~mask) | (value << (bit % 32));
        ASSERT_EQ(pal_reg_wr32(word, v), 0);
    }
    std::string lif_error(const std::string& text) const {
        return "NIC/Lif " + card.uuid + " (" + card.bdf + ") / lif-5 (5) : ERROR - " + text;
    }

    uint64_t base = 0, size = 0;
};

TEST_F(QueueClear, Selection) {
    std::vector<span_s> everything;
    for (uint32_t q = 1; q < 16; q++) {
        if (q != 6) everything.push_back(sq(q));
        if (q != 9) everything.push_back(rq(q));
        if (q >= 5) everything.push_back(cq(q));
    }
    struct select_case {
        uint32_t type, id;
        std::vector<span_s> wiped;
    } cases[] = {
        {RDMA_QTYPE_ALL, k_all, everything},
        {RDMA_QTYPE_COMPLETION, 3, {}},
        {RDMA_QTYPE_COMPLETION, 5, {cq(5)}},
        {RDMA_QTYPE_SEND, 0, {}},
        {RDMA_QTYPE_SEND, 6, {}},
        {RDMA_QTYPE_SEND, 16, {}},
        {RDMA_QTYPE_SEND, 7, {sq(7)}},
        {RDMA_QTYPE_RECV, 9, {}},
        {RDMA_QTYPE_RECV, 15, {rq(15)}},
        {RDMA_QTYPE_RECV, 0, {}},
        {RDMA_QTYPE_ADMIN, k_all, {}},
        {RDMA_QTYPE_ALL, 5, {sq(5), rq(5), cq(5)}},
    };
    for (const select_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.id));
        const std::vector<uint8_t> filled = fill();
        rdma_q_clear_rsp_s rsp;
        EXPECT_EQ(card_rdma_queue_clear(card, {{lif_info(5)}, c.id, c.type}, &rsp), 0);
        EXPECT_EQ(rsp.status, 0);
        EXPECT_EQ(rsp.error, "");
        EXPECT_TRUE(read() == expect(filled, c.wiped)) << "wrong bytes wiped";
    }
}

TEST_F(QueueClear, LifFailures) {
    // A LIF without RDMA is left alone; one whose map is unreadable fails
    // the clear, and the others are still cleared.
    std::vector<uint8_t> filled = fill();
    rdma_q_clear_rsp_s rsp;
    EXPECT_EQ(card_rdma_queue_clear(card, {{lif_info(5, false)}, k_all, RDMA_QTYPE_ALL}, &rsp), 0);
    EXPECT_TRUE(read() == filled);
    EXPECT_EQ(card_rdma_queue_clear(card, {{lif_info(9), lif_info(5)}, k_all, RDMA_QTYPE_SEND}, &rsp), -1);
    EXPECT_EQ(rsp.status, -1);
    EXPECT_EQ(rsp.error,
              "NIC/Lif " + card.uuid + " (" + card.bdf + ") / lif-9 (9) : ERROR - Failed to get lif qstate 9, err 4\n");
    EXPECT_EQ(read()[sq(3).addr - base], 0) << "LIF 5 cleared";

    rdma_qp_clear_rsp_s qrsp;
    EXPECT_EQ(card_rdma_queue_pair_clear(card, {{lif_info(5), lif_info(3000)}, k_all}, &qrsp), -1);
    EXPECT_EQ(qrsp.status, -1);
    EXPECT_NE(qrsp.error.find("Failed to get lif qstate 3000, err 2\n"), std::string::npos) << qrsp.error;
}

TEST_F(QueueClear, RecordsWiderThanTheirEntries) {
    // Send records laid out 512 bytes apart: wiping 960 bytes would take the
    // next record's head; nothing of the type is written.
    map_bits(32 + 8 * RDMA_QTYPE_SEND, 3, 4);
    const std::vector<uint8_t> filled = fill();
    rdma_q_clear_rsp_s rsp;
    EXPECT_EQ(card_rdma_queue_clear(card, {{lif_info(5)}, k_all, RDMA_QTYPE_SEND}, &rsp), -1);
    EXPECT_EQ(rsp.status, -1);
    EXPECT_EQ(rsp.error, lif_error("Failed to clear send queues, entry size 512 is below the record size 960\n"));
    EXPECT_TRUE(read() == filled) << "no byte written";
}

TEST_F(QueueClear, ReceiveRecordsWiderThanTheirEntries) {
    // Receive records 256 bytes apart: the queue pairs' send records are
    // still wiped, no receive record is.
    map_bits(32 + 8 * RDMA_QTYPE_RECV, 3, 3);
    const std::vector<uint8_t> filled = fill();
    std::vector<span_s> sends;
    for (uint32_t q = 1; q < 16; q++) {
        if (q != 6) sends.push_back(sq(q));
    }
    rdma_qp_clear_rsp_s rsp;
    EXPECT_EQ(card_rdma_queue_pair_clear(card, {{lif_info(5)}, k_all}, &rsp), -1);
    EXPECT_EQ(rsp.status, -1);
    EXPECT_EQ(rsp.error, lif_error("Failed to clear receive queues, entry size 256 is below the record size 512\n"));
    EXPECT_TRUE(read() == expect(filled, sends));
}

TEST_F(QueueClear, QueuePairs) {
    std::vector<uint8_t> filled = fill();
    rdma_qp_clear_rsp_s rsp;
    // Send record 6 is kept (service 3); receive record 6 is tested and
    // wiped on its own.
    EXPECT_EQ(card_rdma_queue_pair_clear(card, {{lif_info(5)}, 6}, &rsp), 0);
    EXPECT_TRUE(read() == expect(filled, {rq(6)}));

    filled = fill();
    std::vector<span_s> pairs;
    for (uint32_t q = 1; q < 16; q++) {
        if (q != 6) pairs.push_back(sq(q));
        if (q != 9) pairs.push_back(rq(q));
    }
    EXPECT_EQ(card_rdma_queue_pair_clear(card, {{lif_info(5)}, k_all}, &rsp), 0);
    EXPECT_TRUE(read() == expect(filled, pairs));
    EXPECT_EQ(rsp.status, 0);
    EXPECT_EQ(card_rdma_queue_pair_clear(card, {{lif_info(5)}, 0}, &rsp), 0) << "no queue pair 0";

    // Eight receive records for sixteen send ones: queue pair 12 has no
    // receive record, and what lies where it would be is not touched.
    map_bits(27 + 8 * RDMA_QTYPE_RECV, 5, 3);
    filled = fill();
    EXPECT_EQ(card_rdma_queue_pair_clear(card, {{lif_info(5)}, 12}, &rsp), 0);
    EXPECT_TRUE(read() == expect(filled, {sq(12)}));
}

}  // namespace
