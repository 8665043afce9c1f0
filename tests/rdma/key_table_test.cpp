// The key tables: entries written as bytes (one golden form per table, not
// through the shared field table) decoded and listed, the page-table walk's
// reads (recording back-end), and the trees the emulator lays out dumped and
// walked.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "commands/rdma/rdma_key_table.h"
#include "sdk/lib/pal/pal.h"
#include "tests/rdma/rdma_test_util.h"
#include "tests/support/pal_record.h"

namespace {

using namespace rdmatest;

// Base address of every table these tests write through PAL; the emulator leaves this range to
// tests, so writes here do not disturb what it seeded.
constexpr uint64_t k_table = paltest::MEM_BASE + 0x34000000;  // memory the emulator leaves to tests

// One 64-byte entry in card order.
struct entry_bytes_s {
    // Entry bytes in card order, zero unless set; an all-zero entry has state nibble 0, which the
    // listing leaves out.
    uint8_t b[64] = {};
    entry_bytes_s& at(size_t i, uint8_t v) {
        b[i] = v;
        return *this;
    }
    // Stores v little-endian at bytes i to i+7, so le64(32, 0x1000) puts 0x00 at byte 32 and 0x10
    // at byte 33; i may be at most 56.
    entry_bytes_s& le64(size_t i, uint64_t v) {
        for (int k = 0; k < 8; k++) b[i + k] = static_cast<uint8_t>(v >> (8 * k));
        return *this;
    }
};

// Concatenates the entries back to back, entry n at base + 64 * n, and writes them all in one PAL
// call.
void table_write(uint64_t base, const std::vector<entry_bytes_s>& entries) {
    std::vector<uint8_t> bytes;
    for (const entry_bytes_s& e : entries) bytes.insert(bytes.end(), e.b, e.b + 64);
    ASSERT_EQ(sdk::lib::pal_mem_write(base, bytes.data(), bytes.size()), sdk::lib::PAL_RET_OK);
}

// Request for LIF 1 with the given bases and entry count; the queue counts 4, 8 and 8 split
// translation indices into CQ 0-3, SQ 4-11, RQ 12-19 and U from 20 on, as TranslationEntries
// checks.
lif_key_table_get_req_s tables(uint64_t mr, uint64_t xlate, uint64_t entries, uint8_t key_type) {
    lif_key_table_get_req_s r;
    r.lif_id = 1;
    r.lif_uuid = "01000070-0100-0000-4242-024b56a00100";
    r.mr_table_base = mr;
    r.xlate_table_base = xlate;
    r.table_entries = entries;
    r.num_cq = 4;
    r.num_sq = 8;
    r.num_rq = 8;
    r.key_type = key_type;
    return r;
}

using KeyTable = RdmaCard;

TEST_F(KeyTable, MemoryRegionEntry) {
    entry_bytes_s e;
    // Byte 0's low nibble 2 decodes as V; bytes 4-5 hold the override LIF little-endian (0x34,
    // 0x12 give 0x1234); the bits of byte 7 from bit 3 up give the RO offset (0x0a << 3 reads back
    // as 10); byte 12 is the remote key.
    e.at(0, 0x02).at(1, 0x0a).at(4, 0x34).at(5, 0x12).at(6, 0x05).at(7, 0x04 | 0x0a << 3).at(12, 0x77);
    // Bytes 13-15 and 16-19 are read most significant first: 01 02 03 gives qid 0x010203 and de ad
    // be ef gives local key 0xdeadbeef.
    e.at(13, 0x01).at(14, 0x02).at(15, 0x03).at(16, 0xde).at(17, 0xad).at(18, 0xbe).at(19, 0xef);
    // VA base, VA length, VA offset and base address as little-endian 64-bit words at bytes 32,
    // 40, 48 and 56.
    e.le64(32, 0x1000).le64(40, 0x2000).le64(48, 0x300).le64(56, 0xc4000000);
    // Entry 0 stays zero, so the decoded entry sits at index 1, at k_table + 64.
    table_write(k_table, {entry_bytes_s{}, e});
    lif_key_table_entry_s d;
    d.index = 1;
    // Decodes index 1 of a two-entry memory-region table; 0 means the entry was read.
    ASSERT_EQ(lif_key_table_entry_decode(1, tables(k_table, 0, 2, RDMA_KEY_MR), RDMA_KEY_MR, &d), 0);
    EXPECT_EQ(d.state, "V");
    EXPECT_EQ(d.reg_type, "MR");
    EXPECT_EQ(d.pt_type, "L2");
    EXPECT_EQ(d.page_size, "2MB");
    EXPECT_EQ(d.flags, "L-R----I-");
    EXPECT_EQ(d.override_lif, 0x1234u);
    EXPECT_EQ(d.ro_offset, 10u);
    EXPECT_EQ(d.remote_key, 0x77u);
    EXPECT_EQ(d.qid, 0x010203u);
    EXPECT_EQ(d.local_key, 0xdeadbeefu);
    EXPECT_EQ(d.va_base, 0x1000u);
    EXPECT_EQ(d.va_length, 0x2000u);
    EXPECT_EQ(d.va_offset, 0x300u);
    EXPECT_EQ(d.base_addr, 0xc4000000u);
    EXPECT_EQ(d.queue_type, "") << "a memory-region entry names no queue";
    EXPECT_EQ(d.index, 1u);
}

TEST_F(KeyTable, StatesListedAndNames) {
    // Memory-region table: states I F V R and 15, registration types; the
    // translation table: only V.
    struct state_case {
        uint8_t byte0, byte1;
        const char *state, *reg_type, *pt_type, *page_size;  // nullptr: not listed
    } mr_cases[] = {
        {0x00, 0, nullptr, nullptr, nullptr, nullptr},
        {0x01, 0x00, "F", "MR", "C", "4KB"},
        {0x12, 0x11, "V", "MW_1", "L1", "1GB"},
        {0x03, 0, nullptr, nullptr, nullptr, nullptr},
        {0x21, 0x1b, "F", "MW_2", "L3", "4KB"},
        {0x32, 0x04, "V", "MW_2B", "C", "4KB"},
        {0x72, 0x07, "V", "U", "C", "4KB"},
        {0x0f, 0, nullptr, nullptr, nullptr, nullptr},
    };
    std::vector<entry_bytes_s> mr;
    // Only bytes 0 and 1 vary: byte 0's low nibble is the state (1 gives F and 2 gives V, while 0,
    // 3 and 15 are not listed) and its upper bits the registration type (0 MR, 1 MW_1, 2 MW_2, 3
    // MW_2B, 7 U); in byte 1, low bits 1, 2 and 3 give L1, L2 and L3 (0, 4 and 7 all read as C),
    // and bits 3-4 give the page size, as 0x11 gives 1GB.
    for (const state_case& c : mr_cases) mr.push_back(entry_bytes_s{}.at(0, c.byte0).at(1, c.byte1));
    table_write(k_table, mr);
    lif_key_table_get_rsp_s rsp;
    lif_key_table_info_get(tables(k_table, 0, mr.size(), RDMA_KEY_MR), &rsp);
    std::vector<std::string> got, want;
    for (const lif_key_table_entry_s& e : rsp.entries) {
        got.push_back(std::to_string(e.index) + " " + e.state + " " + e.reg_type + " " + e.pt_type + " " + e.page_size);
    }
    // The listing keeps each entry's table index, so the expected rows carry the array position of
    // every listed case.
    for (size_t i = 0; i < std::size(mr_cases); i++) {
        const state_case& c = mr_cases[i];
        if (c.state) {
            want.push_back(std::to_string(i) + " " + c.state + " " + c.reg_type + " " + c.pt_type + " " + c.page_size);
        }
    }
    EXPECT_EQ(got, want);

    // No table, or no entries: nothing read.
    for (const lif_key_table_get_req_s& r :
         {tables(0, k_table, 8, RDMA_KEY_MR), tables(k_table, 0, 8, RDMA_KEY_XLATE), tables(k_table, k_table, 0, 0)}) {
        lif_key_table_get_rsp_s none;
        // An MR listing without an MR base, an XLATE listing without an XLATE base, and a request
        // with zero entries each list nothing; every request sets the other key type's base, so
        // only the matching base counts.
        lif_key_table_info_get(r, &none);
        EXPECT_TRUE(none.entries.empty());
    }
}

TEST_F(KeyTable, TranslationEntries) {
    // 22 entries, each V with byte 0's 0x80 bit set, byte 1 0x08 giving 2MB, VA offset 0x5000
    // (20480) and base 0x6000; with 4 CQ, 8 SQ and 8 RQ this covers every queue range plus two U
    // entries.
    std::vector<entry_bytes_s> xlate(22, entry_bytes_s{}.at(0, 0x82).at(1, 0x08).le64(48, 0x5000).le64(56, 0x6000));
    xlate[5].at(0, 0x81);  // state F: not a translation entry
    // Clearing the 0x80 bit keeps the entry listed, with host presence 0, as got[7] shows.
    xlate[7].at(0, 0x02);  // not in host memory
    table_write(k_table, xlate);
    lif_key_table_get_rsp_s rsp;
    lif_key_table_info_get(tables(0, k_table, xlate.size(), RDMA_KEY_XLATE), &rsp);
    std::map<uint32_t, std::string> got;
    for (const lif_key_table_entry_s& e : rsp.entries) {
        got[e.index] = e.queue_type + " " + std::to_string(e.qid) + " " + std::to_string(e.host_presence) + " " +
                       e.page_size + " " + e.state + " " + std::to_string(e.va_offset) + e.flags + e.reg_type;
    }
    // Of the 22 entries only index 5, in state F, is missing.
    EXPECT_EQ(got.size(), 21u);
    EXPECT_EQ(got.count(5), 0u);
    // The index minus the start of its range is the qid: 3 is CQ 3, 4 is SQ 0, 12 is RQ 0 and 20
    // is U 0; translation entries decode no flags or registration type, so each text ends at the
    // VA offset.
    EXPECT_EQ(got[3], "CQ 3 1 2MB V 20480");
    EXPECT_EQ(got[4], "SQ 0 1 2MB V 20480");
    EXPECT_EQ(got[7], "SQ 3 0 2MB V 20480");
    EXPECT_EQ(got[12], "RQ 0 1 2MB V 20480");
    EXPECT_EQ(got[19], "RQ 7 1 2MB V 20480");
    EXPECT_EQ(got[20], "U 0 1 2MB V 20480");

    // The same entries as ring places: contiguous ones by their VA offset
    // and host-presence bit, any page-table type by the top table.
    table_write(k_table + 2 * 64, {entry_bytes_s{}.at(0, 0x0f).at(1, 0x04).le64(48, 0x5000).le64(56, 0x6000)});
    struct ring_case {
        uint32_t index;
        uint64_t base;
        uint32_t type;
    } rings[] = {{3, 0x5000, RDMA_RING_HOST}, {7, 0x5000, RDMA_RING_CARD}, {2, 0x6000, RDMA_RING_PAGED}};
    for (const ring_case& c : rings) {
        // The sentinels 1 and 9 show that both outputs are written on success and, below, left
        // alone on failure.
        uint64_t base = 1;
        uint32_t type = 9;
        EXPECT_EQ(rdma_ring_xlate_entry_get(k_table, c.index, &base, &type), 0);
        EXPECT_EQ(base, c.base) << c.index;
        EXPECT_EQ(type, c.type) << c.index;
    }
    uint64_t base = 1;
    uint32_t type = 9;
    // A translation table base of 0 gives -1 before any output is written.
    EXPECT_EQ(rdma_ring_xlate_entry_get(0, 3, &base, &type), -1);
    EXPECT_EQ(base, 1u);
    EXPECT_EQ(type, 9u);
}

TEST_F(KeyTable, PageTableAtTheEndOfCardMemory) {
    // The last two entries of card memory, then 510 past its end: the two
    // valid ones inside still count, appended after what the list held.
    const uint64_t table = paltest::MEM_BASE + paltest::MEM_SIZE - 16;
    // Two 8-byte entries fill the last 16 bytes of card memory; the rest of the RDMA_PT_ENTRIES
    // read lies past its end.
    const uint64_t in[2] = {0xc4001005, 0xc4002666};
    ASSERT_EQ(sdk::lib::pal_mem_write(table, reinterpret_cast<uint8_t*>(const_cast<uint64_t*>(in)), sizeof(in)),
              sdk::lib::PAL_RET_OK);
    // Starting with 7 shows that read_pte appends rather than replaces.
    std::vector<uint64_t> out = {7};
    read_pte(table, RDMA_PT_ENTRIES, out);
    // Only the two in-range entries follow, in table order; the reads past the end add nothing.
    EXPECT_EQ(out, (std::vector<uint64_t>{7, 0xc4001005, 0xc4002666}));
}

TEST(KeyTableWalk, ReadsWhereTheCardWalks) {
    // The recorder answers PAL memory reads from the values set with set_mem64 and logs each one
    // as "mr <address> <size>".
    paltest::pal_recorder rec;
    lif_key_table_entry_s e;
    e.page_size = "4KB";
    e.base_addr = 0xc0001000;
    rec.set_mem64(0xc0001000 + 0x345, 0xc0005005);
    rec.set_mem64(0xc0005005 + 0x12, 0xc0009666);
    // Two levels on a 4KB entry: the first read is at base + ((0x12345678 >> 12) & 0xfff) =
    // 0xc0001345; the value found there, 0xc0005005, is used unmasked as the next table, plus
    // (0x12345678 >> 24) & 0xfff = 0x12, giving 0xc0005017, and the value read there is returned.
    EXPECT_EQ(key_table_xlate_walk(e, 0x12345678, 2), 0xc0009666u);
    EXPECT_EQ(rec.seen, (std::vector<std::string>{"mr 0xc0001345 8", "mr 0xc0005017 8"}));

    // Page sizes give the first level's shift; an invalid entry ends the walk.
    struct shift_case {
        const char* page_size;
        uint64_t first_read;
    } cases[] = {{"2MB", 0xc0001000 + ((0x12345678ull >> 21) & 0xfff)},
                 {"1GB", 0xc0001000 + ((0x12345678ull >> 30) & 0xfff)}};
    for (const shift_case& c : cases) {
        rec.clear_seen();
        e.page_size = c.page_size;
        // For 2MB the first offset is (0x12345678 >> 21) & 0xfff = 0x91, and for 1GB it is 0;
        // nothing was set at either address, so each three-level walk stops after that single read
        // and returns 0.
        EXPECT_EQ(key_table_xlate_walk(e, 0x12345678, 3), 0u);
        char want[32];
        snprintf(want, sizeof(want), "mr 0x%lx 8", static_cast<unsigned long>(c.first_read));
        EXPECT_EQ(rec.seen, std::vector<std::string>{want}) << c.page_size;
    }
}

TEST(KeyTableWalk, TranslationRequests) {
    paltest::pal_recorder rec;
    const uint64_t table = 0xc0002000;
    // Writes one 64-byte entry into the recorder's memory at table: state V without the host bit,
    // byte 1 as the page-table type, VA base at 32, VA offset at 48 and base 0xc0008000 at 56.
    auto entry = [&](uint8_t byte1, uint64_t va_base, uint64_t va_offset) {
        entry_bytes_s e;
        e.at(0, 0x02).at(1, byte1).le64(32, va_base).le64(48, va_offset).le64(56, 0xc0008000);
        for (int i = 0; i < 64; i++) rec.mem[table + i] = e.b[i];
    };
    lif_key_table_xlate_get_req_s req;
    // Fills the request's base part; both key types' tables are this one-entry table, so either
    // key type reads the same entry at index 0.
    static_cast<lif_key_table_get_req_s&>(req) = tables(table, table, 1, RDMA_KEY_MR);
    req.xlate_addr = 0x10010;

    // A memory-region key walks VA offset + address - virtual base.
    entry(0x01, 0x10000, 0x200);
    // For L1 the only read is at base + (((0x200 + 0x10010 - 0x10000) >> 12) & 0xfff) =
    // 0xc0008000, where this page entry sits.
    rec.set_mem64(0xc0008000, 0xc000a005);
    lif_key_table_xlate_get_rsp_s rsp;
    lif_key_table_xlate_info_get(req, &rsp);
    EXPECT_EQ(rsp.status, 0);
    EXPECT_EQ(rsp.error, "");
    ASSERT_EQ(rsp.ptes.size(), 1u);
    EXPECT_EQ(rsp.ptes[0].second, 0xc000a005u);
    EXPECT_EQ(rec.seen.back(), "mr 0xc0008000 8") << "0x210 >> 12 is entry offset 0";

    // A translation key walks the address itself.
    rec.clear_seen();
    req.key_type = RDMA_KEY_XLATE;
    rsp = {};
    lif_key_table_xlate_info_get(req, &rsp);
    // Without the VA adjustment the walk reads at base + (0x10010 >> 12) = 0xc0008010, where
    // nothing was set, so the single returned pair is (0, 0) and the status is -1.
    EXPECT_EQ(rec.seen.back(), "mr 0xc0008010 8");
    EXPECT_EQ(rsp.status, -1) << "a walk that finds nothing fails";
    EXPECT_EQ(rsp.error, "Failed to get translated address - no valid entry found");
    EXPECT_EQ(rsp.ptes, (std::vector<std::pair<uint8_t, uint64_t>>{{0, 0}}));

    // Contiguous: no walk.
    entry(0x00, 0, 0);
    rsp = {};
    lif_key_table_xlate_info_get(req, &rsp);
    EXPECT_EQ(rsp.status, -1);
    EXPECT_EQ(rsp.error, "Failed to get translated address  - unsupported level (C)");
    EXPECT_TRUE(rsp.ptes.empty());
    EXPECT_EQ(rsp.entry.pt_type, "C");

    // An entry that is not there.
    req.key_index = 7;
    rsp = {};
    lif_key_table_xlate_info_get(req, &rsp);
    EXPECT_EQ(rsp.status, -1);
    EXPECT_EQ(rsp.error, "Failed to find key table entry for index 7");
    EXPECT_EQ(rsp.entry.index, 7u);

    // An L1 dump of a table without a valid entry: nothing, and no error.
    req.key_index = 0;
    req.xlate_addr = 0;
    entry(0x01, 0, 0);
    // Address 0 asks for a dump of the whole page table; clearing the recorder's memory drops both
    // the page entry and the key entry, so the key entry is written again and the L1 table is left
    // with nothing valid to list.
    rec.mem.clear();
    entry(0x01, 0, 0);
    rsp = {};
    lif_key_table_xlate_info_get(req, &rsp);
    EXPECT_EQ(rsp.status, 0);
    EXPECT_EQ(rsp.error, "");
    EXPECT_TRUE(rsp.ptes.empty());
    // Three levels, the depth ThreeLevelDumpDepthFirst uses.
    EXPECT_EQ(lif_get_max_page_table_level(), 3);
}

// The emulator's trees on the seeded RDMA LIF: its key-table information,
// entries by name, page maps.
class KeyTree : public RdmaCard {
  protected:
    void SetUp() override {
        RdmaCard::SetUp();
        emu::ctl({"set", "0", "rdma_key_tables", "1"});
        // Enables the emulator's key tables on card 0 and reads back their layout as one line; all
        // six fields must parse, and on failure the line is shown.
        std::istringstream info(emu::ctl({"get", "0", "rdma_key_tables"}));
        req.lif_id = 1;
        unsigned long long mr = 0, xlate = 0, entries = 0;
        unsigned cq = 0, sq = 0, rq = 0;
        ASSERT_EQ(sscanf(info.str().c_str(), "mr=0x%llx,xlate=0x%llx,entries=%llu,cq=%u,sq=%u,rq=%u", &mr, &xlate,
                         &entries, &cq, &sq, &rq),
                  6)
            << info.str();
        req.mr_table_base = mr;
        req.xlate_table_base = xlate;
        req.table_entries = entries;
        req.num_cq = cq;
        req.num_sq = sq;
        req.num_rq = rq;
    }
    // Runs a translation or dump against the seeded tables: the base fields come from req, and key
    // type, index and address are set per call.
    lif_key_table_xlate_get_rsp_s xlate(uint8_t key_type, uint64_t index, uint64_t addr) {
        lif_key_table_xlate_get_req_s r;
        static_cast<lif_key_table_get_req_s&>(r) = req;
        r.key_type = key_type;
        r.key_index = index;
        r.xlate_addr = addr;
        lif_key_table_xlate_get_rsp_s rsp;
        lif_key_table_xlate_info_get(r, &rsp);
        return rsp;
    }
    lif_key_table_get_req_s req;
};

TEST_F(KeyTree, TwoLevelTreeTranslates) {
    // The seeded tables hold queue entries only, with no U entries.
    EXPECT_EQ(req.num_cq + req.num_sq + req.num_rq, req.table_entries);
    // Entry 20 of the translation table is made V with a two-level page table; 20 minus the CQ
    // count lands on SQ 4, as checked below.
    emu::ctl({"set", "0", "rdma_key_entry", "1:xlate:20:state=2,pt_type=2,page_size=0"});
    emu::ctl({"set", "0", "rdma_page_map", "1:xlate:20:0x12345678=0xc4001005,0x00808000=0xc4002666"});
    lif_key_table_xlate_get_rsp_s rsp = xlate(RDMA_KEY_XLATE, 20, 0x12345678);
    EXPECT_EQ(rsp.status, 0) << rsp.error;
    // A translation returns only the leaf entry, at level 0.
    EXPECT_EQ(rsp.ptes, (std::vector<std::pair<uint8_t, uint64_t>>{{0, 0xc4001005}}));
    EXPECT_EQ(rsp.entry.queue_type, "SQ");
    EXPECT_EQ(rsp.entry.qid, 4u);
    EXPECT_EQ(xlate(RDMA_KEY_XLATE, 20, 0x00808000).ptes[0].second, 0xc4002666u);
    EXPECT_EQ(xlate(RDMA_KEY_XLATE, 20, 0x00809000).status, -1) << "no page there";

    // The dump sees the entries that lie on its 8-byte grid: the second
    // translation's (offsets 0x808 and 0).
    rsp = xlate(RDMA_KEY_XLATE, 20, 0);
    EXPECT_EQ(rsp.status, 0);
    ASSERT_EQ(rsp.ptes.size(), 2u);
    EXPECT_EQ(rsp.ptes[0].first, 1);
    EXPECT_TRUE(rdma_pte_valid(rsp.ptes[0].second));
    EXPECT_EQ(rsp.ptes[1], (std::pair<uint8_t, uint64_t>{0, 0xc4002666}));
}

TEST_F(KeyTree, ThreeLevelDumpDepthFirst) {
    // Entry 2 of the memory-region table in state F with three levels; VA base and VA offset are
    // equal, so an address walks as itself.
    emu::ctl({"set", "0", "rdma_key_entry", "1:mr:2:state=1,pt_type=3,va_base=0x1000,va_offset=0x1000"});
    // Offsets of the three levels (top first): 8, 0, 8 and 8, 0, 16; then 16, 8, 0.
    const uint64_t a1 = 8ull << 36 | 8ull << 12, a2 = 16ull << 36 | 8ull << 12, a3 = 8ull << 24 | 16ull << 12;
    char maps[160];
    snprintf(maps, sizeof(maps), "1:mr:2:%llu=0xc4001005,%llu=0xc4002005,%llu=0xc4003005",
             static_cast<unsigned long long>(a1), static_cast<unsigned long long>(a2),
             static_cast<unsigned long long>(a3));
    emu::ctl({"set", "0", "rdma_page_map", maps});
    const lif_key_table_xlate_get_rsp_s rsp = xlate(RDMA_KEY_MR, 2, 0);
    EXPECT_EQ(rsp.status, 0) << rsp.error;
    std::vector<int> levels;
    std::vector<uint64_t> pages;
    for (const auto& [level, v] : rsp.ptes) {
        levels.push_back(level);
        if (level == 0) pages.push_back(v);
    }
    // Depth first in grid order: top 8 with its middle 0 and leaves 8 and 16, then top 16 with
    // middle 8 and leaf 0.
    EXPECT_EQ(levels, (std::vector<int>{2, 1, 0, 0, 2, 1, 0}));
    EXPECT_EQ(pages, (std::vector<uint64_t>{0xc4001005, 0xc4002005, 0xc4003005}));
    // State 1 reads back as F, and the dump ran even though the entry is not V.
    EXPECT_EQ(rsp.entry.state, "F");
    // A memory-region key translates VA offset + address - virtual base.
    EXPECT_EQ(xlate(RDMA_KEY_MR, 2, a3).ptes[0].second, 0xc4003005u);
}

TEST_F(KeyTree, BuilderRefusals) {
    std::string answer;
    // A page map on an entry whose page-table type is still unset is refused, and the answer names
    // pt_type.
    EXPECT_FALSE(emu::ctl_try({"set", "0", "rdma_page_map", "1:xlate:20:0x1000=0xc4001005"}, &answer)) << answer;
    EXPECT_NE(answer.find("pt_type"), std::string::npos) << answer;
    emu::ctl({"set", "0", "rdma_key_entry", "1:xlate:20:pt_type=1"});
    // With L1 set, the emulator refuses a page value it does not count as a valid page-table
    // entry.
    EXPECT_FALSE(emu::ctl_try({"set", "0", "rdma_page_map", "1:xlate:20:0x1000=0xc4001000"}, &answer));
    EXPECT_NE(answer.find("no valid page-table entry"), std::string::npos) << answer;
    // Entry 48, state 16 and a key-table setting of 9 are each refused.
    EXPECT_FALSE(emu::ctl_try({"set", "0", "rdma_key_entry", "1:xlate:48:state=2"}, &answer));
    EXPECT_FALSE(emu::ctl_try({"set", "0", "rdma_key_entry", "1:xlate:2:state=16"}, &answer));
    EXPECT_FALSE(emu::ctl_try({"set", "0", "rdma_key_tables", "9"}, &answer));
}

}  // namespace
