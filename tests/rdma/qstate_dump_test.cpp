// Raw dumps of the queue records: the text lines of the admin-queue dump and
// the whole queue-pair JSON, from records the emulator's encoder placed.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "commands/rdma/rdma_qstate_dump.h"
#include "commands/rdma/rdma_queue_view.h"
#include "tests/rdma/out_test_util.h"
#include "tests/rdma/rdma_test_util.h"

namespace {

using namespace rdmatest;
namespace pt = boost::property_tree;

// Checks the raw dump of queue records: the text form of the admin-queue record, that every
// record's field names fit the dump's name column, and the JSON tree of one queue pair. Tests
// write fields through the emulator with fields(), read the records back from card memory with
// rdma_record_read at rdma_record_addr, and hand the bytes to the dump functions. Text output is
// captured with fields_text and tree output with fields_json. lines_of splits the output into
// lines, field_line builds the expected line for one field, and keys_of lists a tree's child keys
// in order.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Puts a tab first, then the path padded to 48 columns, then " : 0x" and the hex value; "aqcb0.pc"
// (8 characters) gets 40 spaces, so " : 0x" starts at index 49. The path must be at most 48
// characters.
std::string field_line(const std::string& path, const std::string& hex) {
    return "\t" + path + std::string(48 - path.size(), ' ') + " : 0x" + hex;
}

std::vector<std::string> keys_of(const pt::ptree& t) {
    std::vector<std::string> out;
    for (const auto& kid : t) out.push_back(kid.first);
    return out;
}

class QstateDump : public RdmaLif {
  protected:
    void SetUp() override {
        RdmaLif::SetUp();
        // A fixed uuid and hardware id 5 make header() match the block head that the dump prints.
        lif.lif_uuid = "05000070-0100-0000-4242-024b56a00100";
        lif.lif_id = 5;
    }
    std::string header() const { return "NIC/Lif : " + card.uuid + " (" + card.bdf + ") / " + lif.lif_uuid + " (5)"; }
    // Admin queue id as the queue view's raw form reads and shows it.
    std::string aq_dump(uint32_t id) const {
        // Reads one admin record's bytes from entry id of the admin table, then prints the LIF's
        // block head followed by every field of the record.
        uint8_t rec[RDMA_AQ_RECORD_SIZE];
        rdma_record_read(rdma_record_addr(info[RDMA_QTYPE_ADMIN], id), rec, sizeof(rec));
        return fields_text([&](out_fields_s& out) {
            rdma_queue_block_head(out, card, lif);
            dump_record(out, k_rdma_aq_record, rec);
        });
    }

    jvx_lif_info_s lif;
};

TEST_F(QstateDump, AdminRecordLines) {
    // Only admin queue 1 is seeded, so queue 0 reads as all zeros.
    fields(5, "admin", 1, "aqcb0.ring0.pi=0x1234,aqcb0.log_num_wqes=5,aqcb1.num_create_qp=0xbeef");
    struct aq_case {
        const char* name;
        uint32_t id;
        std::vector<std::pair<size_t, std::string>> lines;  // line number, text
    } cases[] = {
        {"zeroed",
         0,
         {{2, field_line("aqcb0.pc", "0")},
          {3, field_line("aqcb0.q.rsvd", "0")},
          {11, field_line("aqcb0.ring0.pi", "0")},
          {12, field_line("aqcb0.ring0.ci", "0")},
          {31, field_line("aqcb1.num_nop", "0")},
          {50, field_line("aqcb1.pad_2", "0")}}},
        {"encoded",
         1,
         {{11, field_line("aqcb0.ring0.pi", "1234")},
          {20, field_line("aqcb0.log_num_wqes", "5")},
          {33, field_line("aqcb1.num_create_qp", "beef")}}},
        // 4 GiB past the table: outside the window, every field all ones
        {"beyond the window",
         0x2000000,
         {{2, field_line("aqcb0.pc", "ff")},
          {20, field_line("aqcb0.log_num_wqes", "1f")},
          {23, field_line("aqcb0.phy_base_addr", "ffffffffffffffff")},
          {50, field_line("aqcb1.pad_2", "ffffffffffffffff")}}},
    };
    for (const aq_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> lines = lines_of(aq_dump(c.id));
        // 51 lines means the header, the rule and 49 field lines.
        ASSERT_EQ(lines.size(), 51u);
        EXPECT_EQ(lines[0], header());
        EXPECT_EQ(lines[1], std::string(105, '-'));
        for (size_t i = 2; i < lines.size(); i++) {
            EXPECT_EQ(lines[i].substr(0, 1), "\t") << i;
            // Index 49 follows from field_line's layout: a 1-character tab plus a 48-column name.
            EXPECT_EQ(lines[i].substr(49, 5), " : 0x") << lines[i];
            if (std::string(c.name) == "zeroed") {
                EXPECT_EQ(lines[i].substr(54), "0") << lines[i];
            }
        }
        // Beyond the window every field, not only the ones named, reads all
        // ones at its own width.
        if (std::string(c.name) == "beyond the window") {
            size_t n = 2;
            for (uint32_t k = 0; k < k_rdma_aq_record.count; k++) {
                const rdma_qstate_block_s& b = k_rdma_aq_record.blocks[k];
                for (uint32_t i = 0; i < b.count; i++, n++) {
                    char hex[20];
                    snprintf(hex, sizeof(hex), "%llx", static_cast<unsigned long long>(ones(b.fields[i].width)));
                    EXPECT_EQ(lines.at(n), field_line(std::string(b.name) + "." + b.fields[i].path, hex));
                }
            }
            // Ending exactly at the line count shows that the walk accounted for every line of the
            // dump.
            EXPECT_EQ(n, lines.size());
        }
        for (const auto& [n, text] : c.lines) EXPECT_EQ(lines.at(n), text);
    }
}

// Every block of every record fits the 48-column name field, so the " : " of
// every line stands in one column.
TEST(QstateDumpLines, EveryNameFitsTheColumn) {
    size_t longest = 0;
    for (const rdma_qstate_record_s* rec : {&k_rdma_sq_record, &k_rdma_rq_record, &k_rdma_aq_record}) {
        // A zero buffer the size of the record makes every field read 0, so each line should have
        // " : 0x0" at index 49.
        std::vector<uint8_t> zero(rec->size, 0);
        std::string out;
        for (uint32_t k = 0; k < rec->count; k++) {
            out += fields_text([&](out_fields_s& o) {
                dump_block(o, rec->blocks[k], rdma_block(zero.data(), rec->size, k), rec->blocks[k].name);
            });
        }
        for (const std::string& l : lines_of(out)) {
            EXPECT_EQ(l.find(" : 0x0"), 49u) << l;
            // The last non-space within the first 49 characters marks where the name ends; 47
            // means the longest name fills columns 1 to 47.
            longest = std::max(longest, l.find_last_not_of(' ', 48));
        }
    }
    EXPECT_EQ(longest, 47u);  // sqcb5.qp_err_dis_rrqwqe_remote_inv_req_err_rcvd
}

TEST_F(QstateDump, QueuePairJson) {
    std::string all_ones;
    // Sets every sqcb3 field to all ones at its width, so each value checked below follows from
    // that width.
    for (const rdma_qstate_field_s& f : k_sqcb3_fields) {
        all_ones += std::string(all_ones.empty() ? "" : ",") + "sqcb3." + f.path + "=" + std::to_string(ones(f.width));
    }
    fields(5, "send", 2, all_ones);
    // These writes touch other blocks of the same pair and leave sqcb3's values in place.
    fields(5, "send", 2, "sqcb0.ring1.ci=7,sqcb4.svc.rc.np_cnp_sent=9");
    fields(5, "receive", 2, "rqcb0.ring5.pi=3,rqcb7.dcqcn_rq_cb.num_cnp_rcvd=0xff");
    rdma_qp_info_s qp{};
    qp.local_qp_id = 2;
    qp.src_ip.af = IP_AF_INET;
    const uint32_t v4 = 0x0a010203;
    memcpy(qp.src_ip.addr, &v4, 4);
    qp.src_port = 4791;
    // The pair's records as the queue-pair view's raw form reads them.
    rdma_qp_raw_s raw;
    raw.sq_addr = rdma_record_addr(info[RDMA_QTYPE_SEND], 2);
    raw.rq_addr = rdma_record_addr(info[RDMA_QTYPE_RECV], 2);
    rdma_record_read(raw.sq_addr, raw.sq, sizeof(raw.sq));
    rdma_record_read(raw.rq_addr, raw.rq, sizeof(raw.rq));
    const pt::ptree q = fields_json([&](out_fields_s& o) { rdma_qp_raw_fields(o, qp, raw); });

    EXPECT_EQ(keys_of(q), (std::vector<std::string>{"local_qp_id", "source_ip_address", "destination_ip_address",
                                                    "source_port", "destination_port", "send_queue", "receive_queue"}));
    EXPECT_EQ(q.get<std::string>("local_qp_id"), "2");
    EXPECT_EQ(q.get<std::string>("source_ip_address"), "10.1.2.3");
    // An unset destination address prints as "-", while the unset port prints as "0".
    EXPECT_EQ(q.get<std::string>("destination_ip_address"), "-");
    EXPECT_EQ(q.get<std::string>("source_port"), "4791");
    EXPECT_EQ(q.get<std::string>("destination_port"), "0");

    const pt::ptree& sq = q.get_child("send_queue");
    std::vector<std::string> want;
    for (int k = 0; k < 15; k++) want.push_back("sqcb" + std::to_string(k));
    EXPECT_EQ(keys_of(sq), want);
    const pt::ptree& cc = sq.get_child("sqcb3.cc.dcqcn_cc");
    EXPECT_EQ(keys_of(sq.get_child("sqcb3")), std::vector<std::string>{"cc"});
    EXPECT_EQ(cc.size(), 24u);
    // -1 is an all-ones field shown as signed; 281474976710655 is 2^48-1, a 48-bit field; 31 is a
    // 5-bit field.
    EXPECT_EQ(cc.get<std::string>("last_cnp_timestamp"), "-1");
    EXPECT_EQ(cc.get<std::string>("cur_avail_tokens"), "281474976710655");
    EXPECT_EQ(cc.get<std::string>("log_sq_size"), "31");
    EXPECT_EQ(sq.get<std::string>("sqcb0.ring1.ci"), "7");
    EXPECT_EQ(sq.get<std::string>("sqcb4.svc.rc.np_cnp_sent"), "9");
    // Only the rc group of svc appears, with its four counters in this order.
    EXPECT_EQ(keys_of(sq.get_child("sqcb4.svc.rc")),
              (std::vector<std::string>{"tx_num_read_req_msgs", "tx_num_atomic_fna_msgs", "tx_num_atomic_cswap_msgs",
                                        "np_cnp_sent"}));
    EXPECT_EQ(keys_of(sq.get_child("sqcb9")),
              (std::vector<std::string>{"pad_0", "pad_1", "pad_2", "pad_3", "pad_4", "pad_5", "pad_6", "pad_7"}));

    const pt::ptree& rq = q.get_child("receive_queue");
    want.clear();
    for (int k = 0; k < 8; k++) want.push_back("rqcb" + std::to_string(k));
    EXPECT_EQ(keys_of(rq), want);
    const std::vector<std::string> rqcb0 = keys_of(rq.get_child("rqcb0"));
    ASSERT_GE(rqcb0.size(), 10u);
    // The first ten keys of rqcb0 fix the order of its fields, its six rings and its pad.
    EXPECT_EQ(std::vector<std::string>(rqcb0.begin(), rqcb0.begin() + 10),
              (std::vector<std::string>{"pc", "q", "ring0", "ring1", "ring2", "ring3", "ring4", "ring5", "rsvd",
                                        "bt_s3_done"}));
    EXPECT_EQ(rq.get<std::string>("rqcb0.ring5.pi"), "3");
    EXPECT_EQ(keys_of(rq.get_child("rqcb0.ring5")), (std::vector<std::string>{"pi", "ci"}));
    EXPECT_EQ(keys_of(rq.get_child("rqcb7")), std::vector<std::string>{"dcqcn_rq_cb"});
    EXPECT_EQ(rq.get_child("rqcb7.dcqcn_rq_cb").size(), 9u);
    EXPECT_EQ(rq.get<std::string>("rqcb7.dcqcn_rq_cb.num_cnp_rcvd"), "255");
    EXPECT_EQ(keys_of(rq.get_child("rqcb1.s0.rc")),
              (std::vector<std::string>{"pad", "spec_cindex", "rsq_pindex", "rd_atomic_req_rcvd"}));
    EXPECT_EQ(rq.get<std::string>("rqcb1.pad"), "0");  // the block's own pad, beside the group's
}

}  // namespace
