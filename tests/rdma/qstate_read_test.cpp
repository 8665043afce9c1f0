// The queue record readers and statistics decoders: records, DCQCN profile
// entries and control blocks placed by the emulator's encoder on the seeded
// RDMA LIF, and the reads a queue without DCQCN makes (recording back-end).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "api/jvx_lif.h"
#include "commands/rdma/rdma_qstate_read.h"
#include "tests/rdma/rdma_test_util.h"
#include "tests/support/pal_record.h"

namespace {

using namespace rdmatest;

// A record the readers are to leave alone where a part was not asked for.
rdma_qstate_s sentinel() {
    // The 0x5a fill makes every field a reader leaves alone recognisable: a 64-bit field reads
    // back as k_5a64, a 32-bit one as 0x5a5a5a5a, a 16-bit one as 0x5a5a and a byte as 0x5a.
    rdma_qstate_s q;
    memset(&q, 0x5a, sizeof(q));
    return q;
}

constexpr uint64_t k_5a64 = 0x5a5a5a5a5a5a5a5a;

// The seeded RDMA LIF (id 1) of card 0: its queue locations and the DCQCN
// profile table its LIF record names.
class QstateRead : public RdmaCard {
  protected:
    // Finds the DCQCN profile table address in the LIF list, then loads LIF 1's queue tables into
    // info. If several LIFs are RDMA-enabled, the last one's address is kept. The ASSERT_NE stops
    // a test before any reader is handed a zero table address.
    void SetUp() override {
        RdmaCard::SetUp();
        jvx_lif_get_req_s req{{card.uuid, card.bdf}, {}};
        jvx_lif_get_rsp_s rsp;
        ASSERT_EQ(jvx_lif_get(&req, &rsp), JVX_STATUS_OK) << rsp.error;
        for (const jvx_lif_info_s& l : rsp.lifs) {
            if (l.rdma_enabled) profiles = l.desc.dcqcn_profile_addr;
        }
        ASSERT_NE(profiles, 0u);
        ASSERT_EQ(rdma_get_lif_qstate(1, info), RDMA_QSTATE_OK);
    }
    // These point at the entries of info that the send and receive readers use to locate a queue's
    // record.
    const queue_info_s* sq() const { return &info[RDMA_QTYPE_SEND]; }
    const queue_info_s* rq() const { return &info[RDMA_QTYPE_RECV]; }

    queue_info_s info[RDMA_QTYPES] = {};
    // This starts at 0 so that SetUp fails on a card that has no RDMA-enabled LIF.
    uint64_t profiles = 0;
};

TEST_F(QstateRead, RingsAndIndices) {
    fields(1, "send", 1,
           "sqcb0.q.total=9,sqcb0.q.host=2,sqcb0.q.cos_sel=5,sqcb0.q.cosA=7,sqcb0.q.cosB=2,"
           "sqcb0.ring0.pi=0x0102,sqcb0.ring0.ci=0x0304,sqcb0.ring1.pi=0x0102,sqcb0.ring1.ci=0x0304,"
           "sqcb0.ring2.pi=0xa0b0,sqcb0.ring3.ci=0x0506");
    fields(1, "receive", 1,
           "rqcb0.q.total=3,rqcb0.ring0.pi=0x0102,rqcb0.ring0.ci=0x0304,rqcb0.ring2.pi=0x0102,rqcb0.ring2.ci=0x0304,"
           "rqcb0.ring5.pi=9,rqcb1.proxy_pindex=0x1234,rqcb1.s0.rc.spec_cindex=0x5678");
    fields(1, "completion", 1, "total=5,ring0.pi=0x0102,ring2.ci=0x0304,queue_full=1,wake_up_lif_id=0x9ab");
    rdma_qstate_s q = sentinel();
    // The three flags before &q select conf, status and stats, in that order, as the AdminRecord
    // test's one-at-a-time calls show. Here conf and status are read, and stats keep the sentinel.
    rdma_sq_state_read(1, sq(), profiles, true, true, false, &q);
    EXPECT_EQ(q.sq.status.num_ring, 9);
    EXPECT_EQ(q.sq.conf.total, 9);
    EXPECT_EQ(q.sq.conf.host, 2);
    // Written send ring values come back with their two bytes exchanged on rings 0 and 2 (0x0102
    // reads 0x0201, 0xa0b0 reads 0xb0a0) and unchanged on rings 1 and 3. Ring fields that were
    // never written read 0.
    const uint16_t sq_pi[4] = {0x0201, 0x0102, 0xb0a0, 0}, sq_ci[4] = {0x0403, 0x0304, 0, 0x0506};
    // cos_sel 5 is 0b0101. The expected classes match rings 0 and 2, whose bits are set, taking
    // cosA = 7, and rings 1 and 3 taking cosB = 2.
    const uint32_t cos[4] = {7, 2, 7, 2};
    for (int r = 0; r < 4; r++) {
        EXPECT_EQ(q.sq.status.ring_status[r].pi, sq_pi[r]) << r;
        EXPECT_EQ(q.sq.status.ring_status[r].ci, sq_ci[r]) << r;
        EXPECT_EQ(q.sq.conf.rings[r].ring_id, uint32_t(r));
        EXPECT_EQ(q.sq.conf.rings[r].cos, cos[r]) << r;
    }
    EXPECT_EQ(q.sq.stats.tx.num_byte, k_5a64);  // statistics not asked for

    rdma_rq_state_read(1, rq(), profiles, true, true, false, &q);
    // On the receive side only ring 2 is byte-exchanged: ring 0 reads 0x0102 as written, while
    // ring 2 reads 0x0201.
    EXPECT_EQ(q.rq.status.num_ring, 3);
    EXPECT_EQ(q.rq.status.ring_status[0].pi, 0x0102);
    EXPECT_EQ(q.rq.status.ring_status[0].ci, 0x0304);
    EXPECT_EQ(q.rq.status.ring_status[2].pi, 0x0201);
    EXPECT_EQ(q.rq.status.ring_status[2].ci, 0x0403);
    EXPECT_EQ(q.rq.status.ring_status[5].pi, 0x5a5a) << "ring 5 is beyond total";
    // Ring specs past total = 3 are left alone as well, so ring 3 keeps the sentinel ring_id.
    EXPECT_EQ(q.rq.conf.rings[3].ring_id, 0x5a5a5a5au);
    // Only the low byte of each index survives: proxy_pindex 0x1234 reads 0x34, and spec_cindex
    // 0x5678 reads 0x78 as conf_cindex.
    EXPECT_EQ(q.rq.status.rx.proxy_pindex, 0x34);
    EXPECT_EQ(q.rq.status.rx.conf_cindex, 0x78);

    // The completion reader takes no profile table address and has only the conf and status flags.
    rdma_cq_state_read(1, &info[RDMA_QTYPE_COMPLETION], true, true, &q);
    EXPECT_EQ(q.cq.status.num_ring, 5);
    EXPECT_EQ(q.cq.status.ring_status[0].pi, 0x0102);  // no exchange for completion rings
    EXPECT_EQ(q.cq.status.ring_status[2].ci, 0x0304);
    EXPECT_EQ(q.cq.status.queue_full, 1);
    EXPECT_EQ(q.cq.conf.wake_up_lif_id, 0x9ab);
    EXPECT_EQ(q.cq.conf.wake_up_queue_type, 0xab);
}

TEST_F(QstateRead, ReasonBitmaps) {
    struct bitmap_case {
        const char* type;
        const char* record;
        uint64_t sq_tx, sq_rx, rq_tx, rq_rx;
    } cases[] = {
        {"send", "sqcb4.qp_err_dis_va_no_page=1", 1, 0, 0, 0},
        {"send", "sqcb4.qp_err_dis_flush_rq=1,sqcb4.tx_qp_err_disabled=1,sqcb4.qp_err_dis_rsvd=7", 1ull << 39, 0, 0, 0},
        {"send", "sqcb5.qp_err_dis_table_resp_error=1", 0, 0, 0, 0},
        {"send", "sqcb5.qp_err_dis_rrqlkey_priv_mismatch=1,sqcb5.qp_err_dis_phv_intrinsic_error=1", 0, 0x8004, 0, 0},
        {"send", "sqcb5.qp_err_dis_key_va_err=1,sqcb5.qp_err_dis_cq_overrun=1,sqcb5.rx_qp_err_disabled=1", 0, 3, 0, 0},
        {"receive", "rqcb5.qp_err_dis_atomics_exhausted=1,rqcb5.qp_err_disabled=1", 0, 0, 0, 0},
        {"receive", "rqcb5.qp_err_dis_svc_type_err=1,rqcb5.qp_err_dis_table_resp_error=1", 0, 0, 0, 0x10000001},
        {"receive", "rqcb4.tx_qp_err_dis_rkey_state_err=1,rqcb4.tx_qp_err_dis_resp_rx=1", 0, 0, 0x41, 0},
    };
    // Each case writes a fresh queue id, so reason fields set by an earlier case cannot add bits
    // to a later case's bitmap. q is also zeroed on every pass.
    uint32_t id = 2;
    for (const bitmap_case& c : cases) {
        SCOPED_TRACE(c.record);
        fields(1, c.type, id, c.record);
        rdma_qstate_s q{};
        if (std::string(c.type) == "send") {
            // Only the status flag is set. The expected bitmaps show that not every written field
            // adds a bit: the second case sets three fields and expects a single bit, and some
            // cases expect no bit at all.
            rdma_sq_state_read(id, sq(), profiles, false, true, false, &q);
            EXPECT_EQ(q.sq.status.tx.err_dis_reason, c.sq_tx);
            EXPECT_EQ(q.sq.status.rx.err_dis_reason, c.sq_rx);
        } else {
            rdma_rq_state_read(id, rq(), profiles, false, true, false, &q);
            EXPECT_EQ(q.rq.status.tx.err_dis_reason, c.rq_tx);
            EXPECT_EQ(q.rq.status.rx.err_dis_reason, c.rq_rx);
        }
        id++;
    }
}

// Service 6 keeps no RC receive counters: the caller's values stay.
TEST_F(QstateRead, StatisticsDecoders) {
    // Queue 6 gets service 6 and queue 7 gets service 0, both with the same counters. tx_num_bytes
    // is wider than 32 bits, so it must be carried whole.
    const std::string counters =
        "sqcb4.tx_num_bytes=0x1122334455,sqcb4.svc.rc.np_cnp_sent=21,sqcb5.rx_num_feedback=33,"
        "sqcb5.svc.rc.rx_num_read_resp_pkts=0xfffffffe,sqcb5.svc.rc.rx_num_read_resp_msgs=31,"
        "sqcb5.svc.rc.np_ecn_marked_packets=36";
    fields(1, "send", 6, "sqcb1.service=6," + counters);
    fields(1, "send", 7, "sqcb1.service=0," + counters);
    for (uint32_t id : {6u, 7u}) {
        SCOPED_TRACE(id);
        // The sentinel is refilled for each id, so fields the decoder skips show as k_5a64.
        rdma_qstate_s q = sentinel();
        rdma_sq_state_read(id, sq(), profiles, false, false, true, &q);
        const rdma_sq_stats_s& s = q.sq.stats;
        EXPECT_EQ(s.tx.num_byte, 0x1122334455u);
        EXPECT_EQ(s.tx.num_cnp_sent, 21u);
        EXPECT_EQ(s.rx.num_feedback, 33u);
        // With service 6 the three RC receive counters keep the sentinel. With service 0 they come
        // from the record, and 0xfffffffe checks a value at the top of 32 bits.
        EXPECT_EQ(s.rx.num_read_response_packet, id == 6 ? k_5a64 : 0xfffffffeu);
        EXPECT_EQ(s.rx.num_read_response_msg, id == 6 ? k_5a64 : 31u);
        EXPECT_EQ(s.rx.num_packets_with_ecn_marking, id == 6 ? k_5a64 : 36u);
        // rsvd_17 is never written. dcqcn_stats.valid is written as 0 when no profile is set,
        // while its counters stay untouched. state keeps the sentinel because status was not asked
        // for.
        EXPECT_EQ(s.tx.rsvd_17, k_5a64);
        EXPECT_EQ(s.dcqcn_stats.valid, 0u);
        EXPECT_EQ(s.dcqcn_stats.num_cnp_rcvd, k_5a64);
        EXPECT_EQ(q.sq.status.state, 0x5a);
    }
    // The responder's reaction-point and CTS RSQ overflow counters are read.
    fields(1, "receive", 6,
           "rqcb4.svc.rc.rp_num_additive_increase=9,rqcb4.svc.rc.rp_num_max_rate_reached=15,"
           "rqcb5.num_rx_cts_rsq_overflow=40,rqcb5.svc.rc.rp_cnp_processed=30,rqcb5.num_bytes=18");
    // The responder decoder is driven directly. rdma_record_read copies record 6 of the receive
    // table, located by rdma_record_addr, into a buffer of the record's size, and rq_stats_decode
    // fills r from those bytes.
    rdma_rq_stats_s r{};
    uint8_t rec[RDMA_RQ_RECORD_SIZE];
    rdma_record_read(rdma_record_addr(*rq(), 6), rec, sizeof(rec));
    rq_stats_decode(rec, &r);
    EXPECT_EQ(r.tx.num_dcqcn_rp_additive_increase, 9u);
    EXPECT_EQ(r.tx.num_rp_max_rate_hit, 15u);
    EXPECT_EQ(r.cts_rsq_overflow, 40u);
    EXPECT_EQ(r.rx.num_cnps_received, 30u);
    EXPECT_EQ(r.rx.num_byte, 18u);
}

TEST_F(QstateRead, DcqcnProfileAndControlBlock) {
    // a header template 32 MiB into the memory window
    const uint32_t templ = (0xC0000000u + 0x02000000u) / 8;
    // Profile entries are set per LIF and id: LIF 1 gets profile 3 for the send queue and profile
    // 2 for the receive queue. Swapping the two ids would show in cnp_dscp, 46 against 11.
    emu::ctl({"set", "0", "rdma_dcqcn_profile", "1:3:cnp_dscp=46,clamp_target_rate_enable=1,token_bucket_size=800000"});
    emu::ctl({"set", "0", "rdma_dcqcn_profile", "1:2:cnp_dscp=11"});
    // The control block is set at templ, the value both queues give as header_template_addr. An
    // all-ones 48-bit curr_available_tokens checks the field's full width.
    emu::ctl({"set", "0", "rdma_dcqcn_cb",
              std::to_string(templ) + ":target_rate=100,max_rate_reached=1,curr_available_tokens=0xffffffffffff,"
                                      "num_cnp_rcvd=7,num_cnp_processed=6"});
    fields(1, "send", 8, "sqcb0.dcqcn_cfg_id=3,sqcb1.header_template_addr=" + std::to_string(templ));
    fields(1, "receive", 8, "rqcb0.dcqcn_cfg_id=2,rqcb0.header_template_addr=" + std::to_string(templ));
    rdma_qstate_s q{};
    rdma_sq_state_read(8, sq(), profiles, true, true, true, &q);
    EXPECT_EQ(q.sq.conf.dcqcn_cfg_id, 3);
    EXPECT_EQ(q.sq.conf.dcqcn_conf.cnp_dscp, 46);
    EXPECT_TRUE(q.sq.conf.dcqcn_conf.clamp_target_rate_enable);
    // Profile and block fields that were never set read false or 0, as here and for
    // byte_counter_threshold.
    EXPECT_FALSE(q.sq.conf.dcqcn_conf.clamp_target_rate_alpha_time_increase_enable);
    EXPECT_EQ(q.sq.conf.dcqcn_conf.token_bucket_size, 800000u);
    EXPECT_EQ(q.sq.status.header_template_addr, templ);
    // valid is 1 because a control block was found through the template address, and the block's
    // values fill both the status and the stats part.
    EXPECT_EQ(q.sq.status.dcqcn_status.valid, 1);
    EXPECT_EQ(q.sq.status.dcqcn_status.target_rate, 100u);
    EXPECT_EQ(q.sq.status.dcqcn_status.max_rate_reached, 1);
    EXPECT_EQ(q.sq.status.dcqcn_status.curr_available_tokens, 0xffffffffffffu);
    EXPECT_EQ(q.sq.status.dcqcn_status.byte_counter_threshold, 0u);
    EXPECT_EQ(q.sq.stats.dcqcn_stats.valid, 1u);
    EXPECT_EQ(q.sq.stats.dcqcn_stats.num_cnp_rcvd, 7u);
    EXPECT_EQ(q.sq.stats.dcqcn_stats.num_cnp_processed, 6u);
    // The receive queue names the same template, so it reads the same control block values as the
    // send queue.
    rdma_rq_state_read(8, rq(), profiles, true, true, true, &q);
    EXPECT_EQ(q.rq.conf.dcqcn_conf.cnp_dscp, 11);
    EXPECT_EQ(q.rq.status.dcqcn_status.target_rate, 100u);
    EXPECT_EQ(q.rq.stats.dcqcn_stats.num_cnp_processed, 6u);
}

// The admin record keeps its command counters in another order than the
// statistics record: each counter must come from the record counter of its
// own name. Each part is written only when asked for.
TEST_F(QstateRead, AdminRecord) {
    // Each entry pairs a record counter name with the rdma_aq_stats_s member it must land in. The
    // check loop reads members through .*, so a swapped counter fails under its own name.
    struct counter_s {
        const char* name;
        uint64_t rdma_aq_stats_s::*member;
    } counters[] = {
        {"num_create_cq", &rdma_aq_stats_s::num_create_cq},   {"num_resize_cq", &rdma_aq_stats_s::num_resize_cq},
        {"num_destroy_cq", &rdma_aq_stats_s::num_destroy_cq}, {"num_create_qp", &rdma_aq_stats_s::num_create_qp},
        {"num_query_qp", &rdma_aq_stats_s::num_query_qp},     {"num_destroy_qp", &rdma_aq_stats_s::num_destroy_qp},
        {"num_modify_qp", &rdma_aq_stats_s::num_modify_qp},   {"num_reg_mr", &rdma_aq_stats_s::num_reg_mr},
        {"num_dereg_mr", &rdma_aq_stats_s::num_dereg_mr},     {"num_create_ah", &rdma_aq_stats_s::num_create_ah},
        {"num_query_ah", &rdma_aq_stats_s::num_query_ah},     {"num_destroy_ah", &rdma_aq_stats_s::num_destroy_ah},
        {"num_stats_hdrs", &rdma_aq_stats_s::num_stats_hdrs}, {"num_stats_vals", &rdma_aq_stats_s::num_stats_vals},
    };
    // counters the statistics record does not keep, at values none of the
    // kept ones has
    std::string record = "aqcb1.num_nop=0xeeee,aqcb1.num_stats_dump=0xdddd,aqcb1.num_any=0xcccc";
    // Counter i gets 0x100 + i, for example num_resize_cq gets 0x101. Each value differs from
    // every other kept counter and from the 0xcccc to 0xeeee values of the counters that are not
    // kept.
    for (size_t i = 0; i < std::size(counters); i++) {
        record += ",aqcb1." + std::string(counters[i].name) + "=" + std::to_string(0x100 + i);
    }
    fields(1, "admin", 1, record);
    // The second fields call adds aqcb0 values to the same admin record. The aqcb1 counters
    // written before must survive, because the stats checks below depend on them.
    fields(1, "admin", 1,
           "aqcb0.cq_id=0xabcdef,aqcb0.log_num_wqes=9,aqcb0.log_wqe_size=6,aqcb0.uplink_num=3,aqcb0.debug=2,"
           "aqcb0.phy_base_addr=0x123456789a,aqcb0.cqcb_addr=0xfedcba9876,aqcb0.aq_id=0x777");
    const queue_info_s* aq = &info[RDMA_QTYPE_ADMIN];

    rdma_qstate_s q = sentinel();
    // Conf only: cq_id and the log sizes come from aqcb0 and debug 2 reads true, while status and
    // stats keep the sentinel.
    rdma_aq_state_read(1, aq, true, false, false, &q);
    EXPECT_EQ(q.aq.conf.cq_id, 0xabcdefu);
    EXPECT_EQ(q.aq.conf.log_num_wqes, 9u);
    EXPECT_EQ(q.aq.conf.log_wqe_size, 6u);
    EXPECT_EQ(q.aq.conf.uplink_num, 3u);
    EXPECT_TRUE(q.aq.conf.debug) << "any value but 0";
    EXPECT_EQ(q.aq.status.phy_base_addr, k_5a64);
    EXPECT_EQ(q.aq.stats.num_create_cq, k_5a64);

    q = sentinel();
    // Status only: cq_id also appears in status with the same 0xabcdef, and conf and stats keep
    // the sentinel.
    rdma_aq_state_read(1, aq, false, true, false, &q);
    EXPECT_EQ(q.aq.status.phy_base_addr, 0x123456789au);
    EXPECT_EQ(q.aq.status.cq_id, 0xabcdefu);
    EXPECT_EQ(q.aq.status.cqcb_addr, 0xfedcba9876u);
    EXPECT_EQ(q.aq.conf.log_num_wqes, 0x5a5a5a5au);
    EXPECT_EQ(q.aq.stats.num_stats_vals, k_5a64);

    q = sentinel();
    // Stats only: every counter must equal 0x100 plus its own index, while conf and status stay at
    // the sentinel.
    rdma_aq_state_read(1, aq, false, false, true, &q);
    for (size_t i = 0; i < std::size(counters); i++) {
        EXPECT_EQ(q.aq.stats.*counters[i].member, 0x100 + i) << counters[i].name;
    }
    EXPECT_EQ(q.aq.conf.cq_id, 0x5a5a5a5au);
    EXPECT_EQ(q.aq.status.cqcb_addr, k_5a64);

    // A zero record: debug false.
    rdma_aq_state_read(0, aq, true, false, false, &q);
    // Admin queue 0 was never written and reads as zeros. q is not refilled first, so a 0 cq_id
    // shows the conf part was overwritten rather than left over from the stats-only call.
    EXPECT_FALSE(q.aq.conf.debug);
    EXPECT_EQ(q.aq.conf.cq_id, 0u);
}

// A send queue far beyond its table reads as 0xff bytes: profile id 15 and
// template address 0xffffffff, whose block lies outside the window.
TEST_F(QstateRead, QueueBeyondItsTableDecodesAllOnes) {
    // Profile 15 is the id that an all-ones record names, so the lookup finds an entry with known
    // values.
    emu::ctl({"set", "0", "rdma_dcqcn_profile", "1:15:cnp_dscp=15,min_rate=1515"});
    rdma_qstate_s q{};
    rdma_sq_state_read(0x400000, sq(), profiles, true, true, true, &q);
    // Each expected value matches an all-ones field: 24 bits for dst_qp, 4 for the profile id and
    // num_ring, 3 for state, 40 for the TX reason bitmap and 16 for the RX one.
    EXPECT_EQ(q.sq.conf.dst_qp, 0xffffffu);
    EXPECT_EQ(q.sq.conf.dcqcn_cfg_id, 15);
    EXPECT_EQ(q.sq.conf.dcqcn_conf.cnp_dscp, 15);
    EXPECT_EQ(q.sq.conf.dcqcn_conf.min_rate, 1515u);
    EXPECT_EQ(q.sq.status.state, 7);
    EXPECT_EQ(q.sq.status.header_template_addr, 0xffffffffu);
    EXPECT_EQ(q.sq.status.dcqcn_status.valid, 1);
    EXPECT_EQ(q.sq.status.dcqcn_status.token_bucket_size, 0xffffffffffffu);
    EXPECT_EQ(q.sq.status.dcqcn_status.target_rate, 0xffffffffu);
    EXPECT_EQ(q.sq.status.num_ring, 15);
    EXPECT_EQ(q.sq.status.tx.err_dis_reason, (1ull << 40) - 1);
    EXPECT_EQ(q.sq.status.rx.err_dis_reason, 0xffffu);
    EXPECT_EQ(q.sq.stats.dcqcn_stats.num_cnp_rcvd, 0xffu);
    EXPECT_EQ(q.sq.stats.rx.num_read_response_msg, 0xffffu);  // service 15, not 6
}

// Without a DCQCN profile neither the profile table nor a control block is
// read: one memory read per reader call.
TEST(QstateReadNoCard, NoDcqcnReadsNothingMore) {
    // The recorder logs each memory read as "mr address length" in seen, so no card is needed.
    paltest::pal_recorder rec;
    // The readers locate id n at the first value plus n times the second: send id 2 at 0xc1000000
    // + 2 × 1024 = 0xc1000800, and receive id 3 at 0xc2000000 + 3 × 512 = 0xc2000600.
    const queue_info_s sq{0xc1000000, 1024, 16}, rq{0xc2000000, 512, 16};
    rdma_qstate_s q = sentinel();
    rdma_sq_state_read(2, &sq, 0xc3000000, true, true, true, &q);
    rdma_rq_state_read(3, &rq, 0xc3000000, true, true, true, &q);
    // There is exactly one read per reader even with all three flags set. The profile address
    // 0xc3000000 never appears.
    EXPECT_EQ(rec.seen, (std::vector<std::string>{"mr 0xc1000800 960", "mr 0xc2000600 512"}));
    // valid is cleared while the other DCQCN fields keep the sentinel, so a caller must check
    // valid before using them.
    EXPECT_EQ(q.sq.status.dcqcn_status.valid, 0);
    EXPECT_EQ(q.sq.status.dcqcn_status.target_rate, 0x5a5a5a5au);
    EXPECT_EQ(q.sq.stats.dcqcn_stats.valid, 0u);
    EXPECT_EQ(q.sq.stats.dcqcn_stats.num_cnp_rcvd, k_5a64);
    EXPECT_EQ(q.sq.conf.dcqcn_conf.cnp_dscp, 0x5a);
    EXPECT_EQ(q.rq.status.dcqcn_status.valid, 0);
    EXPECT_EQ(q.rq.stats.dcqcn_stats.valid, 0u);
    EXPECT_EQ(q.rq.conf.dcqcn_conf.min_rate, 0x5a5a5a5au);
    // state 0 shows that the status part was decoded from the recorded read.
    EXPECT_EQ(q.sq.status.state, 0);
}

}  // namespace
