// Ring location: which ring of which queue reaches the WQE dump with what
// place, geometry and indices, the failures of each queue type, and the
// LIF results, over records and key tables the emulator's encoder placed.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cardmsg/jvx_lif_msg.h"
#include "commands/rdma/rdma_ring_dump.h"
#include "sdk/lib/pal/pal.h"
#include "tests/rdma/rdma_test_util.h"

namespace {

using namespace rdmatest;

// Keeps only text that ends in '\n', one element per line, including empty lines; a trailing
// fragment without a newline is dropped.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1) {
        out.push_back(text.substr(from, nl - from));
    }
    return out;
}

// Counts matches; restarting at at + 1 lets overlapping matches count too.
size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// LIF 5 of card 0 with 2^log queues of each type and its key tables.
class RingDump : public RdmaCard {
  protected:
    // Places LIF 5 with 2^log_queues queues of each type, builds its key tables, and copies the
    // addresses the emulator reports into the request's LIF entry; both addresses must parse or
    // the test stops.
    void lif5(unsigned log_queues) {
        emu::ctl({"set", "0", "rdma_qstate_lif", "5:" + std::to_string(log_queues)});
        emu::ctl({"set", "0", "rdma_key_tables", "5"});
        unsigned long long mr, xlate;
        ASSERT_EQ(sscanf(emu::ctl({"get", "0", "rdma_key_tables"}).c_str(), "mr=0x%llx,xlate=0x%llx", &mr, &xlate), 2);
        lif.lif_id = 5;
        lif.lif_uuid = "05000070-0100-0000-4242-024b56a00100";
        lif.mr_table_base = mr;
        lif.xlate_table_base = xlate;
    }
    // Writes translation-table entry index of LIF 5 with the given comma-separated fields.
    static void key(unsigned index, const std::string& fields) {
        emu::ctl({"set", "0", "rdma_key_entry", "5:xlate:" + std::to_string(index) + ":" + fields});
    }
    // Sends one LIF request for a queue type, id and ring, with num_entry defaulting to 0; rsp is
    // cleared first so nothing from an earlier run remains.
    int32_t run(uint32_t type, uint32_t id, uint8_t ring, int16_t num = 0) {
        req.lifs = {lif};
        req.queue_type = type;
        req.queue_id = id;
        req.ring_id = ring;
        req.num_entry = num;
        rsp = {};
        return card_rdma_queue_ring_dump(card, req, &rsp);
    }
    // Returns the first per-LIF result; at() throws if the response has none.
    const rdma_lif_ring_dump_rsp_s& one() const { return rsp.lif_rsps.at(0); }
    // Every LIF output starts with this header and dash line, even when the LIF fails.
    std::string header() const {
        return "NIC/Lif : " + card.uuid + " (" + card.bdf + ") / " + lif.lif_uuid + " (5)\n" + std::string(105, '-') +
               "\n";
    }
    // Builds the per-LIF error prefix; each error text supplies its own trailing newline.
    std::string error(const std::string& text) const {
        return "NIC/Lif " + card.uuid + " (" + card.bdf + ") / " + lif.lif_uuid + " (5) : ERROR - " + text;
    }
    static std::string description(const char* title, unsigned n, unsigned size, unsigned pi, unsigned ci,
                                   uint64_t addr) {
        char b[256];
        snprintf(b, sizeof(b),
                 "Queue Ring Information:\nQueue Type      : %s\nNumber of WQEs  : %u\nWQE Size        : %u\n"
                 "Producer Index  : %u\nConsumer Index  : %u\nRing Address    : 0x%llx\n",
                 title, n, size, pi, ci, static_cast<unsigned long long>(addr));
        return b;
    }
    // Counts emulator log entries carrying the copy message's opcode; the spaces around it keep,
    // for example, 0x1 from matching 0x10.
    static size_t edma_copies() {
        char op[32];
        snprintf(op, sizeof(op), " op=0x%x ", k_edma_copy_msg.opcode);
        return count_of(emu::ctl("log 0"), op);
    }

    lif_key_table_get_req_s lif;
    rdma_queue_ring_dump_req_s req;
    rdma_queue_ring_dump_rsp_s rsp;
};

TEST_F(RingDump, SendRingOne) {
    lif5(4);
    // Log size 4 gives 16 WQEs of 64 bytes; the RRQ base 0x1000 is expected as ring address
    // 0x8000, with pi 3 and ci 1.
    fields(5, "send", 3,
           "sqcb0.state=4,sqcb1.log_rrq_size=4,sqcb1.rrq_base_addr=0x1000,sqcb1.rrq_pindex=3,sqcb1.rrq_cindex=1");
    // The log is cleared so edma_copies counts only this run's copies.
    emu::ctl("log clear");
    EXPECT_EQ(run(RDMA_QTYPE_SEND, 3, 1), 0);
    EXPECT_EQ(one().status, 0);
    EXPECT_EQ(one().error, "");
    EXPECT_EQ(one().output, header() + description("Send Queue - Ring 1", 16, 64, 3, 1, 0x8000));
    EXPECT_EQ(edma_copies(), 0u) << "ring 1 lies in card memory";

    struct fail_case {
        const char* fields;
        std::string error;
    } cases[] = {
        {"sqcb1.log_rrq_size=0", "Ring 1 doesn't exist for this send-queue id 3\n"},
        {"sqcb1.log_rrq_size=40", "Ring size 70368744177664 too large for lif\n"},
        {"sqcb0.state=0", "RDMA send queue id 3 is not active\n"},
    };
    // A log size of 40 gives 2^40 entries times 64 bytes, which is 2^46 = 70368744177664; each
    // failure leaves only the header in the output.
    for (const fail_case& c : cases) {
        SCOPED_TRACE(c.fields);
        fields(5, "send", 3, c.fields);
        EXPECT_EQ(run(RDMA_QTYPE_SEND, 3, 1), -1);
        EXPECT_EQ(one().status, -1);
        EXPECT_EQ(one().error, error(c.error));
        EXPECT_EQ(one().output, header());
    }
    // Ring 2 fails with -1 but adds no error text.
    fields(5, "send", 3, "sqcb0.state=4");
    EXPECT_EQ(run(RDMA_QTYPE_SEND, 3, 2), -1) << "no ring 2";
    EXPECT_EQ(one().error, "");
}

TEST_F(RingDump, SendRingZeroFromHostMemory) {
    lif5(4);
    // Four one-SGE writes in host memory, reached through translation entry 20.
    std::string ring;
    // Each entry is 16 + 4 + 108 = 128 hex digits, which is 64 bytes, matching log_wqe_size 6.
    for (int n = 0; n < 4; n++) ring += std::string(16, '0') + "0101" + std::string(108, '0');
    emu::ctl({"set", "0", "rdma_host_mem", "0x7f0000040000:" + ring});
    key(20, "state=2,pt_type=0,host_presence=1,va_offset=0x7f0000040000");
    // Indices stored as 0x0200 and 0x0100 are reported as pi 2 and ci 1.
    fields(5, "send", 2,
           "sqcb0.state=4,sqcb0.q.host=1,sqcb0.va2pa_key=20,sqcb0.log_num_wqes=2,sqcb0.log_wqe_size=6,"
           "sqcb0.ring0.pi=0x0200,sqcb0.ring0.ci=0x0100");
    // Queue 3 is active but not in host memory, which the all-queues walk below runs into.
    fields(5, "send", 3, "sqcb0.state=4,sqcb0.q.host=0");
    emu::ctl("log clear");
    // With num_entry -1, entries 0 to 3 follow the 2 header lines and 7 description lines: entry 0
    // at index 13 and entry 3 at index 16.
    EXPECT_EQ(run(RDMA_QTYPE_SEND, 2, 0, -1), 0) << one().error;
    const std::vector<std::string> lines = lines_of(one().output);
    ASSERT_EQ(lines.size(), 2u + 7 + 4 + 4) << one().output;
    const std::string head = header() + description("Send Queue - Ring 0", 4, 64, 2, 1, 0x7f0000040000);
    EXPECT_EQ(one().output.substr(0, head.size()), head);
    EXPECT_EQ(lines[13].substr(0, 6), "0     ");
    EXPECT_EQ(lines[16].substr(0, 6), "3     ");
    // The host ring is copied exactly once.
    EXPECT_EQ(edma_copies(), 1u);

    // Every send queue: queue 2 dumps, queue 3 has no host rings, and the
    // send queues stop there.
    EXPECT_EQ(run(RDMA_QTYPE_SEND, UINT32_MAX, 0), -1);
    // The all-queues walk starts at id 1, so inactive queue 1 stops it.
    EXPECT_EQ(one().error, error("RDMA send queue id 1 is not active\n"));
    fields(5, "send", 1, "sqcb0.state=4,sqcb0.q.host=1,sqcb0.va2pa_key=20");
    EXPECT_EQ(run(RDMA_QTYPE_SEND, UINT32_MAX, 0), -1);
    EXPECT_EQ(one().error, error("There are no host rings for send-queue id 3\n"));
    // Once queue 1 is active, queues 1 and 2 are both described before queue 3's error ends the
    // walk.
    EXPECT_EQ(count_of(one().output, "Queue Ring Information:"), 2u);

    // Without a translation table, the ring's base address cannot be resolved.
    lif.xlate_table_base = 0;
    EXPECT_EQ(run(RDMA_QTYPE_SEND, 2, 0), -1);
    EXPECT_EQ(one().error, error("Cannot find send-queue id 2 base address and type\n"));
}

TEST_F(RingDump, CompletionQueuesGoOn) {
    // 2^2 = 4 completion queues, and the walk visits ids 1 to 3.
    lif5(2);  // completion queues 1 to 3 dumped
    key(2, "state=2,va_offset=0xf4000000");
    key(3, "state=2,va_offset=0xf4001000");
    fields(5, "completion", 1, "cq_active=1,host=0");
    // Queue 2 has 2^3 = 8 WQEs of 2^5 = 32 bytes with pi 0x0100 read as 1; queue 3 has 2 WQEs of
    // 64 bytes with ci 2.
    fields(5, "completion", 2, "cq_active=1,host=1,va2pa_key=2,log_num_wqes=3,log_wqe_size=5,ring0.pi=0x0100");
    fields(5, "completion", 3, "cq_active=1,host=1,va2pa_key=3,log_num_wqes=1,log_wqe_size=6,ring0.ci=0x0200");
    // Ring 7 is requested, yet both completion rings are still described; queue 1's error marks
    // the LIF as failed without stopping the walk.
    EXPECT_EQ(run(RDMA_QTYPE_COMPLETION, UINT32_MAX, 7), -1) << "a queue without host rings fails the LIF";
    EXPECT_EQ(one().status, -1);
    EXPECT_EQ(one().error, error("There are no host rings on completion-queue id 1\n"));
    EXPECT_EQ(one().output, header() + description("Completion Queue", 8, 32, 1, 0, 0xf4000000) +
                                description("Completion Queue", 2, 64, 0, 2, 0xf4001000));

    // An inactive queue ends the dump at once; a missing table goes on.
    fields(5, "completion", 2, "cq_active=0");
    // Errors accumulate: queue 1's, then inactive queue 2's, which ends the walk, so queue 3 is
    // never described.
    EXPECT_EQ(run(RDMA_QTYPE_COMPLETION, UINT32_MAX, 0), -1);
    EXPECT_EQ(one().error, error("There are no host rings on completion-queue id 1\n") +
                               error("RDMA completion queue id 2 is not active\n"));
    EXPECT_EQ(count_of(one().output, "Queue Ring Information:"), 0u);
    lif.xlate_table_base = 0;
    EXPECT_EQ(run(RDMA_QTYPE_COMPLETION, 3, 0), -1);
    EXPECT_EQ(one().error, error("Cannot find completion-queue id 3 base address and type\n"));
}

TEST_F(RingDump, ReceiveQueues) {
    lif5(3);
    // Queues 1 to 4 are active with host rings, queue 5 stays inactive, and queue 6 is active
    // without host rings.
    for (unsigned q = 1; q <= 4; q++) fields(5, "receive", q, "rqcb0.state=3,rqcb0.q.host=1");
    fields(5, "receive", 6, "rqcb0.state=3");
    fields(5, "receive", 2,
           "rqcb1.qkey_or_rsq_base_addr=0x2000,rqcb1.log_rsq_size=3,rqcb0.ring1.pi=0x0500,rqcb0.ring1.ci=0x0400");
    EXPECT_EQ(run(RDMA_QTYPE_RECV, UINT32_MAX, 0), -1);
    EXPECT_EQ(one().error, error("RDMA receive queue id 5 is not active\n")) << "queues after 5 are not visited";
    EXPECT_EQ(count_of(one().output, "Receive Queue - Ring 0"), 4u);

    // Ring 1 lies in card memory at the record's RSQ base.
    EXPECT_EQ(run(RDMA_QTYPE_RECV, 2, 1), 0);
    EXPECT_EQ(one().output, header() + description("Receive Queue - Ring 1", 8, 32, 5, 4, 0x10000));
    // A ring id past the receive rings fails without error text.
    EXPECT_EQ(run(RDMA_QTYPE_RECV, 2, 3), -1);
    EXPECT_EQ(one().error, "");
    EXPECT_EQ(run(RDMA_QTYPE_RECV, 6, 0), -1);
    EXPECT_EQ(one().error, error("There are no host rings on receive-queue id 6\n"));
}

TEST_F(RingDump, NothingToDump) {
    // With 2^4 = 16 queues, ids run from 0 to 15, so receive id 16 lies past the end.
    lif5(4);
    fields(5, "completion", 0, "cq_active=1,host=1");
    struct none_case {
        uint32_t type, id;
    } cases[] = {{RDMA_QTYPE_ADMIN, UINT32_MAX},
                 {9, UINT32_MAX},
                 {RDMA_QTYPE_COMPLETION, 0},
                 {RDMA_QTYPE_SEND, 0},
                 {RDMA_QTYPE_RECV, 16}};
    // Each case succeeds with only the header, including completion queue 0, even though it is
    // active with host rings.
    for (const none_case& c : cases) {
        EXPECT_EQ(run(c.type, c.id, 0), 0) << c.type << " " << c.id;
        EXPECT_EQ(one().output, header());
        EXPECT_EQ(one().error, "");
    }
    // With a single queue of each type, the all-queues walk finds nothing after record 0.
    lif5(0);  // one queue of each type: none past record 0
    EXPECT_EQ(run(RDMA_QTYPE_COMPLETION, UINT32_MAX, 0), 0);
    EXPECT_EQ(one().output, header());
}

TEST_F(RingDump, PagedRingIsCopied) {
    lif5(4);
    // For this key, the ring address reported is the entry's base_addr.
    key(1, "state=15,pt_type=4,base_addr=0x7f0000060000");
    fields(5, "completion", 1, "cq_active=1,host=1,va2pa_key=1,log_num_wqes=2,log_wqe_size=6");
    emu::ctl("log clear");
    EXPECT_EQ(run(RDMA_QTYPE_COMPLETION, 1, 0), 0) << one().error;
    EXPECT_EQ(one().output, header() + description("Completion Queue", 4, 64, 0, 0, 0x7f0000060000));
    // The paged ring is reached through one copy.
    EXPECT_EQ(edma_copies(), 1u);
}

TEST_F(RingDump, LifResults) {
    lif5(4);
    const lif_key_table_get_req_s good = lif;
    lif_key_table_get_req_s bad = lif;
    bad.lif_id = 9;
    // LIF results follow request order, so bad LIF 9 comes first.
    req.lifs = {bad, good};
    req.queue_type = RDMA_QTYPE_ADMIN;
    EXPECT_EQ(card_rdma_queue_ring_dump(card, req, &rsp), -1);
    ASSERT_EQ(rsp.lif_rsps.size(), 2u);
    EXPECT_EQ(rsp.lif_rsps[0].status, -1);
    // The failed LIF has empty output but an error line, while the good LIF after it still gets
    // its header; the call as a whole returns -1.
    EXPECT_EQ(rsp.lif_rsps[0].output, "");
    EXPECT_EQ(rsp.lif_rsps[0].error, "NIC/Lif " + card.uuid + " (" + card.bdf + ") / " + lif.lif_uuid +
                                         " (9) : ERROR - Failed to get lif qstate 9, err 4\n");
    EXPECT_EQ(rsp.lif_rsps[1].status, 0);
    EXPECT_EQ(rsp.lif_rsps[1].output, header());

    rdma_queue_ring_dump_rsp_s none;
    // An empty request succeeds and yields no per-LIF results.
    EXPECT_EQ(card_rdma_queue_ring_dump(card, rdma_queue_ring_dump_req_s{}, &none), 0);
    EXPECT_TRUE(none.lif_rsps.empty());
}

}  // namespace
