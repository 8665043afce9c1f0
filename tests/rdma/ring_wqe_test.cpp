// The ring WQE dump: rings in host memory (copied by the emulated card over
// EDMA_COPY_COMMAND) and in card memory, the entries a request selects, the
// send WQE table, and the copy's failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cardmsg/jvx_lif_msg.h"
#include "commands/rdma/rdma_ring_wqe.h"
#include "nic_ipc/card_channel.h"
#include "sdk/lib/pal/pal.h"
#include "tests/rdma/rdma_test_util.h"
#include "tests/support/proc_self.h"

namespace {

using namespace rdmatest;

// Tests of the send-ring WQE dump build rings of numbered WQEs and place them in one of two spots:
// host memory through the emulator's control channel, or card memory through pal_mem_write. Each
// test then calls rdma_queue_ring_wqe_dump through the fixture's dump helper and compares the
// response text line by line with rows built by numbered_row. For host rings, the single EDMA copy
// request the emulator logs on endpoint 18 is decoded. For card rings, the absence of any such
// request is checked.
constexpr uint64_t k_host_ring = 0x7f0000010000;
constexpr uint64_t k_card_ring = paltest::MEM_BASE + 0x34000000;  // memory the emulator leaves to tests

// One send WQE as the host's driver lays it out: big-endian fields, the write
// id little-endian.
struct wqe_s {
    uint8_t op = 1;
    bool imm = false;
    uint8_t sges = 1;
    uint32_t len = 0;
    uint64_t remote_va = 0;
    uint32_t rkey = 0;
    uint64_t write_id = 0;
    uint64_t va[2] = {};
    uint32_t sge_len[2] = {};
    uint32_t lkey[2] = {};
};

// Writes the low n bytes of v big-endian at b[at], filling from the last byte backwards while
// shifting v right by 8; for example, put_be(b, 24, 0x51, 4) yields 00 00 00 51.
void put_be(std::vector<uint8_t>& b, size_t at, uint64_t v, int n) {
    for (int i = n - 1; i >= 0; i--, v >>= 8) b[at + i] = static_cast<uint8_t>(v);
}

// Byte layout: 0..7 hold the write id little-endian, 8 the opcode with 0x40 set for immediate, 9
// the SGE count, 16 the remote VA, 24 the rkey, and 28 the length. Two 16-byte SGE slots follow at
// 32 and 48. The buffer is built at least 64 bytes long so both slots fit, then resized to size:
// size 32 drops both slots, and a larger size pads with zeros.
std::vector<uint8_t> wqe_bytes(const wqe_s& w, size_t size = 64) {
    std::vector<uint8_t> b(size > 64 ? size : 64);
    for (int i = 0; i < 8; i++) b[i] = static_cast<uint8_t>(w.write_id >> (8 * i));
    b[8] = static_cast<uint8_t>(w.op | (w.imm ? 0x40 : 0));
    b[9] = w.sges;
    put_be(b, 16, w.remote_va, 8);
    put_be(b, 24, w.rkey, 4);
    put_be(b, 28, w.len, 4);
    for (int s = 0; s < 2; s++) {
        put_be(b, 32 + 16 * s, w.va[s], 8);
        put_be(b, 40 + 16 * s, w.sge_len[s], 4);
        put_be(b, 44 + 16 * s, w.lkey[s], 4);
    }
    b.resize(size);
    return b;
}

// Entry n of a test ring: a one-SGE write that names n everywhere.
wqe_s numbered(uint32_t n) {
    // Every field is offset by n, so each column of a dumped row shows which entry it came from;
    // write_id is n + 1, so entry 0 prints 0x1.
    wqe_s w;
    w.len = 0x100 + n;
    w.remote_va = 0x7f00 + n;
    w.rkey = 0x50 + n;
    w.write_id = n + 1;
    w.va[0] = 0x1000 + n;
    w.sge_len[0] = 0x100 + n;
    w.lkey[0] = 0x1230 + n;
    return w;
}

// Two lowercase hex digits per byte; h holds two digits plus the terminating NUL.
std::string hex_of(const std::vector<uint8_t>& b) {
    std::string s;
    char h[3];
    for (uint8_t c : b) {
        snprintf(h, sizeof(h), "%02x", c);
        s += h;
    }
    return s;
}

// Entries are 64 bytes each, so entry n starts at byte 64 * n, and 16 entries give the 1024 bytes
// the copy request is expected to name.
std::vector<uint8_t> ring_bytes(uint32_t entries) {
    std::vector<uint8_t> ring;
    for (uint32_t n = 0; n < entries; n++) {
        const std::vector<uint8_t> e = wqe_bytes(numbered(n));
        ring.insert(ring.end(), e.begin(), e.end());
    }
    return ring;
}

// Pads s with blanks to width w; a longer s is returned whole, so an overwide value shifts later
// columns instead of being cut.
std::string cell(const std::string& s, size_t w) { return s + std::string(s.size() < w ? w - s.size() : 0, ' '); }

// The row the dump prints for numbered(n).
std::string numbered_row(uint32_t n) {
    char h[7][24];
    snprintf(h[0], sizeof(h[0]), "%u", 0x100 + n);
    snprintf(h[1], sizeof(h[1]), "0x%x", 0x1230 + n);
    snprintf(h[2], sizeof(h[2]), "0x%x", 0x1000 + n);
    snprintf(h[3], sizeof(h[3]), "0x%x", 0x50 + n);
    snprintf(h[4], sizeof(h[4]), "0x%x", 0x7f00 + n);
    snprintf(h[5], sizeof(h[5]), "0x%x", n + 1);
    // Length appears twice, once for the WQE and once for its SGE, both 0x100 + n in decimal; n =
    // 0 gives 256, 0x1230, 256, 0x1000, 0x50, 0x7f00, 0x1.
    return cell(std::to_string(n), 6) + cell("write", 12) + cell("1", 7) + cell(h[0], 9) + cell(h[1], 12) +
           cell(h[0], 9) + cell(h[2], 17) + cell(h[3], 13) + cell(h[4], 17) + cell(h[5], 10);
}

// Splits on '\n' and drops the separators; a text ending in '\n' gives no empty last element, and
// an empty text gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1) {
        out.push_back(text.substr(from, nl - from));
    }
    if (from < text.size()) out.push_back(text.substr(from));
    return out;
}

// The request log lines of EDMA_COPY_COMMAND.
std::vector<std::string> edma_requests() {
    // Keeps log lines carrying both the copy opcode and endpoint 18; the blanks around each token
    // stop a longer value such as ep=180 from matching.
    char op[32];
    snprintf(op, sizeof(op), " op=0x%x ", k_edma_copy_msg.opcode);
    std::vector<std::string> out;
    for (const std::string& l : lines_of(emu::ctl("log 0"))) {
        if (l.find(op) != std::string::npos && l.find(" ep=18 ") != std::string::npos) out.push_back(l);
    }
    return out;
}

// A little-endian field of a logged request's data.
uint64_t logged_u64(const std::string& line, size_t offset) {
    // Reads 8 bytes of the hex after "data=" starting at byte offset, folding from byte 7 down so
    // byte 0 ends lowest; the data must hold at least offset + 8 bytes, or substr or stoul throws.
    const std::string hex = line.substr(line.find("data=") + 5);
    uint64_t v = 0;
    for (int i = 7; i >= 0; i--) v = v << 8 | std::stoul(hex.substr(2 * (offset + i), 2), nullptr, 16);
    return v;
}

using testsupport::open_fds;

class RingWqe : public RdmaCard {
  protected:
    void SetUp() override {
        RdmaCard::SetUp();
        // CopyFailures sets this flag per case, so both SetUp and TearDown clear it to keep it
        // from reaching another test.
        g_ignore_ipc_err = false;
    }
    void TearDown() override { g_ignore_ipc_err = false; }

    // Consumer 7 and producer 9 are passed in that order, and the header shows them as Consumer
    // Index 7 and Producer Index 9; the result lands in rsp.
    int32_t dump(uint8_t qtype, uint32_t ring_type, uint64_t addr, int16_t start, int16_t num, uint32_t entries = 16,
                 uint32_t size = 64) {
        rdma_queue_ring_dump_req_s req;
        req.start_entry_id = start;
        req.num_entry = num;
        return rdma_queue_ring_wqe_dump(card, k_lif_uuid, 1, qtype, "Send Queue - Ring 0", ring_type, addr, entries,
                                        size, 7, 9, req, &rsp);
    }
    std::string lif_error(const std::string& text) const {
        return "NIC/Lif " + card.uuid + " (" + card.bdf + ") / " + k_lif_uuid + " (1) : ERROR - " + text;
    }
    static void host_ring(uint64_t addr, const std::vector<uint8_t>& bytes) {
        // The emulator takes the address in decimal, then a colon, then the bytes as hex.
        emu::ctl({"set", "0", "rdma_host_mem", std::to_string(addr) + ":" + hex_of(bytes)});
    }

    const std::string k_lif_uuid = "01000070-0100-0000-4242-024b56a00100";
    rdma_lif_ring_dump_rsp_s rsp;
};

TEST_F(RingWqe, HostSendRingCopiedAndShown) {
    host_ring(k_host_ring, ring_bytes(16));
    emu::ctl("log clear");
    // Start -1 begins at entry 0, and a count of 3 shows rows 0, 1 and 2.
    ASSERT_EQ(dump(RDMA_QTYPE_SEND, RDMA_RING_HOST, k_host_ring, -1, 3), 0) << rsp.error;
    EXPECT_EQ(rsp.error, "");
    EXPECT_EQ(rsp.status, 0);

    const std::string dashes(110, '-');
    const std::vector<std::string> want = {
        "Queue Ring Information:",
        "Queue Type      : Send Queue - Ring 0",
        "Number of WQEs  : 16",
        "WQE Size        : 64",
        "Producer Index  : 9",
        "Consumer Index  : 7",
        "Ring Address    : 0x7f0000010000",
        dashes,
        cell("Idx", 6) + cell("Operation", 12) + cell("SGEs", 7) + cell("Length", 9) + cell("Local Key", 12) +
            cell("Length", 9) + cell("Virtual", 17) + cell("Remote Key", 13) + cell("Remote", 17) +
            cell("Write Id", 10),
        std::string(55, ' ') + cell("Address", 17) + std::string(13, ' ') + cell("Virtual Address", 17) +
            std::string(10, ' '),
        dashes,
        numbered_row(0),
        numbered_row(1),
        numbered_row(2),
    };
    EXPECT_EQ(lines_of(rsp.output), want);
    // Pins the helper's own output to a literal, so a mistake in numbered_row cannot match an
    // identical mistake in the dump.
    EXPECT_EQ(
        numbered_row(0),
        "0     write       1      256      0x1230      256      0x1000           0x50         0x7f00           0x1"
        "       ");

    const std::vector<std::string> copies = edma_requests();
    // The whole ring arrives in one copy, not one per entry.
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_NE(copies[0].find(" len=56 "), std::string::npos) << copies[0];
    EXPECT_EQ(logged_u64(copies[0], 0) & 0xffff, 1u);
    EXPECT_EQ(logged_u64(copies[0], 8), k_host_ring);
    EXPECT_EQ(logged_u64(copies[0], 16) & 0xff, 1u);
    EXPECT_EQ(logged_u64(copies[0], 24), 0xffffffffu);
    // The copied length is the full ring, 16 entries of 64 bytes, even though only three rows are
    // shown.
    EXPECT_EQ(logged_u64(copies[0], 40), 16u * 64);
}

TEST_F(RingWqe, EntriesSelected) {
    const std::vector<uint8_t> ring = ring_bytes(16);
    std::vector<uint8_t> copy = ring;
    // Card rings are read in place, so every case below reads these same 16 entries.
    ASSERT_EQ(sdk::lib::pal_mem_write(k_card_ring, copy.data(), copy.size()), sdk::lib::PAL_RET_OK);
    struct select_case {
        int16_t start, num;
        std::vector<uint32_t> rows;
    } cases[] = {
        {-1, 3, {0, 1, 2}}, {14, 5, {14, 15}},
        {14, -1, {14, 15}}, {0, 0, {}},
        {16, -1, {}},  // the ring's end: accepted, nothing shown
        {5, 1, {5}},        {-1, -1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {15, -7, {15}},  // any other negative count runs to the end too
    };
    emu::ctl("log clear");
    for (const select_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " " + std::to_string(c.num));
        rsp = {};
        ASSERT_EQ(dump(RDMA_QTYPE_SEND, RDMA_RING_CARD, k_card_ring, c.start, c.num), 0);
        EXPECT_EQ(rsp.error, "");
        const std::vector<std::string> lines = lines_of(rsp.output);
        // Rows begin after 11 lines: 7 description lines, a dash rule, two heading lines and
        // another dash rule. With fewer lines, rows stays empty.
        std::vector<std::string> rows(lines.size() > 11 ? lines.begin() + 11 : lines.end(), lines.end());
        std::vector<std::string> want;
        for (uint32_t n : c.rows) want.push_back(numbered_row(n));
        EXPECT_EQ(rows, want);
        // When nothing is selected, only the 7 description lines appear, with no table heading.
        EXPECT_EQ(lines.size(), c.rows.empty() ? 7u : 11u + c.rows.size()) << "no table without rows";
    }
    EXPECT_EQ(edma_requests().size(), 0u) << "a ring in card memory is read where it is";
}

TEST_F(RingWqe, RefusedRequests) {
    host_ring(k_host_ring, ring_bytes(16));
    struct refuse_case {
        const char* name;
        uint8_t qtype;
        uint32_t ring_type;
        int16_t start;
        uint32_t entries, size;
        int32_t result, status;
        std::string error;
        size_t copies;
    } cases[] = {
        {"start below -1", RDMA_QTYPE_SEND, RDMA_RING_HOST, -25536, 16, 64, -1, 0,
         "Invalid start entry id -25536 for lif\n", 1},
        {"start past the end", RDMA_QTYPE_SEND, RDMA_RING_CARD, 17, 16, 64, -1, 0,
         "Invalid start entry id 17 for lif\n", 0},
        {"receive ring", RDMA_QTYPE_RECV, RDMA_RING_HOST, -1, 16, 64, 0, 0, "Unsupported qtype 4 for lif\n", 1},
        {"completion ring", RDMA_QTYPE_COMPLETION, RDMA_RING_PAGED, -1, 16, 64, 0, 0, "Unsupported qtype 5 for lif\n",
         1},
        {"ring over 64 MiB", RDMA_QTYPE_SEND, RDMA_RING_HOST, -1, 1u << 21, 64, -1, -1,
         "Ring size 134217728 too large for lif\n", 0},
        {"ring size in 64 bits", RDMA_QTYPE_SEND, RDMA_RING_HOST, -1, 0x80000000u, 0x80000000u, -1, -1,
         "Ring size 4611686018427387904 too large for lif\n", 0},
    };
    for (const refuse_case& c : cases) {
        SCOPED_TRACE(c.name);
        emu::ctl("log clear");
        rsp = {};
        EXPECT_EQ(dump(c.qtype, c.ring_type, k_host_ring, c.start, 3, c.entries, c.size), c.result);
        EXPECT_EQ(rsp.status, c.status);
        EXPECT_EQ(rsp.error, lif_error(c.error));
        EXPECT_EQ(rsp.output.rfind("Queue Ring Information:\n", 0), 0u);
        EXPECT_EQ(rsp.output.find("Idx"), std::string::npos);
        EXPECT_EQ(edma_requests().size(), c.copies);
    }
}

TEST_F(RingWqe, CopyFailures) {
    const std::string prefix = "NIC " + card.uuid + " (" + card.bdf + ") : ";
    struct fail_case {
        const char* name;
        std::string fault;
        bool ignore;
        std::string error;
    } cases[] = {
        {"short reply", "size 8", false,
         "ERROR - EDMA_COPY_COMMAND IPC response size 8 doesn't match expected size 16\n"},
        {"short reply, errors ignored", "size 8", true,
         "ERROR - EDMA_COPY_COMMAND IPC response size 8 doesn't match expected size 16\n"},
        {"card errno", "errno 5", false, "ERROR - Failed to get EDMA copy command, err : 5\n"},
        {"bad status", "status 7", false, "ERROR - Failed to get EDMA copy command, status : 7\n"},
    };
    for (const fail_case& c : cases) {
        SCOPED_TRACE(c.name);
        emu::ctl("fault clear");
        emu::ctl(emu::fault(0, k_edma_copy_msg, c.fault));
        // With errors ignored, a short reply fails exactly as when errors are not ignored.
        g_ignore_ipc_err = c.ignore;
        rsp = {};
        // Counting descriptors before and after shows whether the channel opened for the exchange
        // is left open.
        const size_t fds = open_fds();
        EXPECT_EQ(dump(RDMA_QTYPE_SEND, RDMA_RING_HOST, k_host_ring, -1, 3), -1);
        EXPECT_EQ(open_fds(), fds) << "the channel is closed after a failed exchange";
        EXPECT_EQ(rsp.status, -1);
        EXPECT_EQ(rsp.error, prefix + c.error);
        // Only the 7 description lines remain, because the failed copy leaves no entries to print.
        EXPECT_EQ(lines_of(rsp.output).size(), 7u) << "the description only";
    }
    emu::ctl("fault clear");
}

TEST_F(RingWqe, TableRows) {
    wqe_s imm = numbered(0);
    imm.imm = true;
    wqe_s two = numbered(1);
    two.sges = 2;
    two.va[1] = 0xabc;
    two.sge_len[1] = 77;
    two.lkey[1] = 0xdef;
    wqe_s three = numbered(2);
    three.sges = 3;
    // The write id prints without a leading zero, as 0x102030405060708.
    three.write_id = 0x0102030405060708;
    wqe_s read = numbered(3);
    read.op = 2;
    std::vector<uint8_t> ring;
    for (const wqe_s& w : {imm, two, three, read, numbered(4)}) {
        const std::vector<uint8_t> e = wqe_bytes(w);
        ring.insert(ring.end(), e.begin(), e.end());
    }
    ASSERT_EQ(sdk::lib::pal_mem_write(k_card_ring, ring.data(), ring.size()), sdk::lib::PAL_RET_OK);
    // Start -1 with count -1 asks for all 5 entries; the read at entry 3 stops the table, so
    // numbered(4) is never shown.
    EXPECT_EQ(dump(RDMA_QTYPE_SEND, RDMA_RING_CARD, k_card_ring, -1, -1, 5), 0);
    const std::vector<std::string> lines = lines_of(rsp.output);
    // That gives 11 header lines plus rows 0, 1 and 2.
    ASSERT_EQ(lines.size(), 14u) << rsp.output;
    EXPECT_EQ(lines[11].substr(0, 18), "0     write-imm   ");
    // Two SGEs show the second slot.
    EXPECT_EQ(lines[12].substr(0, 72), "1     write       2      257      0xdef       77       0xabc            ");
    // Three show no local columns: the remote key follows the length.
    EXPECT_EQ(lines[13], "2     write       3      258      0x52         0x7f02           0x102030405060708");
    // An operation other than an RDMA write ends the table; what came before stays.
    EXPECT_EQ(rsp.error, lif_error("Unsupported operation 2 for lif\n"));
}

TEST_F(RingWqe, ShortEntriesReadNoFurther) {
    // 32-byte entries hold no SGE: the slots past the entry read as zeros.
    std::vector<uint8_t> ring;
    for (uint32_t n = 0; n < 4; n++) {
        const std::vector<uint8_t> e = wqe_bytes(numbered(n), 32);
        ring.insert(ring.end(), e.begin(), e.end());
    }
    ASSERT_EQ(sdk::lib::pal_mem_write(k_card_ring, ring.data(), ring.size()), sdk::lib::PAL_RET_OK);
    // Start 3 with count -1 on a ring of 4 entries of 32 bytes selects only entry 3.
    EXPECT_EQ(dump(RDMA_QTYPE_SEND, RDMA_RING_CARD, k_card_ring, 3, -1, 4, 32), 0);
    const std::vector<std::string> lines = lines_of(rsp.output);
    ASSERT_EQ(lines.size(), 12u) << rsp.output;
    // Entry 3's length is 0x100 + 3 = 259, while its SGE columns show the zeros that fill the
    // absent slot.
    EXPECT_EQ(lines[11].substr(0, 72), cell("3", 6) + cell("write", 12) + cell("1", 7) + cell("259", 9) +
                                           cell("0x0", 12) + cell("0", 9) + cell("0x0", 17));
}

}  // namespace
