// The LIF queue-state map: entry decoding and the queue locations it gives
// (against the recording back-end's registers, words written by hand), then
// the map and records of an emulated card read through a worker's mapping.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "api/jvx_lif.h"
#include "commands/rdma/rdma_qstate.h"
#include "tests/rdma/rdma_test_util.h"
#include "tests/support/pal_record.h"

namespace {

using namespace rdmatest;

constexpr uint64_t MAP = 0x21821000;

std::string reg_read_seen(uint64_t pa) {
    char b[32];
    snprintf(b, sizeof(b), "r 0x%lx", pa);
    return b;
}

struct map_case {
    const char* name;
    uint16_t lif;
    uint32_t words[8];
    int32_t rc;
    // Expected queue_info_s of types 0 to 7 (zero: left as cleared).
    queue_info_s info[8];
};

TEST(QstateMap, EntryDecodesIntoQueueLocations) {
    const map_case cases[] = {
        {"word 0 zero", 5, {0, 0x00ffffff, 0xffffffff}, RDMA_QSTATE_INVALID, {}},
        {"all ones", 5, {~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u}, RDMA_QSTATE_INVALID, {}},
        // valid, base page 0x100, type 0 size 1 length 4; type 1 size 0 ends
        // the types though type 2 has size 2 and length 3
        {"absent type ends", 7, {0x20000201, 0x00021801}, RDMA_QSTATE_OK, {{0x100000, 64, 16}}},
        // base page 0x200; type 0 64 x 2, type 1 128 x 4, type 2 256 x 8
        {"types chain",
         2047,
         {0x08000401, 0x00031a11},
         RDMA_QSTATE_OK,
         {{0x200000, 64, 2}, {0x200080, 128, 4}, {0x200280, 256, 8}}},
        {"type 0 absent", 1, {0x00000001}, RDMA_QSTATE_OK, {}},
        // every code at its largest: 4096-byte records, 2^31 of each of
        // types 0 to 7, the region end far beyond 32 bits
        {"largest codes",
         3,
         {0xffffffff, 0xffffffff, 0x07ffffff},
         RDMA_QSTATE_OK,
         {{0x3ffffff000, 4096, 1u << 31},
          {0x3ffffff000 + (1ull << 43), 4096, 1u << 31},
          {0x3ffffff000 + (2ull << 43), 4096, 1u << 31},
          {0x3ffffff000 + (3ull << 43), 4096, 1u << 31},
          {0x3ffffff000 + (4ull << 43), 4096, 1u << 31},
          {0x3ffffff000 + (5ull << 43), 4096, 1u << 31},
          {0x3ffffff000 + (6ull << 43), 4096, 1u << 31},
          {0x3ffffff000 + (7ull << 43), 4096, 1u << 31}}},
    };
    for (const map_case& c : cases) {
        SCOPED_TRACE(c.name);
        paltest::pal_recorder rec;
        const uint64_t pa = MAP + 32ull * c.lif;
        rec.set(pa, {c.words[0], c.words[1], c.words[2], c.words[3], c.words[4], c.words[5], c.words[6], c.words[7]});
        queue_info_s info[8];
        memset(info, 0, sizeof(info));
        EXPECT_EQ(rdma_get_lif_qstate(c.lif, info), c.rc);
        for (int t = 0; t < 8; t++) {
            EXPECT_EQ(info[t].base_addr, c.info[t].base_addr) << "type " << t;
            EXPECT_EQ(info[t].entry_size, c.info[t].entry_size) << "type " << t;
            EXPECT_EQ(info[t].num_entries, c.info[t].num_entries) << "type " << t;
        }
        // one read of the LIF's eight words
        std::vector<std::string> want;
        for (int w = 0; w < 8; w++) want.push_back(reg_read_seen(pa + 4 * w));
        EXPECT_EQ(rec.seen, want);
    }
}

TEST(QstateMap, LifBeyondTheMapReadsNoRegister) {
    paltest::pal_recorder rec;
    queue_info_s info[8] = {};
    lif_qstate_map_entry_s entry{};
    entry.base_page = 0x1234;
    EXPECT_EQ(rdma_get_lif_qstate(2048, info), RDMA_QSTATE_BAD_LIF);
    EXPECT_EQ(lif_qstate_map_entry_read(2048, &entry), RDMA_QSTATE_BAD_LIF);
    EXPECT_EQ(lif_qstate_map_entry_read(0xffff, &entry), RDMA_QSTATE_BAD_LIF);
    EXPECT_TRUE(rec.seen.empty());
    EXPECT_EQ(entry.base_page, 0x1234u);
    EXPECT_EQ(info[0].num_entries, 0u);
}

// The UD codes of the pinning view: span and unit code per type, those of
// types 3 and 6 straddling two words.
TEST(QstateMap, UdCodesDecodeAcrossWords) {
    paltest::pal_recorder rec;
    // type 3: span 0x11 at word 3 bits 25-29, unit 22 = 0b10110 with its low
    // two bits at word 3 bits 30-31 and its high three at word 4 bits 0-2;
    // type 6: span 0x0f at word 4 bits 23-27, unit 25 = 0b11001 with its low
    // four bits at word 4 bits 28-31 and its high bit at word 5 bit 0;
    // type 0: span 3 at word 2 bits 27-31, unit 4 at word 3 bits 0-4;
    // type 7: span 9 at word 5 bits 1-5, unit 30 at word 5 bits 6-10.
    const uint32_t w2 = 3u << 27;
    const uint32_t w3 = 4u | (0x11u << 25) | (2u << 30);
    const uint32_t w4 = 5u | (0x0fu << 23) | (9u << 28);
    const uint32_t w5 = 1u | (9u << 1) | (30u << 6);
    rec.set(MAP + 32 * 9, {1, 0, w2, w3, w4, w5, 0, 0});
    lif_qstate_map_entry_s e{};
    ASSERT_EQ(lif_qstate_map_entry_read(9, &e), RDMA_QSTATE_OK);
    const uint32_t span[8] = {3, 0, 0, 0x11, 0, 0, 0x0f, 9};
    const uint32_t unit[8] = {4, 0, 0, 22, 0, 0, 25, 30};
    for (int t = 0; t < 8; t++) {
        EXPECT_EQ(e.ud_span_code[t], span[t]) << "type " << t;
        EXPECT_EQ(e.ud_unit_code[t], unit[t]) << "type " << t;
    }
}

class QstateCard : public RdmaCard {};

TEST_F(QstateCard, PlacedLifMapAndRecordRead) {
    place(5);
    fields(5, "send", 3, "sqcb2.dst_qp=0xabcdef,sqcb0.state=4");
    queue_info_s info[8] = {};
    ASSERT_EQ(rdma_get_lif_qstate(5, info), RDMA_QSTATE_OK);
    ASSERT_EQ(info[RDMA_QTYPE_SEND].entry_size, 1024u);
    ASSERT_EQ(info[RDMA_QTYPE_SEND].num_entries, 16u);
    EXPECT_EQ(info[7].num_entries, 0u);
    constexpr auto dst_qp = rdma_field(k_rdma_sq_record, "sqcb2.dst_qp");
    constexpr auto state = rdma_field(k_rdma_sq_record, "sqcb0.state");
    uint8_t buf[RDMA_SQ_RECORD_SIZE];
    for (uint32_t q : {2u, 3u, 4u}) {
        rdma_record_read(rdma_record_addr(info[RDMA_QTYPE_SEND], q), buf, sizeof(buf));
        EXPECT_EQ(rdma_get(buf, dst_qp), q == 3 ? 0xabcdefu : 0u) << q;
        EXPECT_EQ(rdma_get(buf, state), q == 3 ? 4u : 0u) << q;
    }
}

// Record addresses are 64-bit: send queue 0x400000 lies 4 GiB above record
// 0, beyond the memory window, and reads as 0xff bytes; a 32-bit product
// would have wrapped onto record 0.
TEST_F(QstateCard, RecordBeyondTheWindowReadsAllOnes) {
    place(5);
    fields(5, "send", 0, "sqcb2.dst_qp=0x77");
    queue_info_s info[8] = {};
    ASSERT_EQ(rdma_get_lif_qstate(5, info), RDMA_QSTATE_OK);
    ASSERT_EQ(info[RDMA_QTYPE_SEND].entry_size, 1024u);
    const uint64_t far = rdma_record_addr(info[RDMA_QTYPE_SEND], 0x400000);
    EXPECT_EQ(far, info[RDMA_QTYPE_SEND].base_addr + (1ull << 32));
    uint8_t buf[RDMA_SQ_RECORD_SIZE];
    rdma_record_read(far, buf, sizeof(buf));
    for (uint8_t b : buf) ASSERT_EQ(b, 0xff);
}

TEST_F(QstateCard, MapOfAllOnesIsNoEntry) {
    place(7);
    for (int w = 0; w < 8; w++) emu::ctl({"reg", "0", "write", std::to_string(MAP + 32 * 7 + 4 * w), "0xffffffff"});
    queue_info_s info[8] = {};
    info[3].entry_size = 99;
    EXPECT_EQ(rdma_get_lif_qstate(7, info), RDMA_QSTATE_INVALID);
    EXPECT_EQ(info[3].entry_size, 99u);
    EXPECT_EQ(info[2].num_entries, 0u);
}

// The seeded RDMA LIF has a region from the start, and its LIF record names
// the DCQCN profile table and the RDMA area that follow the region.
TEST_F(QstateCard, SeededRdmaLifHasRegionAndRecordAddresses) {
    jvx_lif_get_req_s req{{card.uuid, card.bdf}, {}};
    jvx_lif_get_rsp_s rsp;
    ASSERT_EQ(jvx_lif_get(&req, &rsp), JVX_STATUS_OK) << rsp.error;
    int rdma_lifs = 0;
    for (const jvx_lif_info_s& lif : rsp.lifs) {
        queue_info_s info[8] = {};
        const int32_t rc = rdma_get_lif_qstate(static_cast<uint16_t>(lif.lif_id), info);
        if (!lif.rdma_enabled) {
            EXPECT_EQ(rc, RDMA_QSTATE_INVALID) << lif.lif_id;
            EXPECT_EQ(lif.desc.dcqcn_profile_addr, 0u);
            continue;
        }
        rdma_lifs++;
        ASSERT_EQ(rc, RDMA_QSTATE_OK);
        for (uint32_t t : {2u, 3u, 4u, 5u}) EXPECT_GT(info[t].num_entries, 0u) << t;
        const queue_info_s& last = info[6];
        EXPECT_EQ(lif.desc.dcqcn_profile_addr, last.base_addr + uint64_t(last.entry_size) * last.num_entries);
        EXPECT_GT(lif.desc.rdma_area_addr, lif.desc.dcqcn_profile_addr);
    }
    EXPECT_EQ(rdma_lifs, 1);
}

}  // namespace
