// The queue records' field tables: every block laid out bit for bit, and
// every field read back from a record written in card order by a writer of
// its own, so that a table or getter that misplaces a field fails here even
// though the emulator shares both.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cardmsg/jvx_rdma_qstate_msg.h"
#include "tests/rdma/rdma_test_util.h"

namespace {

using namespace rdmatest;

const rdma_qstate_record_s* const k_records[] = {&k_rdma_sq_record, &k_rdma_rq_record, &k_rdma_aq_record,
                                                 &k_rdma_cq_record};

TEST(QstateLayout, BlocksCoverTheirBitsOnce) {
    const std::map<std::string, uint32_t> counts = {
        {"sqcb0", 72}, {"sqcb1", 45}, {"sqcb2", 45}, {"sqcb3", 24}, {"sqcb4", 68}, {"sqcb5", 46},
        {"rqcb0", 55}, {"rqcb1", 52}, {"rqcb2", 23}, {"rqcb3", 11}, {"rqcb4", 32}, {"rqcb5", 59},
        {"rqcb6", 8},  {"rqcb7", 9},  {"aqcb0", 29}, {"aqcb1", 20}, {"sqcb14", 8}};
    size_t named = 0;
    for (const rdma_qstate_record_s* rec : {&k_rdma_sq_record, &k_rdma_rq_record, &k_rdma_aq_record}) {
        ASSERT_EQ(rec->count * 64u, rec->size);
        for (uint32_t k = 0; k < rec->count; k++) {
            const rdma_qstate_block_s& b = rec->blocks[k];
            SCOPED_TRACE(b.name);
            EXPECT_EQ(b.name, (rec == &k_rdma_sq_record   ? "sqcb"
                               : rec == &k_rdma_rq_record ? "rqcb"
                                                          : "aqcb") +
                                  std::to_string(k));
            auto it = counts.find(b.name);
            if (it != counts.end()) {
                EXPECT_EQ(b.count, it->second);
                named++;
            }
            uint32_t next = 0;
            for (uint32_t i = 0; i < b.count; i++) {
                EXPECT_EQ(b.fields[i].bit, next) << b.fields[i].path;
                EXPECT_GE(b.fields[i].width, 1u);
                EXPECT_LE(b.fields[i].width, 64u);
                next = b.fields[i].bit + b.fields[i].width;
            }
            EXPECT_EQ(next, 512u);
        }
    }
    EXPECT_EQ(named, counts.size());
    // The completion record names only what is read: in order, no overlap.
    uint32_t next = 0;
    for (const rdma_qstate_field_s& f : k_rdma_cq_fields) {
        EXPECT_GE(f.bit, next) << f.path;
        next = f.bit + f.width;
    }
    EXPECT_LE(next, 512u);
}

// Every field alone at all ones in a zero record: it reads all ones, through
// the block walk and through its full name, and every other field reads 0.
TEST(QstateLayout, EachFieldReadsItsOwnBitsOnly) {
    for (const rdma_qstate_record_s* rec : k_records) {
        for (uint32_t k = 0; k < rec->count; k++) {
            const rdma_qstate_block_s& b = rec->blocks[k];
            for (uint32_t i = 0; i < b.count; i++) {
                const rdma_qstate_field_s& f = b.fields[i];
                const std::string name = b.name[0] ? std::string(b.name) + "." + f.path : f.path;
                SCOPED_TRACE(name);
                std::vector<uint8_t> card_rec(rec->size, 0);
                card_bits_set(card_rec, k, f.bit, f.width, ones(f.width));
                const std::vector<uint8_t> rev = reversed(card_rec);
                rdma_field_ref_s ref{};
                ASSERT_TRUE(rdma_field_find(*rec, name, &ref));
                EXPECT_EQ(rdma_get(rev.data(), ref), ones(f.width));
                for (uint32_t k2 = 0; k2 < rec->count; k2++) {
                    const rdma_qstate_block_s& b2 = rec->blocks[k2];
                    const uint8_t* blk = rec->size >= 64 ? rdma_block(rev.data(), rec->size, k2) : rev.data();
                    for (uint32_t i2 = 0; i2 < b2.count; i2++) {
                        const uint64_t want = k2 == k && i2 == i ? ones(f.width) : 0;
                        ASSERT_EQ(rdma_field_get(blk, b2.fields[i2]), want) << b2.name << "." << b2.fields[i2].path;
                    }
                }
            }
        }
    }
}

// Values placed in card order by hand, at the byte positions of the tables.
TEST(QstateLayout, GoldenBytes) {
    struct golden_case {
        const rdma_qstate_record_s* rec;
        const char* name;
        size_t at;  // card-order byte offset in the record
        std::vector<uint8_t> bytes;
        uint64_t want;
    } cases[] = {
        {&k_rdma_sq_record, "sqcb2.dst_qp", 128, {0x12, 0x34, 0x56}, 0x123456},
        // bits 257-271 of sqcb0: the low seven bits of byte 32 and byte 33
        {&k_rdma_sq_record, "sqcb0.spec_sq_cindex", 32, {0xff, 0xff}, 0x7fff},
        {&k_rdma_sq_record, "sqcb0.ring_empty_sched_eval_done", 32, {0x80}, 1},
        // bits 469-492 of sqcb0: the low three bits of byte 58 to the high
        // five of byte 61 (101 10100101 01011010 11110)
        {&k_rdma_sq_record, "sqcb0.retx_msg_psn", 58, {0x05, 0xa5, 0x5a, 0xf0}, 0xb4ab5e},
        {&k_rdma_sq_record, "sqcb1.header_template_addr", 64 + 25, {0xde, 0xad, 0xbe, 0xef}, 0xdeadbeef},
        {&k_rdma_sq_record,
         "sqcb3.cc.dcqcn_cc.last_cnp_timestamp",
         192 + 56,
         {1, 2, 3, 4, 5, 6, 7, 8},
         0x0102030405060708},
        {&k_rdma_sq_record, "sqcb14.pad_7", 896 + 56, {0x80, 0, 0, 0, 0, 0, 0, 1}, 0x8000000000000001},
        {&k_rdma_rq_record, "rqcb1.proxy_pindex", 64 + 48, {0x12, 0x34}, 0x1234},
        {&k_rdma_rq_record, "rqcb7.dcqcn_rq_cb.pad_7", 448 + 57, {0xff, 0, 0, 0, 0, 0, 0x01}, 0xff000000000001},
        {&k_rdma_aq_record, "aqcb1.num_destroy_ah", 64 + 30, {0xbe, 0xef}, 0xbeef},
        {&k_rdma_cq_record, "queue_full", 45, {0x01}, 1},
        {&k_rdma_cq_record, "wake_up_lif_id", 40, {0x0a, 0xbc}, 0xabc},
    };
    for (const golden_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> card_rec(c.rec->size, 0);
        std::copy(c.bytes.begin(), c.bytes.end(), card_rec.begin() + c.at);
        rdma_field_ref_s ref{};
        ASSERT_TRUE(rdma_field_find(*c.rec, c.name, &ref));
        EXPECT_EQ(rdma_get(reversed(card_rec).data(), ref), c.want);
    }
}

// A block of all one bytes: every field at its all-ones value.
TEST(QstateLayout, AllOnesBlock) {
    const std::vector<uint8_t> rev(RDMA_SQ_RECORD_SIZE, 0xff);
    EXPECT_EQ(rdma_get(rev.data(), rdma_field(k_rdma_rq_record, "rqcb0.state")), 7u);
    EXPECT_EQ(rdma_get(rev.data(), rdma_field(k_rdma_sq_record, "sqcb3.cc.dcqcn_cc.cur_avail_tokens")),
              0xffffffffffffu);
    EXPECT_EQ(rdma_get(rev.data(), rdma_field(k_rdma_sq_record, "sqcb2.tx_psn")), 16777215u);
}

// A walking one across bits 181-185 of aqcb0: the high bits of log_num_wqes
// come from the earlier byte.
TEST(QstateLayout, WalkingOneAcrossAByteBoundary) {
    const uint64_t want[] = {16, 8, 4, 2, 1};
    for (uint32_t bit = 181; bit <= 185; bit++) {
        std::vector<uint8_t> card_rec(RDMA_AQ_RECORD_SIZE, 0);
        card_rec[bit / 8] = static_cast<uint8_t>(0x80u >> (bit % 8));
        const std::vector<uint8_t> rev = reversed(card_rec);
        EXPECT_EQ(rdma_get(rev.data(), rdma_field(k_rdma_aq_record, "aqcb0.log_num_wqes")), want[bit - 181]) << bit;
        EXPECT_EQ(rdma_get(rev.data(), rdma_field(k_rdma_aq_record, "aqcb0.log_wqe_size")), 0u);
        EXPECT_EQ(rdma_get(rev.data(), rdma_field(k_rdma_aq_record, "aqcb0.ring_empty_sched_eval_done")), 0u);
    }
}

// The JSON walk nests a group where its first field stands: a group's fields
// must stand together, and no two fields share a name.
TEST(QstateLayout, GroupsStandTogether) {
    for (const rdma_qstate_record_s* rec : k_records) {
        for (uint32_t k = 0; k < rec->count; k++) {
            const rdma_qstate_block_s& b = rec->blocks[k];
            std::set<std::string> paths, closed;
            std::vector<std::string> open;
            for (uint32_t i = 0; i < b.count; i++) {
                const std::string path = b.fields[i].path;
                EXPECT_TRUE(paths.insert(path).second) << b.name << "." << path;
                std::vector<std::string> groups;
                for (size_t dot = path.find('.'); dot != std::string::npos; dot = path.find('.', dot + 1)) {
                    groups.push_back(path.substr(0, dot));
                }
                for (const std::string& g : open) {
                    if (std::find(groups.begin(), groups.end(), g) == groups.end()) closed.insert(g);
                }
                for (const std::string& g : groups) EXPECT_EQ(closed.count(g), 0u) << b.name << "." << g;
                open = groups;
            }
        }
    }
}

TEST(QstateLayout, NamesResolveOnlyToFields) {
    rdma_field_ref_s ref{};
    for (const char* bad : {"sqcb2", "sqcb2.", "dst_qp", "sqcb20.pad_0", "sqcb1.dst_qp", "sqcb0.q", "ring0.pi"}) {
        EXPECT_FALSE(rdma_field_find(k_rdma_sq_record, bad, &ref)) << bad;
    }
    EXPECT_TRUE(rdma_field_find(k_rdma_sq_record, "sqcb10.pad_0", &ref));
    EXPECT_TRUE(rdma_field_find(k_rdma_cq_record, "ring0.pi", &ref));
}

}  // namespace
