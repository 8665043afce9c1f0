// The detail text of one queue and the summary and JSON of one queue pair,
// from decoded records built here: which lines an optional zero leaves out,
// and what the JSON keeps.
#include <gtest/gtest.h>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "commands/rdma/rdma_queue_view.h"
#include "tests/rdma/out_test_util.h"

namespace {

namespace pt = boost::property_tree;

// Splits on newlines with getline, so a final "\n" adds no element but a trailing "\n\n" adds one
// empty string; for example "a\n\n" gives {"a", ""}, which is why several expected lists end in
// "".
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Builds an expected "label : value" line with the label padded to width columns: 58 for queue
// lines and 36 for pair lines. For example, "Queue id" gets 50 spaces before " : 7".
std::string line(const char* label, const std::string& value, int width = 58) {
    char b[256];
    snprintf(b, sizeof(b), "%-*s : %s", width, label, value.c_str());
    return b;
}

// Ring sub-lines get a two-space indent and a 56-column label, so their colon lands in the same
// column (2 + 56 = 58) as top-level lines.
std::string ring_line(const char* label, const std::string& value) { return "  " + line(label, value, 56); }

class QueueView : public ::testing::Test {
  protected:
    // The card and LIF identities are fixed here so that header() can spell out the exact first
    // line, with LIF id 5 shown in parentheses.
    void SetUp() override {
        card.uuid = "42424b56-5832-3434-3530-303030303030";
        card.bdf = "0000:10:00.0";
        lif.lif_uuid = "05000070-0100-0000-4242-024b56a00100";
        lif.lif_id = 5;
        // Zeroing the record means only the fields a test sets are non-zero, so only their
        // optional lines can appear.
        memset(&q, 0, sizeof(q));
    }
    // Renders rdma_queue_fields as text; status picks the status view ("Queue ring status") over
    // the set-up view ("Queue ring spec"), and summary selects summary mode.
    std::string detail(bool status, bool summary = false) {
        return rdmatest::fields_text([&](out_fields_s& out) { rdma_queue_fields(out, card, lif, status, summary, q); });
    }
    std::string header() const { return "NIC/Lif : " + card.uuid + " (" + card.bdf + ") / " + lif.lif_uuid + " (5)"; }

    card_s card;
    jvx_lif_info_s lif;
    rdma_qstate_s q;
};

// For each type tried, summary mode writes nothing in either view.
TEST_F(QueueView, SummaryWritesNothing) {
    for (uint32_t type : {2u, 3u, 4u, 5u, 9u}) {
        q.type = type;
        EXPECT_EQ(detail(false, true), "") << type;
        EXPECT_EQ(detail(true, true), "") << type;
    }
}

// With only the type and id set, this is the full set-up text of a send queue: the lines kept at
// zero, in order.
TEST_F(QueueView, ZeroSendQueueKeepsOnlyItsFixedLines) {
    q.type = 3;
    q.id = 7;
    std::vector<std::string> want = {header(),
                                     std::string(105, '-'),
                                     line("Queue type", "send"),
                                     line("Queue id", "7"),
                                     line("Protection domain", "0"),
                                     "Queue ring spec : "};
    // Four ring entries, each with its id and class of service, are printed even when every value
    // is zero.
    for (int r = 0; r < 4; r++) {
        want.push_back(ring_line("Ring id", "0"));
        want.push_back(ring_line("Class of service", "0"));
    }
    want.push_back(line("Completion queue id", "0"));
    want.push_back(line("Congestion control protocol", "none"));
    // The text ends in a blank line, which lines_of turns into this empty element.
    want.push_back("");
    EXPECT_EQ(lines_of(detail(false)), want);
}

TEST_F(QueueView, OptionalLinesAppearWhenSet) {
    struct view_case {
        const char* name;
        uint32_t type;
        bool status;
        void (*set)(rdma_qstate_s&);
        std::vector<std::string> lines;  // present, in this order
        std::vector<std::string> absent;
    } cases[] = {
        {"send, every optional set",
         3,
         false,
         [](rdma_qstate_s& s) {
             s.sq.conf.dst_qp = 12;
             s.sq.conf.total = 2;
             s.sq.conf.host = 1;
             // The log size is printed as stored ("3"), not as the ring size it encodes.
             s.sq.conf.log_rrq_size = 3;
             s.sq.conf.err_retry_ctr = 7;
             s.sq.conf.dcqcn_cfg_id = 2;
             // A congestion type of 1 prints as "DCQCN" and brings in the "DCQCN spec" lines; the
             // zero receiver-not-ready count stays out.
             s.sq.conf.congestion_mgmt_type = 1;
         },
         {line("Destination queue pair", "12"), line("Number of local rings", "2"), line("Number of host rings", "1"),
          line("Requester read queue size", "3"), line("Congestion control protocol", "DCQCN"),
          line("Maximum error retry count", "7"), line("DCQCN profile id", "2"), "DCQCN spec : "},
         {"Maximum receiver-not-ready retry count"}},
        {"receive has no read queue or retry lines",
         4,
         false,
         [](rdma_qstate_s& s) { s.rq.conf.log_pmtu = 10; },
         {line("Path payload MTU", "10"), line("Completion queue id", "0")},
         {"Requester read queue size", "Maximum error retry count", "DCQCN profile id"}},
        {"admin set-up with debug",
         2,
         false,
         [](rdma_qstate_s& s) {
             s.aq.conf.cq_id = 4;
             // Debug prints as "1", while the uplink port line is shown even at zero.
             s.aq.conf.debug = true;
         },
         {line("Completion queue id", "4"), line("Uplink port for no-drop class", "0"), line("Debug", "1")},
         {"Work queue entry size"}},
        {"admin status without addresses",
         2,
         true,
         [](rdma_qstate_s& s) { s.aq.status.cq_id = 4; },
         {line("Completion queue id", "4")},
         {"Queue base address", "Completion queue address"}},
        {"completion status of no ring",
         5,
         true,
         [](rdma_qstate_s&) {},
         {"Queue ring status : "},
         {"Producer index/consumer index", "Queue full"}},
        {"completion status of two rings, full",
         5,
         true,
         [](rdma_qstate_s& s) {
             // Two rings give two index lines; ring 0 is zero ("0/0"), and ring 1 stores ci 3 and
             // pi 9 but prints pi first as "9/3".
             s.cq.status.num_ring = 2;
             s.cq.status.ring_status[1] = {3, 9};  // ci, pi
             s.cq.status.queue_full = 1;
         },
         {"Queue ring status : ", ring_line("Producer index/consumer index", "0/0"),
          ring_line("Producer index/consumer index", "9/3"), line("Queue full", "true")},
         {}},
        {"completion set-up",
         5,
         false,
         [](rdma_qstate_s& s) {
             // The wake-up queue type uses the same names as the queue type (3 is "send"); the
             // wake-up LIF and ring lines stay out while zero.
             s.cq.conf.wake_up_datapath_thread = 1;
             s.cq.conf.wake_up_queue_type = 3;
         },
         {line("Event queue id", "0"), line("Wake up datapath thread", "true"), line("Wake up queue type", "send")},
         {"Wake up lif id", "Wake up ring id", "Number of local rings"}},
    };
    // The fixture's SetUp runs once for the whole test, so each case zeroes the record again
    // before setting its own fields.
    for (const view_case& c : cases) {
        SCOPED_TRACE(c.name);
        memset(&q, 0, sizeof(q));
        q.type = c.type;
        c.set(q);
        const std::string text = detail(c.status);
        size_t at = 0;
        for (const std::string& l : c.lines) {
            // Appending "\n" makes the match end at a line break, so a value such as "1" cannot
            // match the front of "10".
            const size_t found = text.find(l + "\n", at);
            ASSERT_NE(found, std::string::npos) << l << "\n" << text;
            // The next search starts past this line, which forces the lines into list order while
            // still allowing other lines between them.
            at = found + l.size();
        }
        for (const std::string& a : c.absent) EXPECT_EQ(text.find(a), std::string::npos) << a;
        // Every case's text, in either view, ends with a blank line.
        EXPECT_EQ(text.substr(text.size() - 2), "\n\n");
    }
}

// An unknown type prints only the header, type and id; the set-up text has no final blank line,
// while the status text ends with the id and a blank line.
TEST_F(QueueView, UnknownTypeEndsAfterItsHeader) {
    q.type = 7;
    q.id = 1;
    EXPECT_EQ(lines_of(detail(false)),
              (std::vector<std::string>{header(), std::string(105, '-'), line("Queue type", "unknown"),
                                        line("Queue id", "1")}));
    const std::string status = detail(true);
    EXPECT_EQ(status.substr(status.size() - 3), "1\n\n");
}

TEST_F(QueueView, PairSummaryAndJson) {
    rdma_qp_info_s qp{};
    qp.local_qp_id = 3;
    qp.remote_qp_id = 9;
    // Expected output shows state 4 as "ready-to-send", state 3 as "ready-to-receive" and IP
    // protocol 17 as "UDP"; service type 6 appears in JSON as "unk".
    qp.sq_status.state = 4;
    qp.rq_status.state = 3;
    qp.ip_proto = 17;
    qp.service_type = 6;
    // With MACs shown, zero MAC addresses print as all-zero octets, while zero IP addresses print
    // as "-".
    const bool show_mac = true;
    const auto summary = [&](bool mac) {
        return rdmatest::fields_text([&](out_fields_s& o) { rdma_qp_spec_fields(o, card, lif, mac, qp); });
    };
    std::string out = summary(show_mac);
    const std::vector<std::string> lines = lines_of(out);
    const std::vector<std::string> want = {header(),
                                           std::string(105, '-'),
                                           line("Local queue pair id", "3", 36),
                                           line("Remote queue pair id", "9", 36),
                                           line("Source MAC address", "00:00:00:00:00:00", 36),
                                           line("Destination MAC address", "00:00:00:00:00:00", 36),
                                           line("Send queue state", "ready-to-send", 36),
                                           line("Receive queue state", "ready-to-receive", 36),
                                           line("Source IP address", "-", 36),
                                           line("Destination IP address", "-", 36),
                                           line("IP protocol", "UDP", 36),
                                           line("Source port", "0", 36),
                                           line("Destination port", "0", 36),
                                           ""};
    EXPECT_EQ(lines, want);

    // Non-zero VLAN priority and ACK DSCP make their lines appear in the text view.
    qp.vlan_pcp = 5;
    qp.ack_dscp = 46;
    const bool no_mac = false;
    // Without MACs, the remote pair id line is gone as well, and the ACK DSCP line is the last one
    // before the blank line.
    out = summary(no_mac);
    EXPECT_EQ(out.find("Remote queue pair id"), std::string::npos);
    EXPECT_NE(out.find(line("VLAN priority", "5", 36) + "\n"), std::string::npos);
    EXPECT_NE(out.find(line("ACK DSCP or traffic class", "46", 36) + "\n\n"), std::string::npos);
    // The leading "\n" anchors the search to a line start, so it skips "ACK DSCP or traffic class"
    // and confirms the zero DSCP line is left out of the text.
    EXPECT_EQ(out.find("\nDSCP or traffic class"), std::string::npos);

    qp.vlan_pcp = 0;
    // The spec and status fields written into one JSON tree land under "spec" and "status", with
    // per-queue states nested under send_queue and receive_queue.
    const pt::ptree pair = rdmatest::fields_json([&](out_fields_s& o) {
        rdma_qp_spec_fields(o, card, lif, show_mac, qp);
        rdma_qp_status_fields(o, qp);
    });
    const pt::ptree& conf = pair.get_child("spec");
    EXPECT_EQ(conf.get<std::string>("service_type"), "unk");
    // JSON keeps the zero VLAN priority and DSCP that the text view leaves out.
    EXPECT_EQ(conf.get<std::string>("vlan_priority"), "0");
    EXPECT_EQ(conf.get<std::string>("dscp_or_traffic_class"), "0");
    EXPECT_EQ(conf.get<std::string>("ip_protocol"), "UDP");
    // JSON has no ack_dscp key, even though 46 is still set.
    EXPECT_EQ(conf.count("ack_dscp"), 0u);
    const pt::ptree& status = pair.get_child("status");
    EXPECT_EQ(status.get<std::string>("send_queue.queue_state"), "ready-to-send");
    EXPECT_EQ(status.get<std::string>("receive_queue.queue_state"), "ready-to-receive");
}

}  // namespace
