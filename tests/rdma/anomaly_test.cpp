// The receive- and send-queue anomaly rules over records the emulator's
// encoder placed: each rule's text line and JSON form, the index readings,
// the queues that are skipped, and what is counted.
#include <gtest/gtest.h>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/runtime/output.h"
#include "commands/rdma/rdma_anomaly.h"
#include "tests/rdma/out_test_util.h"
#include "tests/rdma/rdma_test_util.h"

namespace {

using namespace rdmatest;
namespace pt = boost::property_tree;

// A JSON node as comparable text: a value as it is, an object as
// "{key=value,...}" (its children flattened the same way).
std::string flat(const pt::ptree& node) {
    if (node.empty()) return node.data();
    std::string s = "{";
    for (const auto& [key, kid] : node) s += (s.size() > 1 ? "," : "") + key + "=" + flat(kid);
    return s + "}";
}

struct rule_case {
    const char* name;
    const char* fields;             // of the queue's record (and, for a send queue, "rq:" ones of its receive queue)
    std::string text;               // lines, without the "[RQ 0007] - " heads
    std::vector<std::string> json;  // the anomaly list's elements (flat); empty: the queue is not in the list
    uint32_t counted;
};

class Anomaly : public RdmaLif {
  protected:
    // A queue per case: 32 of each type.
    void SetUp() override {
        RdmaLif::SetUp();
        // Gives LIF 5 its RDMA queue state in the emulator before it is read back into info; the
        // check for 32 send entries keeps the ids that check hands out (1, 2, 3 and on, one per
        // case) inside the queue table.
        emu::ctl({"set", "0", "rdma_qstate_lif", "5:5"});
        ASSERT_EQ(rdma_get_lif_qstate(5, info), RDMA_QSTATE_OK);
        ASSERT_EQ(info[RDMA_QTYPE_SEND].num_entries, 32u);
    }

    // Runs the rules in text and JSON mode on queue id; the lines, and the
    // list elements of the queue's object.
    void run(bool send, uint32_t id, std::string* text, std::vector<std::string>* json, uint32_t* counted) {
        // Both tables are passed to the send rules because some send findings read the receive
        // record with the same id, which is the one that check fills from the "rq:" part of a
        // case.
        const queue_info_s& sq = info[RDMA_QTYPE_SEND];
        const queue_info_s& rq = info[RDMA_QTYPE_RECV];
        uint32_t text_count = 0, json_count = 0;
        // Runs the rule once and adds 1 to the given counter when it reports any finding. It adds
        // 1 at most, however many findings there are, so a case's counted value is always 0 or 1.
        const auto found = [&](uint32_t* count) {
            std::vector<rdma_queue_anomalies_s> queues;
            const bool any = send ? rdma_sq_anomaly_check(sq, rq, id, &queues) : rdma_rq_anomaly_check(rq, id, &queues);
            *count += any ? 1 : 0;
            return queues;
        };
        // The rule runs twice, once for each mode, so the text and JSON outputs each come from
        // their own call; the two counts must then agree.
        const std::vector<rdma_queue_anomalies_s> text_queues = found(&text_count);
        const std::vector<rdma_queue_anomalies_s> json_queues = found(&json_count);
        *text = fields_text([&](out_fields_s& out) {
            for (const rdma_queue_anomalies_s& q : text_queues) rdma_queue_anomalies_fields(out, out_list(out, {}), q);
        });
        pt::ptree tree;
        // stdout_of catches anything printed while the JSON tree is built. JSON mode must print
        // nothing, so the captured text has to be empty.
        const std::string unused = stdout_of([&] {
            tree = fields_json([&](out_fields_s& out) {
                const out_list_s list = out_list(out, {.key = "list"});
                for (const rdma_queue_anomalies_s& q : json_queues) rdma_queue_anomalies_fields(out, list, q);
            });
        });
        EXPECT_EQ(unused, "") << "JSON mode writes no text";
        EXPECT_EQ(text_count, json_count);
        *counted = text_count;
        // get_child throws if there is no "list" key, so the list must be present even when no
        // queue has a finding. An empty list leaves json empty, which is what the cases written as
        // {} expect.
        const pt::ptree& l = tree.get_child("list");
        json->clear();
        if (l.empty()) return;
        // Only one queue id is checked, so a non-empty list must hold exactly one object, and its
        // qid must match that id.
        ASSERT_EQ(l.size(), 1u) << "one object per queue";
        const pt::ptree& q = l.front().second;
        EXPECT_EQ(q.get<std::string>("qid"), std::to_string(id));
        // Elements of a Boost JSON array have empty keys, which is why each key is expected to be
        // "". Each element is flattened so it can be compared as plain text.
        for (const auto& [key, kid] : q.get_child(send ? "sq_anomalies" : "rq_anomalies")) {
            EXPECT_EQ(key, "");
            json->push_back(flat(kid));
        }
    }

    // Checks each case against a queue of its own. The id starts at 1 and goes up by one per case,
    // so records written for earlier cases never reach a later one.
    void check(bool send, const std::vector<rule_case>& cases) {
        uint32_t id = 1;
        for (const rule_case& c : cases) {
            SCOPED_TRACE(c.name);
            std::string fields_of_sq = c.fields, fields_of_rq;
            // Everything after the first "rq:" goes to the receive record with the same id, and
            // the comma before it is erased together with the rest. For example,
            // "sqcb0.q.total=1,rq:rqcb5.num_write_msgs=0" leaves "sqcb0.q.total=1" for the send
            // record and "rqcb5.num_write_msgs=0" for the receive record. If "rq:" comes first,
            // the send part becomes empty.
            if (const size_t at = fields_of_sq.find("rq:"); at != std::string::npos) {
                fields_of_rq = fields_of_sq.substr(at + 3);
                fields_of_sq.erase(at == 0 ? 0 : at - 1);
            }
            // An empty part is not written, so that record stays as SetUp left it.
            if (!fields_of_sq.empty()) fields(5, send ? "send" : "receive", id, fields_of_sq);
            if (!fields_of_rq.empty()) fields(5, "receive", id, fields_of_rq);
            std::string text;
            std::vector<std::string> json;
            uint32_t counted = 0;
            run(send, id, &text, &json, &counted);
            std::string want;
            char head[32];
            // For example, id 7 on the receive side gives the head "[RQ 0007] - ".
            snprintf(head, sizeof(head), "[%s %04u] - ", send ? "SQ" : "RQ", id);
            std::istringstream lines(c.text);
            // Each line of the case text gets the head and a newline. An empty text gives no
            // lines, so the expected output is also empty.
            for (std::string l; std::getline(lines, l);) want += head + l + "\n";
            EXPECT_EQ(text, want);
            EXPECT_EQ(json, c.json);
            EXPECT_EQ(counted, c.counted);
            id++;
        }
    }
};

TEST_F(Anomaly, ReceiveRules) {
    // Taken together, these cases show the following. A field written as 0x0003 is reported as 768
    // (0x0300), which is the byte-swapped value. When a receive queue has any message finding, its
    // JSON list ends with an empty counters element, and flat turns that element into "". When the
    // queue has only counters, its list holds just the counters object. A CTS RSQ overflow is
    // counted and printed but adds nothing to the JSON list.
    check(false,
          {
              {"ring indices read little-endian",
               "rqcb0.q.total=1,rqcb0.state=1,rqcb0.ring0.pi=0x0003,rqcb0.ring0.ci=0x0001",
               "ring0 producer index 768 doesnt match with consumer index 256",
               {"Ring0 producer index 768 doesnt match with consumer index 256", ""},
               1},
              {"ready to receive: rings not judged",
               "rqcb0.q.total=1,rqcb0.state=3,rqcb0.ring0.pi=0x0003,rqcb0.ring0.ci=0x0001",
               "",
               {},
               0},
              {"no rings: skipped whatever it says",
               "rqcb0.q.total=0,rqcb0.state=2,rqcb4.tx_num_seq_errs=3,rqcb5.num_rx_cts_rsq_overflow=1",
               "",
               {},
               0},
              {"rings in order, one line each",
               "rqcb0.q.total=3,rqcb0.state=0,rqcb0.ring2.pi=2,rqcb0.ring1.ci=1",
               "ring1 producer index 0 doesnt match with consumer index 256\n"
               "ring2 producer index 512 doesnt match with consumer index 0",
               {"Ring1 producer index 0 doesnt match with consumer index 256",
                "Ring2 producer index 512 doesnt match with consumer index 0", ""},
               1},
              {"ring pair 14 lies in the second block",
               "rqcb0.q.total=15,rqcb1.pc=0x12",
               "ring14 producer index 18 doesnt match with consumer index 0",
               {"Ring14 producer index 18 doesnt match with consumer index 0", ""},
               1},
              {"erroneous state, message only: the list ends with the empty counters",
               "rqcb0.q.total=1,rqcb0.state=2",
               "queue is in erroneous state",
               {"Queue is in erroneous state", ""},
               1},
              {"responder in error",
               "rqcb0.q.total=1,rqcb0.state=4,rqcb1.state=2",
               "queue is in erroneous state",
               {"Queue is in erroneous state", ""},
               1},
              {"proxy index behind",
               "rqcb0.q.total=1,rqcb0.state=4,rqcb1.proxy_pindex=5,rqcb1.s0.rc.spec_cindex=3",
               "proxy producer index 5 doesn't match with spec consumer index 3",
               {"Proxy producer index 5 doesn't match with spec consumer index 3", ""},
               1},
              {"proxy index with RNR check off",
               "rqcb0.q.total=1,rqcb0.state=4,rqcb1.proxy_pindex=5,rqcb1.rnr_check_disable=1",
               "",
               {},
               0},
              {"disabled by responder TX and RX errors",
               "rqcb0.q.total=1,rqcb0.state=4,rqcb4.tx_qp_err_disabled=1,rqcb4.tx_qp_err_dis_rkey_state_err=1,"
               "rqcb4.tx_qp_err_dis_resp_rx=1,rqcb5.qp_err_disabled=1,rqcb5.qp_err_dis_svc_type_err=1",
               "queue disabled due to responder TX error, reason: 0x41\n"
               "queue disabled due to responder RX error, reason: 0x10000000",
               {"Queue disabled due to responder TX error, reason: 0x41",
                "Queue disabled due to responder RX error, reason: 0x10000000", ""},
               1},
              {"counters only: the list is the counters object",
               "rqcb0.q.total=1,rqcb0.state=4,rqcb4.tx_num_seq_errs=9,rqcb5.svc.rc.num_dup_rd_atomic_drop_pkts=2,"
               "rqcb5.num_recirc_drop_pkts=4,rqcb5.max_recirc_cnt_err=1",
               "number of sequence error occurred 9\n"
               "number of duplicate read atomic drop packets 2\n"
               "number of recirculation drop packets 4\n"
               "recirc drop occurred, maximux recirculation exceeded packet drops 1",
               {"{num_seq_errors=9,num_dup_read_atomic_drop_packets=2,num_recirc_drop_packets=4,max_recirc_count_error="
                "1}"},
               1},
              {"CTS RSQ overflow: counted, no JSON form",
               "rqcb0.q.total=1,rqcb0.state=4,rqcb5.num_rx_cts_rsq_overflow=3",
               "CTS RSQ overflows 3",
               {},
               1},
          });
}

TEST_F(Anomaly, SendRules) {
    // Here the send rules' JSON lists have no counters element. The worked numbers are as follows.
    // The PSN 0xabcdef is shown as 11259375. The data pair compares the low 16 bits of msn, so
    // 0x10 is less than 0x0011 (16 < 17) and is reported, while 0x12 (18) is not. In the first
    // lost-CTS case, ring0 pi 0x0500 and ci 0x0200 read as 5 and 2, giving 3 pending, and 4 writes
    // plus 3 immediate writes give 7 sent. In the wrap case, with 16 entries (log 4), pi 1 minus
    // ci 14 gives 3 modulo 16.
    check(true,
          {
              {"ring 1 (big-endian) and the backtrack (little-endian)",
               "sqcb0.q.total=2,sqcb0.state=1,sqcb0.ring1.pi=0x0102,sqcb0.ring1.ci=0x0304",
               "ring1 producer index 258 doesn't match with consumer index 772\n"
               "non zero backtrack, ring1 producer index 513",
               {"Ring1 producer index 258 doesn't match with consumer index 772",
                "Non-zero backtrack, ring1 producer index 513"},
               1},
              {"backtrack alone",
               "sqcb0.q.total=2,sqcb0.state=4,sqcb0.ring1.pi=0x0100,sqcb0.ring1.ci=0x0100",
               "non zero backtrack, ring1 producer index 1",
               {"Non-zero backtrack, ring1 producer index 1"},
               1},
              {"ring 0 little-endian, ring 3 big-endian, ring 2 never",
               "sqcb0.q.total=4,sqcb0.state=4,sqcb0.ring0.pi=0x0003,sqcb0.ring0.ci=0x0001,sqcb0.ring2.pi=7,"
               "sqcb0.ring3.ci=0x0102",
               "ring0 producer index 768 doesn't match with consumer index 256\n"
               "ring3 producer index 0 doesn't match with consumer index 258",
               {"Ring0 producer index 768 doesn't match with consumer index 256",
                "Ring3 producer index 0 doesn't match with consumer index 258"},
               1},
              {"reset: no ring, backtrack or state findings",
               "sqcb0.q.total=2,sqcb0.state=0,sqcb0.ring0.pi=1,sqcb0.ring1.pi=0x0102",
               "",
               {},
               0},
              {"no rings: skipped", "sqcb0.q.total=0,sqcb0.state=2,sqcb2.tx_psn=5", "", {}, 0},
              {"erroneous state",
               "sqcb0.q.total=1,sqcb0.state=2",
               "queue is in erroneous state",
               {"Queue is in erroneous state"},
               1},
              {"disabled by requester TX and RX errors",
               "sqcb0.q.total=1,sqcb4.tx_qp_err_disabled=1,sqcb4.qp_err_dis_flush_rq=1,sqcb5.rx_qp_err_disabled=1,"
               "sqcb5.qp_err_dis_cq_overrun=1",
               "queue disabled due to requester TX error, reason: 0x8000000000\n"
               "queue disabled due to requester RX error, reason: 0x1",
               {"Queue disabled due to requester TX error, reason: 0x8000000000",
                "Queue disabled due to requester RX error, reason: 0x1"},
               1},
              {"PSNs apart",
               "sqcb0.q.total=1,sqcb2.tx_psn=0xabcdef,sqcb1.rexmit_psn=6",
               "Tx PSN 11259375 & retransmit PSN 6 do not match",
               {"Tx PSN 11259375 & retransmit PSN 6 do not match"},
               1},
              {"data pair signalled",
               "sqcb0.q.total=1,sqcb0.tezra=1,sqcb0.tezra_data=1,sqcb1.signaled_send_completion=1",
               "For TEZRA Data QP, signaled send completion should not be set",
               {"Signaled send completion set for TEZRA Data QP"},
               1},
              {"CTS pair not signalled",
               "sqcb0.q.total=1,sqcb0.tezra=1",
               "For TEZRA CTS QP, signaled send completion should always be set",
               {"Signaled send completion not set for TEZRA CTS QP"},
               1},
              {"completions behind the signalled sends",
               "sqcb0.q.total=1,sqcb1.signaled_send_completion=1,sqcb5.last_comp_msn=3,sqcb1.max_tx_signal_ssn=5",
               "Last compl msn 3 is less than max tx signal msn 5",
               {"Last compl msn 3 is less than max tx signal msn 5"},
               1},
              {"data pair: low 16 bits of msn compared, all 24 shown",
               "sqcb0.q.total=1,sqcb0.tezra=1,sqcb0.tezra_data=1,sqcb5.last_comp_msn=0x10,sqcb1.msn=0x10011",
               "Last compl msn 16 is less than msn 65553",
               {"Last compl msn 16 is less than msn 65553"},
               1},
              {"data pair: msn ahead only above 16 bits",
               "sqcb0.q.total=1,sqcb0.tezra=1,sqcb0.tezra_data=1,sqcb5.last_comp_msn=0x12,sqcb1.msn=0x10011",
               "",
               {},
               0},
              {"data pair: CTSes lost",
               "sqcb0.q.total=1,sqcb0.tezra=1,sqcb0.tezra_data=1,sqcb0.log_num_wqes=4,sqcb0.ring0.pi=0x0500,"
               "sqcb0.ring0.ci=0x0200,sqcb4.tx_num_write_msgs=4,sqcb4.tx_num_write_msgs_imm_data=3,"
               "rq:rqcb5.num_write_msgs=10",
               "Data QP: CTSes lost. Pending data wqes 3, CTSs received 10, Data sent 7 ",
               {"Data QP - CTSes lost, pending data wqes 3, CTSs received 10, data sent 7 \n"},
               1},
              {"data pair: pending wraps past the ring's end",
               "sqcb0.q.total=1,sqcb0.tezra=1,sqcb0.tezra_data=1,sqcb0.log_num_wqes=4,sqcb0.ring0.pi=0x0100,"
               "sqcb0.ring0.ci=0x0e00,sqcb4.tx_num_write_msgs=1,rq:rqcb5.num_write_msgs=4",
               "Data QP: CTSes lost. Pending data wqes 3, CTSs received 4, Data sent 1 ",
               {"Data QP - CTSes lost, pending data wqes 3, CTSs received 4, data sent 1 \n"},
               1},
              {"data pair: more sent than CTSes received wraps, nothing lost",
               "sqcb0.q.total=1,sqcb0.tezra=1,sqcb0.tezra_data=1,sqcb0.log_num_wqes=4,sqcb0.ring0.pi=0x0500,"
               "sqcb0.ring0.ci=0x0200,sqcb4.tx_num_write_msgs=7,rq:rqcb5.num_write_msgs=2",
               "",
               {},
               0},
              {"data pair with nothing pending never loses CTSes",
               "sqcb0.q.total=1,sqcb0.tezra=1,sqcb0.tezra_data=1,sqcb0.log_num_wqes=4,rq:rqcb5.num_write_msgs=0",
               "",
               {},
               0},
              {"CTS pair: CTSes against the data received",
               "sqcb0.q.total=1,sqcb0.tezra=1,sqcb1.signaled_send_completion=1,sqcb4.tx_num_write_msgs=5,"
               "rq:rqcb5.num_write_msgs=2,rqcb5.num_write_msgs_imm_data=2",
               "CTS QP: Num of CTSes 5 doesn't match number of data recvd (W 2, WI 2)",
               {"CTS QP - number of CTSes 5 doesn't match number of data rcvd (W 2, WI 2)"},
               1},
              {"CTS pair in balance",
               "sqcb0.q.total=1,sqcb0.tezra=1,sqcb1.signaled_send_completion=1,sqcb4.tx_num_write_msgs=4,"
               "rq:rqcb5.num_write_msgs=2,rqcb5.num_write_msgs_imm_data=2",
               "",
               {},
               0},
          });
}

// The caller's counter starts at 41. A queue with three findings still adds exactly 1, and its
// lines follow text that was printed earlier.
TEST_F(Anomaly, CounterAddsToTheCallers) {
    fields(5, "receive", 2, "rqcb0.q.total=1,rqcb0.state=2,rqcb4.tx_num_seq_errs=1,rqcb5.num_rx_cts_rsq_overflow=1");
    uint32_t counter = 41;
    std::vector<rdma_queue_anomalies_s> queues;
    counter += rdma_rq_anomaly_check(info[RDMA_QTYPE_RECV], 2, &queues) ? 1 : 0;
    const std::string text = "before\n" + fields_text([&](out_fields_s& out) {
        for (const rdma_queue_anomalies_s& q : queues) rdma_queue_anomalies_fields(out, out_list(out, {}), q);
    });
    EXPECT_EQ(counter, 42u) << "one per queue, whatever the number of findings";
    // rfind with position 0 can only match at the start, so this checks that the text begins with
    // the expected prefix.
    EXPECT_EQ(text.rfind("before\n[RQ 0002] - queue is in erroneous state\n", 0), 0u);
}

}  // namespace
