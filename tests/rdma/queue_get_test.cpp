// The queue lister against the emulator's card memory: which queues of each
// type the id, state and error filters pick, and the text, raw and JSON
// output of a LIF and of a card.
#include <gtest/gtest.h>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "commands/rdma/rdma_queue_get.h"
#include "tests/rdma/lif_view_test_util.h"

namespace {

using namespace rdmatest;
namespace pt = boost::property_tree;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

std::vector<std::string> keys_of(const pt::ptree& t) {
    std::vector<std::string> out;
    for (const auto& kid : t) out.push_back(kid.first);
    return out;
}

// These are the four count lines that close each LIF's text, with labels padded so the colons line
// up.
std::vector<std::string> counts(uint32_t aq, uint32_t sq, uint32_t rq, uint32_t cq) {
    return {"Number of admin queues      : " + std::to_string(aq), "Number of send queues       : " + std::to_string(sq),
            "Number of receive queues    : " + std::to_string(rq),
            "Number of completion queues : " + std::to_string(cq)};
}

class QueueGet : public RdmaLifView<queue_view> {
  protected:
    void SetUp() override {
        RdmaLifView::SetUp();
        // state_all is on by default. Each Filters case resets req and sets it again.
        req.state_all = true;
    }
    // The ids of each type's queues the text lists, "send 3", in order.
    std::vector<std::string> listed() {
        std::vector<std::string> out;
        std::string type;
        for (const std::string& l : lines_of(lif_text())) {
            // A "Queue type" line sets the type for the "Queue id" lines after it. rfind with
            // position 0 tests for a prefix, and the value is whatever follows " : ".
            if (l.rfind("Queue type ", 0) == 0) type = l.substr(l.find(" : ") + 3);
            if (l.rfind("Queue id ", 0) == 0) out.push_back(type + " " + l.substr(l.find(" : ") + 3));
        }
        return out;
    }
};

// A LIF where every filter has something to pick: admin queue 1 with a
// ring; send 2 active and idle, 3 in reset with a destination, 4 error
// disabled, 5 active and busy; receive 2 drained; completion 0 with a ring,
// 1 with no ring, 3 with ring 2 busy.
TEST_F(QueueGet, Filters) {
    fields(5, "admin", 1, "aqcb0.log_num_wqes=4");
    fields(5, "send", 2, "sqcb0.state=4");
    fields(5, "send", 3, "sqcb2.dst_qp=9");
    fields(5, "send", 4, "sqcb0.state=2,sqcb5.rx_qp_err_disabled=1");
    fields(5, "send", 5, "sqcb0.state=3,sqcb0.ring3.pi=1");
    fields(5, "receive", 2, "rqcb0.state=6");
    fields(5, "completion", 0, "total=2");
    fields(5, "completion", 1, "ring0.pi=4");
    fields(5, "completion", 3, "total=1,ring2.ci=7");
    struct filter_case {
        const char* name;
        void (*set)(rdma_q_get_req_s&);
        std::vector<std::string> listed;
    } cases[] = {
        {"all", [](rdma_q_get_req_s&) {},
         {"admin 1", "send 2", "send 3", "send 4", "send 5", "receive 2", "completion 0", "completion 3"}},
        {"reset: no admin, no completion",
         [](rdma_q_get_req_s& r) {
             r.state_all = false;
             r.state_reset = true;
         },
         {"send 3"}},
        {"active: completions with rings",
         [](rdma_q_get_req_s& r) {
             r.state_all = false;
             r.state_active = true;
         },
         {"send 2", "send 5", "completion 0", "completion 3"}},
        {"in progress: busy rings, ring 2 past a count of 1",
         [](rdma_q_get_req_s& r) {
             r.state_all = false;
             r.state_in_progress = true;
         },
         {"send 5", "completion 3"}},
        {"error", [](rdma_q_get_req_s& r) {
             r.state_all = false;
             r.state_error = true;
         },
         {"send 4", "receive 2"}},
        {"error-disabled: never admin or completion", [](rdma_q_get_req_s& r) { r.error_disabled = true; },
         {"send 4"}},
        {"an id: whatever its state", [](rdma_q_get_req_s& r) { r.queue_id = 7; },
         {"send 7", "receive 7", "completion 7"}},
        {"id 0 of send", [](rdma_q_get_req_s& r) {
             // The same id 0 lists nothing for send but lists completion 0.
             r.queue_id = 0;
             r.queue_type = RDMA_QTYPE_SEND;
         },
         {}},
        {"id 0 of completion", [](rdma_q_get_req_s& r) {
             r.queue_id = 0;
             r.queue_type = RDMA_QTYPE_COMPLETION;
         },
         {"completion 0"}},
        {"id past the table", [](rdma_q_get_req_s& r) { r.queue_id = 16; }, {}},
        {"a type of no walk", [](rdma_q_get_req_s& r) { r.queue_type = 6; }, {}},
    };
    for (const filter_case& c : cases) {
        SCOPED_TRACE(c.name);
        // req = {} also clears lifs, so the LIF is put back before state_all and the case's own
        // setting are applied.
        req = {};
        req.lifs = {lif};
        req.state_all = true;
        c.set(req);
        ASSERT_EQ(get(), 0);
        EXPECT_EQ(listed(), c.listed);
        // The response count must equal the number of queues listed.
        EXPECT_EQ(one().count, c.listed.size());
    }
}

TEST_F(QueueGet, SummaryAndEmptySendTable) {
    fields(5, "send", 2, "sqcb0.state=4");
    // Summary prints the header and the four counts only, and send 2 is the only queue this test
    // has written.
    req.summary = true;
    ASSERT_EQ(get(), 0);
    std::vector<std::string> want = {header()};
    for (const std::string& l : counts(0, 1, 0, 0)) want.push_back(l);
    EXPECT_EQ(lines_of(lif_text()), want);

    // One send queue in the table: none listed; the text starts with the
    // blank line of the detail mode.
    emu::ctl({"set", "0", "rdma_qstate_lif", "5:0"});
    // After the table change, with queue_type send, nothing is listed and every count is 0, yet
    // the leading blank line remains.
    req.summary = false;
    req.queue_type = RDMA_QTYPE_SEND;
    ASSERT_EQ(get(), 0);
    want = {""};
    for (const std::string& l : counts(0, 0, 0, 0)) want.push_back(l);
    EXPECT_EQ(lines_of(lif_text()), want);
    EXPECT_EQ(one().count, 0u);
}

// The set-up of a send queue with a DCQCN profile comes with the profile's
// entry from the table the LIF record names.
TEST_F(QueueGet, ProfileFromTheLifRecord) {
    const queue_info_s& last = info[6];  // the profile table follows the LIF's last queue type
    // The table address is the first byte past the last type's entries, base_addr + entry_size ×
    // num_entries, written into the LIF that the request carries.
    lif.desc.dcqcn_profile_addr = last.base_addr + uint64_t{last.entry_size} * last.num_entries;
    emu::ctl({"set", "0", "rdma_dcqcn_profile", "5:3:cnp_dscp=46,token_bucket_size=800000"});
    fields(5, "send", 2, "sqcb0.state=4,sqcb0.dcqcn_cfg_id=3");
    req.lifs = {lif};
    req.queue_id = 2;
    req.queue_type = RDMA_QTYPE_SEND;
    ASSERT_EQ(get(), 0);
    const std::string text = lif_text();
    // Text labels are padded to 58 columns before " : ". For example, "DCQCN profile id" is 16
    // characters plus 42 spaces and "  Token bucket size" is 19 plus 39. Profile fields sit two
    // spaces in under "DCQCN spec :".
    EXPECT_NE(text.find("DCQCN profile id" + std::string(42, ' ') + " : 3\nDCQCN spec : \n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("  CNP DSCP value" + std::string(42, ' ') + " : 46\n"), std::string::npos);
    EXPECT_NE(text.find("  Token bucket size" + std::string(39, ' ') + " : 800000\n"), std::string::npos);
}

TEST_F(QueueGet, RawDumps) {
    fields(5, "completion", 2, "total=3,ring1.pi=0xbeef,wake_up_ring_id=7");
    req.queue_id = 2;
    req.raw = true;
    ASSERT_EQ(get(), 0);
    const std::vector<std::string> lines = lines_of(lif_text());
    // Id 2 of each type but admin (a table of 2, from id 1): send and
    // receive, header, rule and every field; completion, header, rule and
    // its 18 named fields; the counts after a blank line.
    ASSERT_EQ(lines.size(), 2 + 372 + 2 + 249 + 2 + 18 + 1 + 4u);
    EXPECT_EQ(lines[0], header());
    EXPECT_EQ(lines[1], std::string(105, '-'));
    EXPECT_EQ(lines[2].substr(0, 13), "\tsqcb0.pc    ");
    // Section starts follow from the counts: the receive header is at 2 + 372 = 374, the
    // completion header at 374 + 2 + 249 = 625, and its first field at 627.
    EXPECT_EQ(lines[374], header());
    EXPECT_EQ(lines[376].substr(0, 13), "\trqcb0.pc    ");
    EXPECT_EQ(lines[625], header());
    EXPECT_EQ(lines[626], std::string(105, '-'));
    EXPECT_EQ(lines[627], "\ttotal" + std::string(43, ' ') + " : 0x3");
    // ring1.pi is the fifth completion field (627 + 4) and wake_up_ring_id the seventeenth (643).
    // The blank line after the 18 fields is at 645.
    EXPECT_EQ(lines[631], "\tring1.pi" + std::string(40, ' ') + " : 0xbeef");
    EXPECT_EQ(lines[643], "\twake_up_ring_id" + std::string(33, ' ') + " : 0x7");
    EXPECT_EQ(lines[645], "");
    // Admin is counted as 0, since id 2 of admin is not listed.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 646, lines.end()), counts(0, 1, 1, 1));
}

TEST_F(QueueGet, JsonOfEveryType) {
    fields(5, "completion", 3, "total=5,ring0.pi=1,ring2.pi=6,ring2.ci=2,queue_full=1,wake_up_lif_id=3");
    fields(5, "receive", 6, "rqcb0.state=3,rqcb0.dst_qp=44");
    // Only completion 3 passes the in-progress filter, with ring 2 pi 6 ahead of ci 2. admin_queue
    // and receive_queue still appear, with empty values.
    req.state_all = false;
    req.state_in_progress = true;
    req.status = true;  // ignored in JSON
    req.json = true;
    ASSERT_EQ(get(), 0);
    // In JSON mode no text is written and count stays 0; the result is in the card's JSON only.
    EXPECT_EQ(lif_text(), "");
    EXPECT_EQ(one().count, 0u);
    const pt::ptree c = json();
    EXPECT_EQ(keys_of(c), (std::vector<std::string>{"id", "lif"}));
    const pt::ptree& l = c.get_child("lif").begin()->second;
    EXPECT_EQ(keys_of(l),
              (std::vector<std::string>{"id", "admin_queue", "send_queue", "receive_queue", "completion_queue"}));
    EXPECT_EQ(l.get<std::string>("admin_queue"), "");
    EXPECT_EQ(l.get<std::string>("receive_queue"), "");
    const pt::ptree& cq = l.get_child("completion_queue").begin()->second;
    EXPECT_EQ(keys_of(cq), (std::vector<std::string>{"spec", "status"}));
    EXPECT_EQ(cq.get<std::string>("spec.queue_id"), "3");
    EXPECT_EQ(cq.get<std::string>("spec.num_local_ring"), "5");
    EXPECT_EQ(cq.get<std::string>("spec.wake_up_queue_type"), "send");
    EXPECT_EQ(cq.get<std::string>("spec.wake_up_datapath_thread"), "false");
    const pt::ptree& rings = cq.get_child("status.queue_ring_status.ring");
    ASSERT_EQ(rings.size(), 3u);
    // The third ring entry is ring 2, with pi and ci as written and not byte-exchanged.
    const pt::ptree& ring2 = std::next(rings.begin(), 2)->second;
    EXPECT_EQ(ring2.get<std::string>("id"), "2");
    EXPECT_EQ(ring2.get<std::string>("producer_index"), "6");
    EXPECT_EQ(ring2.get<std::string>("consumer_index"), "2");
    EXPECT_EQ(cq.get<std::string>("status.queue_full"), "true");

    // The receive queue by id: its own set-up keys, four ring specs.
    req = {};
    req.lifs = {lif};
    req.queue_id = 6;
    req.queue_type = RDMA_QTYPE_RECV;
    req.json = true;
    ASSERT_EQ(get(), 0);
    const pt::ptree rc = json();
    const pt::ptree& rl = rc.get_child("lif").begin()->second;
    EXPECT_EQ(keys_of(rl), (std::vector<std::string>{"id", "receive_queue"}));
    const pt::ptree& conf = rl.get_child("receive_queue").begin()->second.get_child("spec");
    EXPECT_EQ(keys_of(conf),
              (std::vector<std::string>{"queue_id", "protection_domain", "destination_queue_pair", "num_local_ring",
                                        "num_host_ring", "queue_ring_spec", "work_queue_entry_size",
                                        "max_num_work_queue_entry", "path_mtu", "cq_id", "congestion_control_protocol",
                                        "dcqcn_profile_id"}));
    EXPECT_EQ(conf.get<std::string>("destination_queue_pair"), "44");
    EXPECT_EQ(conf.get_child("queue_ring_spec.ring").size(), 4u);
    EXPECT_EQ(keys_of(rl.get_child("receive_queue").begin()->second), (std::vector<std::string>{"spec", "status"}));
}

TEST_F(QueueGet, LifsOfTheCard) {
    jvx_lif_info_s off = lif;
    off.rdma_enabled = false;
    jvx_lif_info_s bad = lif;
    bad.lif_id = 3000;

    // A LIF that is not RDMA-enabled: nothing read, nothing written.
    rdma_lif_queues_s r;
    // A LIF without RDMA returns 0 and leaves the text empty.
    EXPECT_EQ(card_rdma_lif_queue_get(card, off, req, &r), 0);
    EXPECT_EQ(lif_text(r), "");

    req.lifs = {off, lif, bad};
    req.summary = true;
    // get() returns -1 when any LIF fails. The LIF without RDMA gets no response entry, leaving
    // two: one success and one failure with -1.
    EXPECT_EQ(get(), -1);
    ASSERT_EQ(rsp->lif_rsps.size(), 2u);
    EXPECT_EQ(rsp->lif_rsps[0].status, 0);
    const rdma_lif_queues_s& failed = rsp->lif_rsps[1];
    EXPECT_EQ(failed.status, -1);
    EXPECT_EQ(lif_text(failed), "");
    // The message names the card's uuid and bdf, the LIF's uuid and id, and the error value of the
    // failed qstate read.
    EXPECT_EQ(failed.error, "NIC/Lif " + card.uuid + " (" + card.bdf + ") / " + lif.lif_uuid +
                                " (3000) : ERROR - Failed to get lif qstate 3000, err 2\n");

    req.summary = false;
    req.json = true;
    EXPECT_EQ(get(), -1);
    // When a LIF fails, the JSON holds only the card id and no lif key.
    EXPECT_EQ(keys_of(json()), std::vector<std::string>{"id"});
    req.lifs = {off};
    // A request with only the non-RDMA LIF succeeds with no response entries, and the lif key is
    // present but empty.
    EXPECT_EQ(get(), 0);
    EXPECT_TRUE(rsp->lif_rsps.empty());
    EXPECT_EQ(keys_of(json()), (std::vector<std::string>{"id", "lif"}));
    EXPECT_EQ(json().get<std::string>("lif"), "");
}

}  // namespace
