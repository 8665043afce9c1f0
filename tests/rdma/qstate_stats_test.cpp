// The statistics records' positions, labels and JSON keys: which positions
// each output reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "commands/rdma/rdma_qstate_stats.h"
#include "tests/rdma/out_test_util.h"

namespace {

namespace pt = boost::property_tree;

// A record whose position p holds 1000 + p.
template <class T>
T numbered() {
    // Word p of the record gets 1000 + p, so any printed value identifies the word it came from.
    // Trailing bytes past the last whole 8-byte word are left unset.
    T rec;
    uint64_t* words = reinterpret_cast<uint64_t*>(&rec);
    for (size_t p = 0; p < sizeof(T) / 8; p++) words[p] = 1000 + p;
    return rec;
}

// Positions (value - 1000) of an object's values, in key order.
std::vector<uint64_t> positions(const pt::ptree& obj) {
    std::vector<uint64_t> out;
    // This turns each printed value back into its word position, so "1021" becomes 21.
    for (const auto& kid : obj) out.push_back(std::stoull(kid.second.data()) - 1000);
    return out;
}

// This expands inclusive spans: {{0, 2}, {5, 5}} gives 0, 1, 2, 5.
std::vector<uint64_t> range(std::initializer_list<std::pair<uint64_t, uint64_t>> spans) {
    std::vector<uint64_t> out;
    for (auto [a, b] : spans) {
        for (uint64_t p = a; p <= b; p++) out.push_back(p);
    }
    return out;
}

TEST(QstateStats, RequesterJsonReportsItsPositions) {
    // rec is static so the captureless lambda passed to fields_json can refer to it.
    static rdma_sq_stats_s rec = numbered<rdma_sq_stats_s>();
    rec.dcqcn_stats.valid = 0;  // position 38: not read; the block is written all the same
    const pt::ptree obj = rdmatest::fields_json([](out_fields_s& o) { rdma_sq_stats_fields(o, rec, 0, ""); });
    std::vector<std::string> keys;
    for (const auto& kid : obj) keys.push_back(kid.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"requester_tx_statistics", "requester_rx_statistics", "dcqcn_stats"}));
    // Requester TX leaves out position 17, and RX leaves out 28 to 30 and 35. Positions 22, 23 and
    // 37 appear in no section. Values are compared in key order, so reordered keys fail as well.
    EXPECT_EQ(positions(obj.get_child("requester_tx_statistics")), range({{0, 16}, {18, 21}}));
    EXPECT_EQ(positions(obj.get_child("requester_rx_statistics")), range({{24, 27}, {31, 34}, {36, 36}}));
    EXPECT_EQ(positions(obj.get_child("dcqcn_stats")), range({{39, 44}}));
    EXPECT_EQ(obj.get<std::string>("requester_tx_statistics.num_cnp_sent"), "1021");
    EXPECT_EQ(obj.get<std::string>("requester_rx_statistics.num_byte"), "1024");
    EXPECT_EQ(obj.get<std::string>("dcqcn_stats.num_cnp_processed"), "1044");
}

TEST(QstateStats, ResponderJsonReportsItsPositions) {
    static rdma_rq_stats_s rec = numbered<rdma_rq_stats_s>();
    // If all-ones cts_rsq_overflow reached the JSON, the RX position list would no longer match.
    rec.cts_rsq_overflow = ~0ull;
    const pt::ptree obj = rdmatest::fields_json([](out_fields_s& o) { rdma_rq_stats_fields(o, rec, 0, ""); });
    std::vector<std::string> keys;
    for (const auto& kid : obj) keys.push_back(kid.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"responder_tx_statistics", "responder_rx_statistics", "dcqcn_stats"}));
    EXPECT_EQ(positions(obj.get_child("responder_tx_statistics")), range({{0, 15}}));
    // position 40 is text only
    EXPECT_EQ(positions(obj.get_child("responder_rx_statistics")), range({{18, 35}}));
    EXPECT_EQ(positions(obj.get_child("dcqcn_stats")), range({{42, 47}}));
    EXPECT_EQ(obj.get<std::string>("responder_tx_statistics.num_rp_max_rate_hit"), "1015");
    EXPECT_EQ(obj.get<std::string>("responder_rx_statistics.num_duplicate_read_atomic_drop_pkt"), "1035");
}

// Labels and keys as the card names them; one table serves text and JSON.
TEST(QstateStats, SectionsAndLabels) {
    // Each section carries a text title and a JSON key, plus a table of lines pairing a label with
    // a key.
    EXPECT_STREQ(k_rdma_sq_stats_sections[0].title, "Requester TX statistics:");
    EXPECT_STREQ(k_rdma_sq_stats_sections[1].key, "requester_rx_statistics");
    EXPECT_STREQ(k_rdma_rq_stats_sections[0].title, "Responder TX statistics:");
    EXPECT_STREQ(k_rdma_dcqcn_stats_section.key, "dcqcn_stats");
    const rdma_stat_section_s& rx = k_rdma_rq_stats_sections[1];
    EXPECT_STREQ(rx.lines[rx.count - 1].label, "Number of CTS RSQ ring overlow packets");
    // A null key keeps a line out of JSON, as position 40 was kept out in the responder test.
    EXPECT_EQ(rx.lines[rx.count - 1].key, nullptr);
    EXPECT_STREQ(rx.lines[7].label, "Number of SEND msgs with invalid remote key errors");
    EXPECT_STREQ(k_rdma_sq_stats_sections[0].lines[7].label, "Number of send msgs invalid remote key errors");
    // the longest label still fits the 60 columns of the text lines
    size_t longest = 0;
    for (const rdma_stat_section_s* s :
         {&k_rdma_sq_stats_sections[0], &k_rdma_sq_stats_sections[1], &k_rdma_rq_stats_sections[0],
          &k_rdma_rq_stats_sections[1], &k_rdma_dcqcn_stats_section}) {
        // A fresh set per section means keys must be unique within a section but may repeat across
        // sections.
        std::set<std::string> keys;
        for (uint32_t i = 0; i < s->count; i++) {
            longest = std::max(longest, strlen(s->lines[i].label));
            if (s->lines[i].key) {
                EXPECT_TRUE(keys.insert(s->lines[i].key).second) << s->lines[i].key;
            }
        }
    }
    // The check is for equality rather than at most 60, so changing which label is widest also
    // fails here.
    EXPECT_EQ(longest, 59u);
}

}  // namespace
