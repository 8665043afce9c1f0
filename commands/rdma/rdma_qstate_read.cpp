/*
 * Reads one queue's record from card memory into a stack buffer and decodes it into the plain
 * structs the printers use. Field references are resolved by name into constexpr tables; each row
 * pairs a record field with a member's offset and width, and decode walks a table writing each
 * member. The readers for each queue type pick which tables to run from the setup, status and
 * statistics switches. Send and receive queues also fetch a DCQCN profile by its id and a DCQCN
 * control block behind the header template, each with its own card read. Error-disable reasons
 * come from runs of adjacent flag bits read as one number.
 */
#include "commands/rdma/rdma_qstate_read.h"

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

namespace {

using u8 = uint8_t;

// Each object resolves a field name of its record layout to a reference; because the tables below
// are constexpr, every lookup in them is done at compile time.
constexpr rdma_fields_of<k_rdma_sq_record> sq;
constexpr rdma_fields_of<k_rdma_rq_record> rq;
constexpr rdma_fields_of<k_rdma_aq_record> aq;
constexpr rdma_fields_of<k_rdma_cq_record> cq;
// The profile and control-block layouts describe blocks read separately from the queue record, so
// their references apply to those buffers.
constexpr rdma_fields_of<k_rdma_dcqcn_profile_record> prof;
constexpr rdma_fields_of<k_rdma_dcqcn_cb_record> cb;

// Narrowing a field to its decoded type: the field is never wider.
template <class T>
T get(const uint8_t* rec, rdma_field_ref_s f) {
    // Any bits above T's width are dropped by the cast; callers pick T at least as wide as the
    // field.
    return static_cast<T>(rdma_get(rec, f));
}

// One member of a decoded record and the field it is read from: the value
// narrowed to the member's type, a flag set when the field is not 0.
struct decode_s {
    rdma_field_ref_s field;
    // The member's byte offset inside the output struct, taken with offsetof.
    uint32_t offset;
    uint8_t size;  // of the member; 0 for a bool
};

template <class T>
consteval uint8_t decode_size() {
    // bool gets size 0 so that decode stores true or false rather than copying a byte; any other
    // type gets its byte width, for example 8 for a uint64_t.
    return std::is_same_v<T, bool> ? 0 : static_cast<uint8_t>(sizeof(T));
}

// A table row: the member (nested members by their path) and its field.
#define RDMA_DECODE(Rec, member, ref) \
    decode_s { ref, offsetof(Rec, member), decode_size<decltype(std::declval<Rec&>().member)>() }

// Every member of the table from the reversed record into out.
template <class Rec, size_t N>
void decode(const uint8_t* rec, const decode_s (&table)[N], Rec* out) {
    // Writing through byte offsets lets one loop serve every struct, so the table must have been
    // built with RDMA_DECODE for the same Rec as out.
    auto* base = reinterpret_cast<uint8_t*>(out);
    for (const decode_s& d : table) {
        const uint64_t v = rdma_get(rec, d.field);
        uint8_t* at = base + d.offset;
        // 2- and 4-byte members are written by memcpy from a narrowed local, so a high bit beyond
        // the member's width is cut off.
        switch (d.size) {
            // Any nonzero field value, 3 for example, becomes true.
            case 0: *reinterpret_cast<bool*>(at) = v != 0; break;
            case 1: *at = static_cast<uint8_t>(v); break;
            case 2: {
                const auto n = static_cast<uint16_t>(v);
                memcpy(at, &n, sizeof(n));
                break;
            }
            case 4: {
                const auto n = static_cast<uint32_t>(v);
                memcpy(at, &n, sizeof(n));
                break;
            }
            // The default copies all 8 bytes of v, so it expects an 8-byte member, such as an
            // address.
            default: memcpy(at, &v, sizeof(v)); break;
        }
    }
}

// The queue header and ring indices every record starts with.
struct header_refs_s {
    // total is the ring count; cos_sel holds one bit per ring choosing between cos_a and cos_b for
    // that ring.
    rdma_field_ref_s total, host, cos_a, cos_b, cos_sel;
};
constexpr header_refs_s k_sq_header = {sq("sqcb0.q.total"), sq("sqcb0.q.host"), sq("sqcb0.q.cosA"), sq("sqcb0.q.cosB"),
                                       sq("sqcb0.q.cos_sel")};
constexpr header_refs_s k_rq_header = {rq("rqcb0.q.total"), rq("rqcb0.q.host"), rq("rqcb0.q.cosA"), rq("rqcb0.q.cosB"),
                                       rq("rqcb0.q.cos_sel")};

// One pi/ci reference pair per ring slot; rings_status reads only as many rows as the record's
// ring count allows.
constexpr rdma_field_ref_s k_sq_rings[RDMA_SQ_RINGS][2] = {
    {sq("sqcb0.ring0.pi"), sq("sqcb0.ring0.ci")},
    {sq("sqcb0.ring1.pi"), sq("sqcb0.ring1.ci")},
    {sq("sqcb0.ring2.pi"), sq("sqcb0.ring2.ci")},
    {sq("sqcb0.ring3.pi"), sq("sqcb0.ring3.ci")},
};
constexpr rdma_field_ref_s k_rq_rings[RDMA_RQ_RINGS][2] = {
    {rq("rqcb0.ring0.pi"), rq("rqcb0.ring0.ci")}, {rq("rqcb0.ring1.pi"), rq("rqcb0.ring1.ci")},
    {rq("rqcb0.ring2.pi"), rq("rqcb0.ring2.ci")}, {rq("rqcb0.ring3.pi"), rq("rqcb0.ring3.ci")},
    {rq("rqcb0.ring4.pi"), rq("rqcb0.ring4.ci")}, {rq("rqcb0.ring5.pi"), rq("rqcb0.ring5.ci")},
};
constexpr rdma_field_ref_s k_cq_rings[RDMA_CQ_RINGS][2] = {
    {cq("ring0.pi"), cq("ring0.ci")},
    {cq("ring1.pi"), cq("ring1.ci")},
    {cq("ring2.pi"), cq("ring2.ci")},
};

// The ring list: entries below total, at most the record's slots.
template <size_t N>
void rings_conf(const uint8_t* rec, const header_refs_s& h, rdma_ring_conf_s (&rings)[N]) {
    const uint64_t total = rdma_get(rec, h.total);
    const uint64_t sel = rdma_get(rec, h.cos_sel);
    // Ring r takes cos_a when bit r of cos_sel is set, else cos_b: total 3 with cos_sel 0b101
    // gives rings 0 and 2 cos_a and ring 1 cos_b, and entries from index total on are not written.
    for (uint32_t r = 0; r < total && r < N; r++) {
        rings[r] = {r, get<uint32_t>(rec, (sel >> r) & 1 ? h.cos_a : h.cos_b)};
    }
}

// Exchanges the two bytes, so 0x1234 becomes 0x3412.
uint16_t bswap16(uint16_t v) { return static_cast<uint16_t>(v << 8 | v >> 8); }

// Ring indices below count, at most the slots; the rings in swapped have
// their two index bytes exchanged (the card keeps them the other way round).
template <size_t N>
void rings_status(const uint8_t* rec, uint64_t count, const rdma_field_ref_s (&refs)[N][2], uint32_t swapped,
                  rdma_ring_status_s (&out)[N]) {
    // count comes from the record and may exceed N, hence both bounds.
    for (uint32_t r = 0; r < count && r < N; r++) {
        const auto pi = get<uint16_t>(rec, refs[r][0]);
        const auto ci = get<uint16_t>(rec, refs[r][1]);
        // Bit r of swapped marks ring r; the other rings pass pi and ci through unchanged.
        const bool swap = (swapped >> r) & 1;
        out[r] = {swap ? bswap16(ci) : ci, swap ? bswap16(pi) : pi};
    }
}

// Rings 0 and 2 of a send queue and ring 2 of a receive queue are swapped; the completion queue
// passes 0, so none of its rings are.
constexpr uint32_t k_sq_swapped_rings = 1u << 0 | 1u << 2;
constexpr uint32_t k_rq_swapped_rings = 1u << 2;

#define CB(member, name) RDMA_DECODE(rdma_dcqcn_status_s, member, cb(name))
// Status fields of the DCQCN control block, decoded from the block read behind the header template
// rather than from the queue record.
constexpr decode_s k_dcqcn_status[] = {
    CB(byte_counter_threshold, "byte_counter_threshold"),
    CB(rate_enforced, "rate_enforced"),
    CB(target_rate, "target_rate"),
    CB(rate_reduction_factor_alpha_value, "rate_reduction_factor_alpha_value"),
    CB(response_rate_limiter_failure, "response_rate_limiter_failure"),
    CB(max_rate_reached, "max_rate_reached"),
    CB(last_scheduled_timestamp, "last_scheduled_timestamp"),
    CB(delta_ticks_last_scheduled, "delta_ticks_last_scheduled"),
    CB(curr_available_tokens, "curr_available_tokens"),
    CB(token_bucket_size, "token_bucket_size"),
};
#undef CB
#define CB(member) RDMA_DECODE(rdma_dcqcn_stats_s, member, cb(#member))
// The same control block's counters, which the statistics decoders read.
constexpr decode_s k_dcqcn_stats[] = {
    CB(curr_byte_counter), CB(num_byte_counter_expired), CB(num_timer_expired), CB(num_alpha_timer_expired),
    CB(num_cnp_rcvd),      CB(num_cnp_processed),
};
#undef CB

// Where a send or receive queue names its DCQCN profile and its header
// template, behind which the card keeps the queue's DCQCN control block.
struct dcqcn_refs_s {
    rdma_field_ref_s cfg_id, header_template_addr;
};
// The send queue takes its header template address from sqcb1, the receive queue from rqcb0.
constexpr dcqcn_refs_s k_sq_dcqcn = {sq("sqcb0.dcqcn_cfg_id"), sq("sqcb1.header_template_addr")};
constexpr dcqcn_refs_s k_rq_dcqcn = {rq("rqcb0.dcqcn_cfg_id"), rq("rqcb0.header_template_addr")};

// The queue's control block decoded by table into s when the queue has a
// profile; without one, s is marked not valid and nothing is read.
template <class Out, size_t N>
void dcqcn_cb_decode(const uint8_t* rec, const dcqcn_refs_s& refs, const decode_s (&table)[N], Out* s) {
    // A profile id of 0 means no DCQCN: valid 0 tells the printers, and the other members of s are
    // left as they were.
    if (rdma_get(rec, refs.cfg_id) == 0) {
        s->valid = 0;
        return;
    }
    uint8_t block[RDMA_DCQCN_CB_SIZE];
    // The address is narrowed to 32 bits, and a second card read fetches the block; valid is then
    // set, and the table fills the remaining members.
    rdma_dcqcn_cb_read(get<uint32_t>(rec, refs.header_template_addr), block);
    s->valid = 1;
    decode(block, table, s);
}

// Bits first..last of a block as one number, bit last its least significant.
uint64_t flag_run(const uint8_t* block, rdma_field_ref_s first, rdma_field_ref_s last) {
    // Reads from bit last.lsb up through first.lsb, with first's flag as the top bit: first.lsb 45
    // and last.lsb 6, for example, give a 40-bit number.
    return rdma_bits_get(block, last.lsb, first.lsb - last.lsb + 1);
}

// Reason flags as block-relative references (the block taken as a record of
// one 64-byte block).
template <size_t N>
consteval rdma_field_ref_s blk(const rdma_qstate_field_s (&fields)[N], const char* name) {
    // Wraps one block's field list as a one-block record, so rdma_field yields bit positions
    // counted from the start of that block rather than of the whole record.
    const rdma_qstate_block_s b[] = {{"", fields, N}};
    return rdma_field({RDMA_BLOCK_SIZE, b, 1}, name);
}

constexpr rdma_field_ref_s k_sq_tx_first = blk(k_sqcb4_fields, "qp_err_dis_flush_rq");
constexpr rdma_field_ref_s k_sq_tx_last = blk(k_sqcb4_fields, "qp_err_dis_va_no_page");
// flag_run treats the flags from first to last as adjacent; these asserts stop the build if the
// layout changes their spacing or count.
static_assert(k_sq_tx_first.lsb - k_sq_tx_last.lsb + 1 == 40);
// sqcb5: 14 flags, then qp_err_dis_table_resp_error, which no bitmap carries,
// then 2 more.
constexpr rdma_field_ref_s k_sq_rx_first = blk(k_sqcb5_fields, "qp_err_dis_rrqlkey_priv_mismatch");
constexpr rdma_field_ref_s k_sq_rx_mid = blk(k_sqcb5_fields, "qp_err_dis_phv_intrinsic_error");
constexpr rdma_field_ref_s k_sq_rx_skipped = blk(k_sqcb5_fields, "qp_err_dis_table_resp_error");
constexpr rdma_field_ref_s k_sq_rx_next = blk(k_sqcb5_fields, "qp_err_dis_key_va_err");
constexpr rdma_field_ref_s k_sq_rx_last = blk(k_sqcb5_fields, "qp_err_dis_cq_overrun");
// Pins the 14-flag run, the skipped flag directly below it and the 2-flag run below that, which
// sq_rx_err_dis_reason_get joins into one value.
static_assert(k_sq_rx_first.lsb - k_sq_rx_mid.lsb + 1 == 14 && k_sq_rx_mid.lsb == k_sq_rx_skipped.lsb + 1 &&
              k_sq_rx_skipped.lsb == k_sq_rx_next.lsb + 1 && k_sq_rx_next.lsb - k_sq_rx_last.lsb + 1 == 2);
constexpr rdma_field_ref_s k_rq_rx_first = blk(k_rqcb5_fields, "qp_err_dis_svc_type_err");
constexpr rdma_field_ref_s k_rq_rx_last = blk(k_rqcb5_fields, "qp_err_dis_table_resp_error");
// The receive queue's RX reasons form one run of 29 flags with nothing skipped, and its TX reasons
// below one run of 7.
static_assert(k_rq_rx_first.lsb - k_rq_rx_last.lsb + 1 == 29);
constexpr rdma_field_ref_s k_rq_tx_first = blk(k_rqcb4_fields, "tx_qp_err_dis_rkey_state_err");
constexpr rdma_field_ref_s k_rq_tx_last = blk(k_rqcb4_fields, "tx_qp_err_dis_resp_rx");
static_assert(k_rq_tx_first.lsb - k_rq_tx_last.lsb + 1 == 7);

#define PROF(member) RDMA_DECODE(rdma_dcqcn_conf_s, member, prof(#member))
// Rows write by offset, so their order does not change the result; the printers choose the display
// order.
constexpr decode_s k_dcqcn_profile[] = {
    PROF(cnp_pcp_priority),
    PROF(cnp_dscp),
    PROF(min_target_rate),
    PROF(alpha_update_g),
    PROF(alpha_update_interval),
    PROF(rate_reduce_interval),
    PROF(rate_on_first_cnp),
    PROF(min_rate),
    PROF(initial_alpha_value),
    PROF(gradient),
    PROF(min_decrease_factor),
    PROF(clamp_target_rate_alpha_time_increase_enable),
    PROF(clamp_target_rate_enable),
    PROF(target_rate_threshold),
    PROF(reset_interval),
    PROF(queue_pair_rate),
    PROF(bytes_before_reset),
    PROF(additive_increase_rate),
    PROF(hyper_additive_increase_rate),
    PROF(token_bucket_size),
};
#undef PROF

#define SQ(member, name) RDMA_DECODE(rdma_sq_status_s, member, sq(name))
// The record's plain status members; ring indices, error reasons and DCQCN status are filled
// afterwards by rdma_sq_status_decode.
constexpr decode_s k_sq_status[] = {
    SQ(state, "sqcb0.state"),
    SQ(header_template_size, "sqcb1.header_template_size"),
    SQ(header_template_addr, "sqcb1.header_template_addr"),
    SQ(num_ring, "sqcb0.q.total"),
    SQ(tx.bktrack_in_progress, "sqcb0.bktrack_active_s0"),
    SQ(tx.sq_drained, "sqcb0.sq_drained"),
    SQ(tx.rrq_base_addr, "sqcb1.rrq_base_addr"),
    SQ(tx.rrq_cindex, "sqcb1.rrq_cindex"),
    SQ(tx.rrq_pindex, "sqcb1.rrq_pindex"),
    SQ(tx.err_disabled, "sqcb4.tx_qp_err_disabled"),
    SQ(tx.tx_psn, "sqcb2.tx_psn"),
    SQ(tx.rexmit_psn, "sqcb1.rexmit_psn"),
    SQ(tx.ssn, "sqcb1.ssn"),
    SQ(rx.rrq_base_addr, "sqcb2.rrq_base_addr"),
    // The receive side shows the same read-queue indices.
    SQ(rx.rrq_cindex, "sqcb1.rrq_cindex"),
    SQ(rx.rrq_pindex, "sqcb1.rrq_pindex"),
    SQ(rx.sq_drained, "sqcb1.sq_drained"),
    SQ(rx.bktrack_in_progress, "sqcb1.bktrack_in_progress"),
    SQ(rx.err_disabled, "sqcb5.rx_qp_err_disabled"),
    SQ(rx.max_tx_psn, "sqcb1.max_tx_psn"),
    SQ(rx.msn, "sqcb1.msn"),
};
#undef SQ

#define RQ(member, name) RDMA_DECODE(rdma_rq_status_s, member, rq(name))
// Only these six come from the table; rdma_rq_status_decode adds the ring indices, error reasons
// and DCQCN status.
constexpr decode_s k_rq_status[] = {
    RQ(state, "rqcb1.state"),
    RQ(num_ring, "rqcb0.q.total"),
    RQ(tx.err_disabled, "rqcb4.tx_qp_err_disabled"),
    RQ(rx.proxy_pindex, "rqcb1.proxy_pindex"),
    RQ(rx.conf_cindex, "rqcb1.s0.rc.spec_cindex"),
    RQ(rx.err_disabled, "rqcb5.qp_err_disabled"),
};
#undef RQ

#define SQ(member, name) RDMA_DECODE(rdma_sq_stats_s, member, sq(name))
// Counters common to every send queue, read from blocks 4 and 5 of the record.
constexpr decode_s k_sq_stats[] = {
    SQ(tx.num_byte, "sqcb4.tx_num_bytes"),
    SQ(tx.num_packet, "sqcb4.tx_num_pkts"),
    SQ(tx.num_send_msg, "sqcb4.tx_num_send_msgs"),
    SQ(tx.num_write_msg, "sqcb4.tx_num_write_msgs"),
    SQ(tx.num_read_request_msg, "sqcb4.svc.rc.tx_num_read_req_msgs"),
    SQ(tx.num_atomic_fna_msg, "sqcb4.svc.rc.tx_num_atomic_fna_msgs"),
    SQ(tx.num_atomic_compare_and_swap_msg, "sqcb4.svc.rc.tx_num_atomic_cswap_msgs"),
    SQ(tx.num_send_msgs_invalid_remote_key_error, "sqcb4.tx_num_send_msgs_inv_rkey"),
    SQ(tx.num_send_imm_msg, "sqcb4.tx_num_send_msgs_imm_data"),
    SQ(tx.num_write_imm_msg, "sqcb4.tx_num_write_msgs_imm_data"),
    SQ(tx.max_num_of_packets_sent_per_msg, "sqcb4.tx_max_pkts_in_any_msg"),
    SQ(tx.num_non_packet_generating_request, "sqcb4.tx_num_npg_req"),
    SQ(tx.type1_bind_memory_window_request, "sqcb4.tx_num_npg_bindmw_t1_req"),
    SQ(tx.type2_bind_memory_window_request, "sqcb4.tx_num_npg_bindmw_t2_req"),
    SQ(tx.phy_mem_region_fast_registration_req, "sqcb4.tx_num_npg_frpmr_req"),
    SQ(tx.local_invalidate_request, "sqcb4.tx_num_npg_local_inv_req"),
    SQ(tx.num_wqe_with_inline_data, "sqcb4.tx_num_inline_req"),
    SQ(tx.num_local_ack_timeouts, "sqcb4.tx_num_timeout_local_ack"),
    SQ(tx.receiver_not_ready_timeout, "sqcb4.tx_num_timeout_rnr"),
    SQ(tx.times_send_queue_is_drained, "sqcb4.tx_num_sq_drains"),
    SQ(tx.num_cnp_sent, "sqcb4.svc.rc.np_cnp_sent"),
    SQ(rx.num_byte, "sqcb5.rx_num_bytes"),
    SQ(rx.num_packet, "sqcb5.rx_num_pkts"),
    SQ(rx.num_ack_msg, "sqcb5.rx_num_ack"),
    SQ(rx.num_atomic_ack_msg, "sqcb5.rx_num_atomic_ack"),
    SQ(rx.num_feedback, "sqcb5.rx_num_feedback"),
    SQ(rx.max_packets_received_per_msg, "sqcb5.rx_max_pkts_in_any_msg"),
};
// Service 6 keeps no RC receive counters.
constexpr decode_s k_sq_rc_stats[] = {
    SQ(rx.num_read_response_msg, "sqcb5.svc.rc.rx_num_read_resp_msgs"),
    SQ(rx.num_read_response_packet, "sqcb5.svc.rc.rx_num_read_resp_pkts"),
    SQ(rx.num_packets_with_ecn_marking, "sqcb5.svc.rc.np_ecn_marked_packets"),
};
#undef SQ

#define RQ(member, name) RDMA_DECODE(rdma_rq_stats_s, member, rq(name))
// Receive-queue counters from blocks 4 and 5; the last row fills cts_rsq_overflow, a top-level
// member rather than part of tx or rx.
constexpr decode_s k_rq_stats[] = {
    RQ(tx.num_byte, "rqcb4.tx_num_bytes"),
    RQ(tx.num_packet, "rqcb4.tx_num_pkts"),
    RQ(tx.num_read_resp_msg, "rqcb4.tx_num_read_resp_msgs"),
    RQ(tx.num_read_resp_pkt, "rqcb4.tx_num_read_resp_pkts"),
    RQ(tx.num_ack_msg, "rqcb4.tx_num_acks"),
    RQ(tx.num_atomic_response_msg, "rqcb4.tx_num_atomic_resp_msgs"),
    RQ(tx.max_num_of_pkts_sent_per_msg, "rqcb4.tx_max_pkts_in_any_msg"),
    RQ(tx.receiver_not_ready_rnrerror, "rqcb4.tx_num_rnrs"),
    RQ(tx.num_sequence_error, "rqcb4.tx_num_seq_errs"),
    RQ(tx.num_dcqcn_rp_additive_increase, "rqcb4.svc.rc.rp_num_additive_increase"),
    RQ(tx.num_dcqcn_rp_fast_recovery, "rqcb4.svc.rc.rp_num_fast_recovery"),
    RQ(tx.num_dcqcn_rp_hyper_increase, "rqcb4.svc.rc.rp_num_hyper_increase"),
    RQ(tx.num_dcqcn_rp_byte_threshold_hit, "rqcb4.svc.rc.rp_num_byte_threshold_db"),
    RQ(tx.num_dcqcn_rp_alpha_timer_expiry_event, "rqcb4.svc.rc.rp_num_alpha_timer_expiry"),
    RQ(tx.num_dcqcn_rp_timer_expiry_event, "rqcb4.svc.rc.rp_num_timer_T_expiry"),
    RQ(tx.num_rp_max_rate_hit, "rqcb4.svc.rc.rp_num_max_rate_reached"),
    RQ(rx.num_byte, "rqcb5.num_bytes"),
    RQ(rx.num_packet, "rqcb5.num_pkts"),
    RQ(rx.num_send_msg, "rqcb5.num_send_msgs"),
    RQ(rx.num_write_msg, "rqcb5.num_write_msgs"),
    RQ(rx.num_read_msg, "rqcb5.svc.rc.num_read_req_msgs"),
    RQ(rx.num_atomic_fetch_and_add_msg, "rqcb5.num_atomic_fna_msgs"),
    RQ(rx.num_atomic_compare_and_swap_msg, "rqcb5.num_atomic_cswap_msgs"),
    RQ(rx.num_send_msgs_with_invalid_remote_key_error, "rqcb5.num_send_msgs_inv_rkey"),
    RQ(rx.num_send_imm_msg, "rqcb5.num_send_msgs_imm_data"),
    RQ(rx.num_write_imm_msg, "rqcb5.num_write_msgs_imm_data"),
    RQ(rx.num_packets_with_ack_requested, "rqcb5.num_ack_requested"),
    RQ(rx.num_packets_with_ecn_marking, "rqcb5.svc.rc.np_ecn_marked_packets"),
    RQ(rx.num_cnps_received, "rqcb5.svc.rc.rp_cnp_processed"),
    RQ(rx.max_recirculation_exceeded_packet_drop, "rqcb5.num_recirc_drop_pkts"),
    RQ(rx.num_mem_window_invalidate_msg, "rqcb5.num_mem_window_inv"),
    RQ(rx.num_duplicate_pkts_with_write_send_opcode, "rqcb5.num_dup_wr_send_pkts"),
    RQ(rx.num_duplicate_read_atomic_backtrack_pkt, "rqcb5.svc.rc.num_dup_rd_atomic_bt_pkts"),
    RQ(rx.num_duplicate_read_atomic_drop_pkt, "rqcb5.svc.rc.num_dup_rd_atomic_drop_pkts"),
    RQ(cts_rsq_overflow, "rqcb5.num_rx_cts_rsq_overflow"),
};
#undef RQ

#define SQ(member, name) RDMA_DECODE(rdma_sq_conf_s, member, sq(name))
// The send queue's set-up draws from blocks 0, 1 and 2; the ring list and the DCQCN profile are
// added by queue_state_read.
constexpr decode_s k_sq_conf[] = {
    SQ(pd, "sqcb0.pd"),
    SQ(dst_qp, "sqcb2.dst_qp"),
    SQ(total, "sqcb0.q.total"),
    SQ(host, "sqcb0.q.host"),
    SQ(log_num_wqes, "sqcb0.log_num_wqes"),
    SQ(log_wqe_size, "sqcb0.log_wqe_size"),
    SQ(log_pmtu, "sqcb0.log_pmtu"),
    SQ(log_rrq_size, "sqcb2.log_rrq_size"),
    SQ(cq_id, "sqcb1.cq_id"),
    SQ(congestion_mgmt_type, "sqcb0.congestion_mgmt_type"),
    SQ(dcqcn_cfg_id, "sqcb0.dcqcn_cfg_id"),
    SQ(err_retry_ctr, "sqcb2.err_retry_ctr"),
    SQ(rnr_retry_ctr, "sqcb2.rnr_retry_ctr"),
};
#undef SQ

#define RQ(member, name) RDMA_DECODE(rdma_rq_conf_s, member, rq(name))
// The receive queue's set-up, read from blocks 0, 1 and 2 in the same way.
constexpr decode_s k_rq_conf[] = {
    RQ(pd, "rqcb2.pd"),
    RQ(dst_qp, "rqcb0.dst_qp"),
    RQ(total, "rqcb0.q.total"),
    RQ(host, "rqcb0.q.host"),
    RQ(log_num_wqes, "rqcb0.log_num_wqes"),
    RQ(log_wqe_size, "rqcb0.log_wqe_size"),
    RQ(log_pmtu, "rqcb0.log_pmtu"),
    RQ(cq_id, "rqcb1.cq_id"),
    RQ(congestion_mgmt_type, "rqcb0.congestion_mgmt_type"),
    RQ(dcqcn_cfg_id, "rqcb0.dcqcn_cfg_id"),
};
#undef RQ

#define AQ(Rec, member, name) RDMA_DECODE(Rec, member, aq(name))
constexpr decode_s k_aq_conf[] = {
    AQ(rdma_aq_conf_s, cq_id, "aqcb0.cq_id"),
    AQ(rdma_aq_conf_s, log_num_wqes, "aqcb0.log_num_wqes"),
    AQ(rdma_aq_conf_s, log_wqe_size, "aqcb0.log_wqe_size"),
    AQ(rdma_aq_conf_s, uplink_num, "aqcb0.uplink_num"),
    AQ(rdma_aq_conf_s, debug, "aqcb0.debug"),
};
// cq_id is read for both the set-up and the status struct, from the same field.
constexpr decode_s k_aq_status[] = {
    AQ(rdma_aq_status_s, phy_base_addr, "aqcb0.phy_base_addr"),
    AQ(rdma_aq_status_s, cq_id, "aqcb0.cq_id"),
    AQ(rdma_aq_status_s, cqcb_addr, "aqcb0.cqcb_addr"),
};
// The member name doubles as the field name under aqcb1, so one token names both in each row.
#define AQ1(member) AQ(rdma_aq_stats_s, member, "aqcb1." #member)
constexpr decode_s k_aq_stats[] = {
    AQ1(num_create_cq),  AQ1(num_resize_cq),  AQ1(num_destroy_cq), AQ1(num_create_qp),  AQ1(num_query_qp),
    AQ1(num_destroy_qp), AQ1(num_modify_qp),  AQ1(num_reg_mr),     AQ1(num_dereg_mr),   AQ1(num_create_ah),
    AQ1(num_query_ah),   AQ1(num_destroy_ah), AQ1(num_stats_hdrs), AQ1(num_stats_vals),
};
#undef AQ1
#undef AQ

// CQ uses the member name as the field name, which also fits the unprefixed names of the
// completion-queue layout.
#define CQ(Rec, member) RDMA_DECODE(Rec, member, cq(#member))
constexpr decode_s k_cq_conf[] = {
    CQ(rdma_cq_conf_s, event_queue_id),
    CQ(rdma_cq_conf_s, log_num_wqes),
    CQ(rdma_cq_conf_s, log_wqe_size),
    CQ(rdma_cq_conf_s, total),
    CQ(rdma_cq_conf_s, host),
    CQ(rdma_cq_conf_s, wake_up_datapath_thread),
    CQ(rdma_cq_conf_s, wake_up_lif_id),
    CQ(rdma_cq_conf_s, wake_up_queue_id),
    CQ(rdma_cq_conf_s, wake_up_ring_id),
};
// num_ring is read from the field "total" because the member name differs, and it later bounds
// rings_status.
constexpr decode_s k_cq_status[] = {
    RDMA_DECODE(rdma_cq_status_s, num_ring, cq("total")),
    CQ(rdma_cq_status_s, queue_full),
};
#undef CQ

// A send or receive queue's record read and decoded as asked: its set-up
// (with its DCQCN profile, when it names one), status and counters.
template <uint32_t Size, class Queue, size_t N, class Status, class Stats>
void queue_state_read(uint32_t id, const queue_info_s* table, uint64_t dcqcn_profile_addr, bool setup, bool status,
                      bool statistics, const decode_s (&conf)[N], const header_refs_s& header,
                      void (*status_decode)(const uint8_t*, Status*), void (*stats_decode)(const uint8_t*, Stats*),
                      Queue* out) {
    // The record is read once whatever the switches, and each part then decodes from this copy.
    uint8_t rec[Size];
    rdma_record_read(rdma_record_addr(*table, id), rec, sizeof(rec));
    if (setup) {
        auto& s = out->conf;
        // decode fills the table's members, then rings_conf builds the ring list from the same
        // copy.
        decode(rec, conf, &s);
        rings_conf(rec, header, s.rings);
        // The profile comes from a separate table in card memory at dcqcn_profile_addr; with id 0,
        // dcqcn_conf is not written.
        if (s.dcqcn_cfg_id != 0) rdma_dcqcn_profile_read(s.dcqcn_cfg_id, dcqcn_profile_addr, &s.dcqcn_conf);
    }
    // Status and statistics may each make one more card read, for the DCQCN control block.
    if (status) status_decode(rec, &out->status);
    if (statistics) stats_decode(rec, &out->stats);
}

}  // namespace

// The 40 flags of block 4 as one 40-bit number.
uint64_t sq_tx_err_dis_reason_get(const uint8_t* block) { return flag_run(block, k_sq_tx_first, k_sq_tx_last); }

uint64_t sq_rx_err_dis_reason_get(const uint8_t* block) {
    // The result puts the 14-flag run in bits 15..2 and the two flags after the skipped one in
    // bits 1..0: with only qp_err_dis_cq_overrun set it is 1, and with only
    // qp_err_dis_phv_intrinsic_error set it is 4.
    return flag_run(block, k_sq_rx_first, k_sq_rx_mid) << 2 | flag_run(block, k_sq_rx_next, k_sq_rx_last);
}

// The 29 receive flags of block 5 as one number.
uint64_t rq_rx_err_dis_reason_get(const uint8_t* block) { return flag_run(block, k_rq_rx_first, k_rq_rx_last); }

// The 7 transmit flags of block 4 as one number.
uint64_t rq_tx_err_dis_reason_get(const uint8_t* block) { return flag_run(block, k_rq_tx_first, k_rq_tx_last); }

void rdma_dcqcn_profile_read(uint32_t index, uint64_t table_addr, rdma_dcqcn_conf_s* out) {
    uint8_t e[RDMA_DCQCN_PROFILE_SIZE];
    // The entry's address is the index times the entry size, computed in 64 bits so a large index
    // cannot wrap a 32-bit product.
    rdma_record_read(table_addr + static_cast<uint64_t>(index) * RDMA_DCQCN_PROFILE_SIZE, e, sizeof(e));
    decode(e, k_dcqcn_profile, out);
}

void rdma_dcqcn_cb_read(uint32_t header_template_addr, uint8_t* buf) {
    // The address counts units of RDMA_HEADER_TEMPLATE_UNIT and is widened first, so the product
    // is 64-bit; the control block lies RDMA_DCQCN_CB_OFFSET past the template.
    rdma_record_read(static_cast<uint64_t>(header_template_addr) * RDMA_HEADER_TEMPLATE_UNIT + RDMA_DCQCN_CB_OFFSET,
                     buf, RDMA_DCQCN_CB_SIZE);
}

void rdma_sq_status_decode(const uint8_t* rec, rdma_sq_status_s* s) {
    // decode has to run first, because it sets num_ring, which bounds rings_status.
    decode(rec, k_sq_status, s);
    rings_status(rec, s->num_ring, k_sq_rings, k_sq_swapped_rings, s->ring_status);
    // Blocks 4 and 5 of the record hold the TX and RX flags, at the positions blk computed
    // relative to a single block.
    s->tx.err_dis_reason = sq_tx_err_dis_reason_get(rdma_block(rec, RDMA_SQ_RECORD_SIZE, 4));
    s->rx.err_dis_reason = sq_rx_err_dis_reason_get(rdma_block(rec, RDMA_SQ_RECORD_SIZE, 5));
    dcqcn_cb_decode(rec, k_sq_dcqcn, k_dcqcn_status, &s->dcqcn_status);
}

void rdma_rq_status_decode(const uint8_t* rec, rdma_rq_status_s* s) {
    decode(rec, k_rq_status, s);
    rings_status(rec, s->num_ring, k_rq_rings, k_rq_swapped_rings, s->ring_status);
    s->tx.err_dis_reason = rq_tx_err_dis_reason_get(rdma_block(rec, RDMA_RQ_RECORD_SIZE, 4));
    s->rx.err_dis_reason = rq_rx_err_dis_reason_get(rdma_block(rec, RDMA_RQ_RECORD_SIZE, 5));
    dcqcn_cb_decode(rec, k_rq_dcqcn, k_dcqcn_status, &s->dcqcn_status);
}

void sq_stats_decode(const uint8_t* rec, rdma_sq_stats_s* s) {
    decode(rec, k_sq_stats, s);
    // For service 6 the RC receive counters are not written.
    if (rdma_get(rec, sq("sqcb1.service")) != 6) decode(rec, k_sq_rc_stats, s);
    dcqcn_cb_decode(rec, k_sq_dcqcn, k_dcqcn_stats, &s->dcqcn_stats);
}

void rq_stats_decode(const uint8_t* rec, rdma_rq_stats_s* s) {
    // Every receive queue decodes the same table, with no service check.
    decode(rec, k_rq_stats, s);
    dcqcn_cb_decode(rec, k_rq_dcqcn, k_dcqcn_stats, &s->dcqcn_stats);
}

void rdma_sq_state_read(uint32_t id, const queue_info_s* table, uint64_t dcqcn_profile_addr, bool setup, bool status,
                        bool statistics, rdma_qstate_s* out) {
    // Binds the send queue's record size, set-up table, header references and decoders into the
    // shared reader.
    queue_state_read<RDMA_SQ_RECORD_SIZE>(id, table, dcqcn_profile_addr, setup, status, statistics, k_sq_conf,
                                          k_sq_header, rdma_sq_status_decode, sq_stats_decode, &out->sq);
}

void rdma_rq_state_read(uint32_t id, const queue_info_s* table, uint64_t dcqcn_profile_addr, bool setup, bool status,
                        bool statistics, rdma_qstate_s* out) {
    // The receive queue's counterpart, with its own record size and tables.
    queue_state_read<RDMA_RQ_RECORD_SIZE>(id, table, dcqcn_profile_addr, setup, status, statistics, k_rq_conf,
                                          k_rq_header, rdma_rq_status_decode, rq_stats_decode, &out->rq);
}

void rdma_aq_state_read(uint32_t id, const queue_info_s* table, bool setup, bool status, bool statistics,
                        rdma_qstate_s* out) {
    // Admin queues have no rings and no DCQCN, so each switch runs one table over the single read.
    uint8_t rec[RDMA_AQ_RECORD_SIZE];
    rdma_record_read(rdma_record_addr(*table, id), rec, sizeof(rec));
    if (setup) decode(rec, k_aq_conf, &out->aq.conf);
    if (status) decode(rec, k_aq_status, &out->aq.status);
    if (statistics) decode(rec, k_aq_stats, &out->aq.stats);
}

// Completion queues take no statistics switch; only set-up and status are decoded.
void rdma_cq_state_read(uint32_t id, const queue_info_s* table, bool setup, bool status, rdma_qstate_s* out) {
    uint8_t rec[RDMA_CQ_RECORD_SIZE];
    rdma_record_read(rdma_record_addr(*table, id), rec, sizeof(rec));
    if (setup) {
        rdma_cq_conf_s& s = out->cq.conf;
        decode(rec, k_cq_conf, &s);
        s.wake_up_queue_type = static_cast<u8>(s.wake_up_lif_id);
    }
    if (status) {
        rdma_cq_status_s& s = out->cq.status;
        decode(rec, k_cq_status, &s);
        // None of a completion queue's rings is byte-swapped, hence the 0 mask.
        rings_status(rec, s.num_ring, k_cq_rings, 0, s.ring_status);
    }
}
