// The field dumps of whole send and receive records, from records built in
// card order here: one line per field, every name under its block and
// groups, every value at its full width and never byte-swapped.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "commands/rdma/rdma_qstate_dump.h"
#include "tests/rdma/out_test_util.h"
#include "tests/rdma/rdma_test_util.h"

namespace {

using namespace rdmatest;
namespace pt = boost::property_tree;

// Splits text with getline into lines; a final newline adds no empty element.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Builds the expected dump line: a tab, the path padded to 48 columns, then " : 0x" and hex with
// no leading zeros, so " : 0x" always starts at index 49.
std::string field_line(const std::string& path, const std::string& hex) {
    return "\t" + path + std::string(48 - path.size(), ' ') + " : 0x" + hex;
}

// Returns lines.size() when the line is missing, so a result below the size means the line is
// present.
size_t index_of(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

TEST(RecordDump, SendRecord) {
    std::vector<uint8_t> rec(RDMA_SQ_RECORD_SIZE, 0);
    card_bits_set(rec, 2, 0, 24, 0x123456);          // sqcb2.dst_qp
    // Setting all 24 bits checks that the dump masks the value to its width and shows "ffffff".
    card_bits_set(rec, 1, 128, 24, ones(24));        // sqcb1.tx_psn
    card_bits_set(rec, 0, 64, 16, 0xabcd);           // sqcb0.ring0.pi
    // Bit 448 of block 14 with width 64 covers that block's last eight bytes.
    card_bits_set(rec, 14, 448, 64, 0x0102030405060708);  // sqcb14.pad_7
    // The record is reversed first, because the dump decodes the host's reversed copy.
    const std::string out = fields_text([&](out_fields_s& o) { dump_sq_record(o, reversed(rec).data()); });
    const std::vector<std::string> lines = lines_of(out);
    // Each field gets exactly one line; a send record has 372 fields.
    ASSERT_EQ(lines.size(), 372u);
    for (const std::string& l : lines) EXPECT_EQ(l.find(" : 0x"), 49u) << l;
    EXPECT_EQ(lines[0], field_line("sqcb0.pc", "0"));
    // "abcd" comes out in the order it was written, showing the value is not byte-swapped.
    EXPECT_EQ(lines[9], field_line("sqcb0.ring0.pi", "abcd"));
    EXPECT_EQ(lines[10], field_line("sqcb0.ring0.ci", "0"));
    EXPECT_LT(index_of(lines, field_line("sqcb1.tx_psn", "ffffff")), lines.size());
    EXPECT_LT(index_of(lines, field_line("sqcb2.dst_qp", "123456")), lines.size());
    EXPECT_LT(index_of(lines, field_line("sqcb3.cc.dcqcn_cc.last_cnp_timestamp", "0")), lines.size());
    EXPECT_LT(index_of(lines, field_line("sqcb5.qp_err_dis_rrqwqe_remote_inv_req_err_rcvd", "0")), lines.size());
    EXPECT_EQ(lines[364], field_line("sqcb14.pad_0", "0"));
    // Leading zeros are dropped, so 0x0102030405060708 prints as "102030405060708".
    EXPECT_EQ(lines[371], field_line("sqcb14.pad_7", "102030405060708"));
}

TEST(RecordDump, ReceiveRecordAllOnes) {
    const std::vector<uint8_t> rec(RDMA_RQ_RECORD_SIZE, 0xff);
    // Putting "before" first shows the dump adds no leading line: its first field sits at index 1.
    const std::string out = "before\n" + fields_text([&](out_fields_s& o) { dump_rq_record(o, reversed(rec).data()); });
    const std::vector<std::string> lines = lines_of(out);
    ASSERT_EQ(lines.size(), 1 + 249u);
    EXPECT_EQ(lines[0], "before");
    EXPECT_EQ(lines[1], field_line("rqcb0.pc", "ff"));
    EXPECT_LT(index_of(lines, field_line("rqcb0.dst_qp", "ffffff")), lines.size());
    EXPECT_LT(index_of(lines, field_line("rqcb1.s0.rc.spec_cindex", "ffff")), lines.size());
    EXPECT_LT(index_of(lines, field_line("rqcb3.rc.resp_rx_timestamp", "ffffffffffffffff")), lines.size());
    EXPECT_LT(index_of(lines, field_line("rqcb4.svc.rc.rp_num_max_rate_reached", "ffff")), lines.size());
    // Counting the "before" line, rqcb6.pad_0 lands at index 249 - 9 - 8 + 1 = 233.
    EXPECT_EQ(lines[249 - 9 - 8 + 1], field_line("rqcb6.pad_0", "ffffffffffffffff"));
    // The last pad field is 56 bits wide, so all ones print as 14 hex digits.
    EXPECT_EQ(lines[249], field_line("rqcb7.dcqcn_rq_cb.pad_7", "ffffffffffffff"));
}

TEST(RecordDump, SendBlockJson) {
    std::vector<uint8_t> rec(RDMA_SQ_RECORD_SIZE, 0);
    card_bits_set(rec, 0, 40, 4, 3);        // sqcb0.q.total
    // A 16-bit 0x8000 reads as 32768 in JSON, not as a negative number.
    card_bits_set(rec, 0, 96, 16, 0x8000);  // sqcb0.ring1.pi: a signed 64-bit reading stays positive
    // A full 64-bit field of ones reads as "-1" in JSON.
    card_bits_set(rec, 4, 0, 64, ones(64));  // sqcb4.tx_num_bytes
    const std::vector<uint8_t> rev = reversed(rec);
    const pt::ptree obj = fields_json([&](out_fields_s& o) {
        for (uint32_t k : {0u, 4u}) {
            const rdma_qstate_block_s& b = k_rdma_sq_blocks[k];
            const uint8_t* data = rdma_block(rev.data(), RDMA_SQ_RECORD_SIZE, k);
            // Each block becomes a JSON section keyed by its name.
            out_section(o, {.key = b.name}, [&] { dump_block(o, b, data, b.name); });
        }
    });
    const pt::ptree& b0 = obj.get_child("sqcb0");
    // 72 - 8 - 8 + 1 + 4 = 61 children.
    EXPECT_EQ(b0.size(), 72u - 8 - 8 + 1 + 4);  // the q and ring groups as objects
    EXPECT_EQ(b0.get<std::string>("q.total"), "3");
    const pt::ptree& ring1 = b0.get_child("ring1");
    ASSERT_EQ(ring1.size(), 2u);
    // Children of a ring object keep card order, with pi first.
    EXPECT_EQ(ring1.begin()->first, "pi");
    EXPECT_EQ(ring1.get<std::string>("pi"), "32768");
    EXPECT_EQ(obj.get<std::string>("sqcb4.tx_num_bytes"), "-1");
    EXPECT_EQ(obj.get<std::string>("sqcb4.svc.rc.np_cnp_sent"), "0");
}

}  // namespace
