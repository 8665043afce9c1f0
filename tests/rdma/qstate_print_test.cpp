// Text and JSON blocks of a queue's decoded state, and the queue-pair
// statistics text, from records filled by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "commands/rdma/rdma_qstate_print.h"
#include "commands/rdma/rdma_qstate_stats.h"
#include "tests/rdma/out_test_util.h"

namespace {

namespace pt = boost::property_tree;
using rdmatest::fields_json;
using rdmatest::fields_text;

// A value line of the blocks with a two-blank indent: the " : " stands 58
// columns after the indent whatever the nesting.
std::string at58(const std::string& head, const std::string& value) {
    // The head includes its two-blank indent and is padded to 60 characters before " : ", so head
    // may be at most 60 long; "  Queue state" (13 characters) gets 47 blanks.
    return head + std::string(2 + 58 - head.size(), ' ') + " : " + value + "\n";
}

std::string cat(std::initializer_list<std::string> lines) {
    std::string out;
    for (const std::string& l : lines) out += l;
    return out;
}

// The fixture record of the send-queue status.
rdma_sq_status_s sq_fixture() {
    // Value-initialised, so every field the fixture does not set is zero.
    rdma_sq_status_s s{};
    s.state = 4;
    s.header_template_addr = 0x1840000;
    s.header_template_size = 66;
    s.num_ring = 3;
    // A ring pair prints reversed as producer/consumer: {0x0403, 0x0201} shows as 513/1027, and
    // {2, 5} as 5/2.
    s.ring_status[0] = {0x0403, 0x0201};
    s.ring_status[1] = {2, 5};
    s.ring_status[2] = {0, 0};
    s.tx.sq_drained = 1;
    s.tx.rrq_pindex = 3;
    s.tx.rrq_cindex = 1;
    s.tx.tx_psn = 1000;
    // The TX side is error-disabled, so its reason bitmap is printed; 0x8000000001 needs more than
    // 32 bits.
    s.tx.err_disabled = 1;
    s.tx.err_dis_reason = 0x8000000001;
    s.tx.ssn = 77;
    s.rx.rrq_base_addr = 0xabc00;
    s.rx.rrq_pindex = 3;
    s.rx.rrq_cindex = 1;
    s.rx.sq_drained = 1;
    s.rx.bktrack_in_progress = true;
    s.rx.err_dis_reason = 4;  // not error-disabled: not shown
    s.rx.msn = 12;
    s.dcqcn_status.valid = 1;
    s.dcqcn_status.target_rate = 100;
    s.dcqcn_status.max_rate_reached = 1;
    // 1 << 40 must print in full as 1099511627776.
    s.dcqcn_status.curr_available_tokens = 1ull << 40;
    return s;
}

TEST(QstatePrint, SendQueueState) {
    const std::string out = fields_text([](out_fields_s& o) { rdma_sq_status_fields(o, sq_fixture(), "  "); });
    // Ring status nests inside the TX block after the PSN; the three rings take the labels SQ,
    // Backtrack and Timer in that order.
    const std::string want = cat({
        at58("  Queue state", "ready-to-send"),
        at58("  Header template address", "0x1840000"),
        at58("  Header template size (in bytes)", "66"),
        "  Requester TX status :\n",
        at58("    Queue drained", "true"),
        at58("    Remote read queue producer index/consumer index", "3/1"),
        at58("    Next Packet Sequence Number (PSN) to be transmitted", "1000"),
        "    Queue ring status : \n",
        at58("      SQ ring producer index/consumer index", "513/1027"),
        at58("      Backtrack ring producer index/consumer index", "5/2"),
        at58("      Timer ring producer index/consumer index", "0/0"),
        at58("    Error disabled", "true"),
        at58("    Error disabled reason bitmap", "0x8000000001"),
        at58("    Send Sequence Number (SSN)", "77"),
        "  Requester RX status :\n",
        at58("    Remote read queue base address", "0xabc00"),
        at58("    Remote read queue producer index/consumer index", "3/1"),
        at58("    Queue drained", "true"),
        at58("    Backtrack in progress", "true"),
        at58("    Message Sequence Number (MSN)", "12"),
        "  DCQCN status : \n",
        at58("    Target rate", "100"),
        at58("    Max rate reached", "True"),
        at58("    Current available tokens", "1099511627776"),
    });
    EXPECT_EQ(out, want);
    // one literal line, to pin the column
    EXPECT_NE(out.find("\n    Queue drained                                            : true\n"), std::string::npos);
}

TEST(QstatePrint, ReceiveQueueState) {
    rdma_rq_status_s s{};
    s.state = 7;
    // Only six ring lines are expected, one per fixed RQ ring label, although num_ring claims
    // nine.
    s.num_ring = 9;  // more rings than the record's six slots
    // Ring r holds {r, 10 + r} and prints as (10 + r)/r, for example 12/2 for the ACK-NAK ring.
    for (int r = 0; r < 6; r++) s.ring_status[r] = {uint16_t(r), uint16_t(10 + r)};
    // 0x34 and 0x12 print in decimal as 52/18.
    s.rx.proxy_pindex = 0x34;
    s.rx.conf_cindex = 0x12;
    s.rx.err_disabled = 1;
    s.rx.err_dis_reason = 0x10000000;
    s.tx.err_dis_reason = 0x7f;  // not error-disabled: not shown
    const std::string out = fields_text([&](out_fields_s& o) { rdma_rq_status_fields(o, s, "  "); });
    const std::string want = cat({
        at58("  Queue state", "error"),
        "  Responder TX status :\n",
        "    Queue ring status : \n",
        at58("      RQ ring producer index/consumer index", "10/0"),
        at58("      RSQ ring producer index/consumer index", "11/1"),
        at58("      ACK-NAK ring producer index/consumer index", "12/2"),
        at58("      Backtrack ring producer index/consumer index", "13/3"),
        at58("      DCQCN rate compute ring producer index/consumer index", "14/4"),
        at58("      DCQCN timer ring producer index/consumer index", "15/5"),
        "  Responder RX status :\n",
        at58("    Proxy producer index/speculative consumer index", "52/18"),
        at58("    Error disabled", "true"),
        at58("    Error disabled reason bitmap", "0x10000000"),
    });
    EXPECT_EQ(out, want);
}

TEST(QstatePrint, StateNamesAndEmptyRings) {
    // States 2, 5 and 7 all read "error"; with an empty indent, the 11-character "Queue state"
    // takes 47 blanks, reaching column 58.
    for (uint8_t st : {2, 5, 7}) {
        rdma_sq_status_s s{};
        s.state = st;
        const std::string out = fields_text([&](out_fields_s& o) { rdma_sq_status_fields(o, s, ""); });
        EXPECT_EQ(out.substr(0, out.find('\n')), std::string("Queue state") + std::string(47, ' ') + " : error");
        // no rings: the heading alone; no DCQCN without valid
        EXPECT_NE(out.find("  Queue ring status : \nRequester RX status :\n"), std::string::npos) << out;
        // dcqcn_status.valid is zero, so no DCQCN line is printed at all, not even the heading.
        EXPECT_EQ(out.find("DCQCN"), std::string::npos);
    }
}

TEST(QstatePrint, DcqcnBlocks) {
    rdma_dcqcn_status_s st{};
    st.valid = 1;
    // With valid set but every value zero, the status block prints only its heading.
    std::string out = fields_text([&](out_fields_s& o) { rdma_dcqcn_status_fields(o, st, "  "); });
    EXPECT_EQ(out, "  DCQCN status : \n");

    rdma_dcqcn_conf_s sp{};
    sp.cnp_dscp = 46;
    sp.clamp_target_rate_alpha_time_increase_enable = true;
    sp.token_bucket_size = 1ull << 33;
    // The conf block prints every field, zeros included: the PCP priority line shows 0.
    out = fields_text([&](out_fields_s& o) { rdma_dcqcn_conf_fields(o, sp, "  "); });
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) lines.push_back(l + "\n");
    // Twenty-one lines: the heading plus twenty fields.
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_EQ(lines[0], "  DCQCN spec : \n");
    EXPECT_EQ(lines[1], at58("    CNP PCP priority", "0"));
    EXPECT_EQ(lines[2], at58("    CNP DSCP value", "46"));
    EXPECT_EQ(lines[6], at58("    Rate reduce internval", "0"));
    EXPECT_EQ(lines[12], at58("    Clamp target rate enable", "false"));
    EXPECT_EQ(lines[13], at58("    Clamp target rate alpha times increase enable", "true"));
    // 1 << 33 prints as 8589934592.
    EXPECT_EQ(lines[20], at58("    Token bucket size", "8589934592"));
}

TEST(QstatePrint, QueuePairStatistics) {
    rdma_sq_stats_s sq{};
    rdma_rq_stats_s rq{};
    // With all counters zero and the flag's low bit set, only the four headings remain; the
    // receive flag 0x301 has low byte 0x01.
    std::string out = fields_text([&](out_fields_s& o) {
        rdma_sq_stats_fields(o, sq, 1, "> ");
        rdma_rq_stats_fields(o, rq, 0x301, "> ");
    });
    EXPECT_EQ(out,
              "> Requester TX statistics:\n> Requester RX statistics:\n"
              "> Responder TX statistics:\n> Responder RX statistics:\n");

    sq.tx.num_byte = ~0ull;
    sq.rx.num_packets_with_ecn_marking = 36;
    sq.tx.rsvd_17 = 17;               // reported nowhere
    sq.dcqcn_stats.num_cnp_rcvd = 4;  // valid clear: not printed
    // With the flag, only nonzero counters print: the all-ones byte count and the ECN count, under
    // headings that are always printed.
    out = fields_text([&](out_fields_s& o) { rdma_sq_stats_fields(o, sq, 1, ""); });
    EXPECT_EQ(out, "Requester TX statistics:\n" + std::string(2, ' ') + "Number of bytes" + std::string(45, ' ') +
                       " : 18446744073709551615\nRequester RX statistics:\n  Number of packets with ECN marking" +
                       std::string(26, ' ') + " : 36\n");

    // Without the flag every reported position prints, and only those.
    out = fields_text([&](out_fields_s& o) { rdma_sq_stats_fields(o, sq, 0, ""); });
    // Two headings, 21 TX counters and 9 RX counters; the value 17 set in rsvd_17 appears nowhere.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1 + 21 + 1 + 9);
    EXPECT_EQ(out.find(" : 17\n"), std::string::npos);
    EXPECT_EQ(out.find("DCQCN"), std::string::npos);

    // Only the flag's low 8 bits count.
    rq.cts_rsq_overflow = 40;
    rq.dcqcn_stats.valid = 1;
    rq.dcqcn_stats.num_cnp_processed = 6;
    // 0x100 has a zero low byte, so this call behaves like flag 0 and prints every counter,
    // including the DCQCN block because valid is set.
    out = fields_text([&](out_fields_s& o) { rdma_rq_stats_fields(o, rq, 0x100, ""); });
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    // TX heading plus 16, RX heading plus 19, DCQCN heading plus 6: lines[36] is the last RX
    // counter and lines[43] the last DCQCN counter.
    ASSERT_EQ(lines.size(), 1u + 16 + 1 + 19 + 1 + 6);
    EXPECT_EQ(lines[36], "  Number of CTS RSQ ring overlow packets" + std::string(22, ' ') + " : 40");
    EXPECT_EQ(lines[37], "DCQCN statistics:");
    EXPECT_EQ(lines[43], "  Number of congestion notification packets processed" + std::string(9, ' ') + " : 6");
    // Under flag 1, the two nonzero counters remain, and the DCQCN heading still prints because
    // valid is set.
    out = fields_text([&](out_fields_s& o) { rdma_rq_stats_fields(o, rq, 1, ""); });
    EXPECT_EQ(out, "Responder TX statistics:\nResponder RX statistics:\n  Number of CTS RSQ ring overlow packets" +
                       std::string(22, ' ') + " : 40\nDCQCN statistics:\n" +
                       "  Number of congestion notification packets processed" + std::string(9, ' ') + " : 6\n");
}

std::vector<std::string> keys_of(const pt::ptree& t) {
    // Children keep their ptree order, so comparing key lists also checks the output order.
    std::vector<std::string> out;
    for (const auto& kid : t) out.push_back(kid.first);
    return out;
}

TEST(QstateJson, SendConfHasFourRings) {
    rdma_sq_conf_s s{};
    s.total = 1;
    s.host = 1;
    s.rings[0] = {0, 3};
    s.congestion_mgmt_type = 1;
    s.dcqcn_cfg_id = 0;
    // Only ring 0 is set, yet four rings are emitted; {0, 3} shows the second member as
    // class_of_service, and congestion type 1 names DCQCN.
    const pt::ptree t = fields_json([&](out_fields_s& o) { rdma_sq_conf_fields(o, 9, s); });
    EXPECT_EQ(keys_of(t),
              (std::vector<std::string>{"queue_id", "protection_domain", "destination_queue_pair", "num_local_ring",
                                        "num_host_ring", "queue_ring_spec", "work_queue_entry_size",
                                        "max_num_work_queue_entry", "path_mtu", "requester_read_queue_size",
                                        "completion_queue_id", "congestion_control_protocol", "max_error_retry_count",
                                        "max_rnr_retry_count", "dcqcn_spec"}));
    const pt::ptree& rings = t.get_child("queue_ring_spec.ring");
    ASSERT_EQ(rings.size(), 4u);
    EXPECT_EQ(rings.begin()->second.get<std::string>("class_of_service"), "3");
    EXPECT_EQ(t.get<std::string>("queue_id"), "9");
    EXPECT_EQ(t.get<std::string>("congestion_control_protocol"), "DCQCN");
    // dcqcn_spec carries 21 entries even with profile id 0.
    EXPECT_EQ(t.get_child("dcqcn_spec").size(), 21u);
    EXPECT_EQ(t.get<std::string>("dcqcn_spec.dcqcn_profile_id"), "0");
    EXPECT_EQ(t.get<std::string>("dcqcn_spec.clamp_target_rate_enable"), "false");
}

TEST(QstateJson, StatusBlocks) {
    rdma_sq_status_s s = sq_fixture();
    s.rx.err_disabled = 0;
    s.rx.err_dis_reason = 0xff;  // reason bits of a queue that is not error-disabled
    s.dcqcn_status = {};         // no DCQCN
    // Unlike the text, the JSON keeps the dcqcn_status block when DCQCN is cleared, and it reports
    // a zero reason bitmap when the side is not error-disabled, whatever reason bits are stored.
    const pt::ptree t = fields_json([&](out_fields_s& o) { rdma_sq_status_fields(o, s, ""); });
    EXPECT_EQ(keys_of(t), (std::vector<std::string>{"queue_state", "header_template_address", "header_template_size",
                                                    "requester_tx_status", "requester_rx_status", "dcqcn_status"}));
    EXPECT_EQ(t.get<std::string>("requester_rx_status.error_disabled"), "false");
    EXPECT_EQ(t.get<std::string>("requester_rx_status.error_disabled_reason_bitmap"), "0");
    // 0x8000000001 is 2^39 + 1 = 549755813889 in decimal.
    EXPECT_EQ(t.get<std::string>("requester_tx_status.error_disabled_reason_bitmap"), "549755813889");
    EXPECT_EQ(keys_of(t.get_child("requester_rx_status")).at(3), "queue_drained");
    EXPECT_EQ(keys_of(t.get_child("requester_rx_status")).at(4), "backtrack_in_progress");
    const pt::ptree& rings = t.get_child("requester_tx_status.queue_ring_status.ring");
    ASSERT_EQ(rings.size(), 3u);
    // 513 is 0x0201, the producer member of ring 0.
    EXPECT_EQ(rings.begin()->second.get<std::string>("producer_index"), "513");
    const pt::ptree& d = t.get_child("dcqcn_status");
    EXPECT_EQ(d.size(), 10u);
    for (const auto& kid : d) {
        // Only the two flag fields render as "false"; every other cleared DCQCN field renders as
        // "0".
        const bool flag = kid.first == "response_rate_limiter_failure" || kid.first == "max_rate_reached";
        EXPECT_EQ(kid.second.data(), flag ? "false" : "0") << kid.first;
    }

    rdma_rq_status_s r{};
    r.state = 6;
    r.rx.proxy_pindex = 200;
    r.rx.conf_cindex = 7;
    const pt::ptree rt = fields_json([&](out_fields_s& o) { rdma_rq_status_fields(o, r, ""); });
    EXPECT_EQ(rt.get<std::string>("queue_state"), "queue-drained");
    // JSON keeps the header template address even at zero, where the text omits it.
    EXPECT_EQ(rt.get<std::string>("header_template_address"), "0");
    // With no rings, the ring node is present but empty.
    EXPECT_EQ(rt.get<std::string>("responder_tx_status.queue_ring_status.ring"), "");  // no rings
    const pt::ptree& proxy = rt.get_child("responder_rx_status.proxy_speculative_ring");
    // The key "producer index" contains a blank and is matched as printed; it comes before
    // consumer_index.
    EXPECT_EQ(keys_of(proxy), (std::vector<std::string>{"producer index", "consumer_index"}));
    EXPECT_EQ(proxy.get<std::string>("producer index"), "200");
    EXPECT_EQ(rt.get_child("dcqcn_status").size(), 10u);
}

}  // namespace
