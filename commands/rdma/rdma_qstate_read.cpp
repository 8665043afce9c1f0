#include "commands/rdma/rdma_qstate_read.h"

namespace {

using u8 = uint8_t;

template <size_t N>
consteval rdma_field_ref_s sq(const char (&name)[N]) {
    return rdma_field(k_rdma_sq_record, name);
}
template <size_t N>
consteval rdma_field_ref_s rq(const char (&name)[N]) {
    return rdma_field(k_rdma_rq_record, name);
}
template <size_t N>
consteval rdma_field_ref_s aq(const char (&name)[N]) {
    return rdma_field(k_rdma_aq_record, name);
}
template <size_t N>
consteval rdma_field_ref_s cq(const char (&name)[N]) {
    return rdma_field(k_rdma_cq_record, name);
}
template <size_t N>
consteval rdma_field_ref_s prof(const char (&name)[N]) {
    return rdma_field(k_rdma_dcqcn_profile_record, name);
}
template <size_t N>
consteval rdma_field_ref_s cb(const char (&name)[N]) {
    return rdma_field(k_rdma_dcqcn_cb_record, name);
}

// Narrowing a field to its decoded type: the field is never wider.
template <class T>
T get(const uint8_t* rec, rdma_field_ref_s f) {
    return static_cast<T>(rdma_get(rec, f));
}

// The queue header and ring indices every record starts with.
struct header_refs_s {
    rdma_field_ref_s total, host, cos_a, cos_b, cos_sel;
};
constexpr header_refs_s k_sq_header = {sq("sqcb0.q.total"), sq("sqcb0.q.host"), sq("sqcb0.q.cosA"), sq("sqcb0.q.cosB"),
                                       sq("sqcb0.q.cos_sel")};
constexpr header_refs_s k_rq_header = {rq("rqcb0.q.total"), rq("rqcb0.q.host"), rq("rqcb0.q.cosA"), rq("rqcb0.q.cosB"),
                                       rq("rqcb0.q.cos_sel")};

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
    for (uint32_t r = 0; r < total && r < N; r++) {
        rings[r] = {r, get<uint32_t>(rec, (sel >> r) & 1 ? h.cos_a : h.cos_b)};
    }
}

uint16_t bswap16(uint16_t v) { return static_cast<uint16_t>(v << 8 | v >> 8); }

// Ring indices below count, at most the slots; the rings in swapped have
// their two index bytes exchanged (the card keeps them the other way round).
template <size_t N>
void rings_status(const uint8_t* rec, uint64_t count, const rdma_field_ref_s (&refs)[N][2], uint32_t swapped,
                  rdma_ring_status_s (&out)[N]) {
    for (uint32_t r = 0; r < count && r < N; r++) {
        const auto pi = get<uint16_t>(rec, refs[r][0]);
        const auto ci = get<uint16_t>(rec, refs[r][1]);
        const bool swap = (swapped >> r) & 1;
        out[r] = {swap ? bswap16(ci) : ci, swap ? bswap16(pi) : pi};
    }
}

constexpr uint32_t k_sq_swapped_rings = 1u << 0 | 1u << 2;
constexpr uint32_t k_rq_swapped_rings = 1u << 2;

void dcqcn_status_decode(uint32_t header_template_addr, rdma_dcqcn_status_s* s) {
    uint8_t block[RDMA_DCQCN_CB_SIZE];
    rdma_dcqcn_cb_read(header_template_addr, block);
    s->valid = 1;
    s->byte_counter_threshold = get<uint32_t>(block, cb("byte_counter_threshold"));
    s->rate_enforced = get<uint32_t>(block, cb("rate_enforced"));
    s->target_rate = get<uint32_t>(block, cb("target_rate"));
    s->rate_reduction_factor_alpha_value = get<uint16_t>(block, cb("rate_reduction_factor_alpha_value"));
    s->response_rate_limiter_failure = get<u8>(block, cb("response_rate_limiter_failure"));
    s->max_rate_reached = get<u8>(block, cb("max_rate_reached"));
    s->last_scheduled_timestamp = rdma_get(block, cb("last_scheduled_timestamp"));
    s->delta_ticks_last_scheduled = get<uint16_t>(block, cb("delta_ticks_last_scheduled"));
    s->curr_available_tokens = rdma_get(block, cb("curr_available_tokens"));
    s->token_bucket_size = rdma_get(block, cb("token_bucket_size"));
}

void dcqcn_stats_decode(uint32_t header_template_addr, rdma_dcqcn_stats_s* s) {
    uint8_t block[RDMA_DCQCN_CB_SIZE];
    rdma_dcqcn_cb_read(header_template_addr, block);
    s->valid = 1;
    s->curr_byte_counter = rdma_get(block, cb("curr_byte_counter"));
    s->num_byte_counter_expired = rdma_get(block, cb("num_byte_counter_expired"));
    s->num_timer_expired = rdma_get(block, cb("num_timer_expired"));
    s->num_alpha_timer_expired = rdma_get(block, cb("num_alpha_timer_expired"));
    s->num_cnp_rcvd = rdma_get(block, cb("num_cnp_rcvd"));
    s->num_cnp_processed = rdma_get(block, cb("num_cnp_processed"));
}

// Bits first..last of a block as one number, bit last its least significant.
uint64_t flag_run(const uint8_t* block, rdma_field_ref_s first, rdma_field_ref_s last) {
    return rdma_bits_get(block, last.lsb, first.lsb - last.lsb + 1);
}

// Reason flags as block-relative references (the block taken as a record of
// one 64-byte block).
template <size_t N>
consteval rdma_field_ref_s blk(const rdma_qstate_field_s (&fields)[N], const char* name) {
    const rdma_qstate_block_s b[] = {{"", fields, N}};
    return rdma_field({RDMA_BLOCK_SIZE, b, 1}, name);
}

constexpr rdma_field_ref_s k_sq_tx_first = blk(k_sqcb4_fields, "qp_err_dis_flush_rq");
constexpr rdma_field_ref_s k_sq_tx_last = blk(k_sqcb4_fields, "qp_err_dis_va_no_page");
static_assert(k_sq_tx_first.lsb - k_sq_tx_last.lsb + 1 == 40);
// sqcb5: 14 flags, then qp_err_dis_table_resp_error, which no bitmap carries,
// then 2 more.
constexpr rdma_field_ref_s k_sq_rx_first = blk(k_sqcb5_fields, "qp_err_dis_rrqlkey_priv_mismatch");
constexpr rdma_field_ref_s k_sq_rx_mid = blk(k_sqcb5_fields, "qp_err_dis_phv_intrinsic_error");
constexpr rdma_field_ref_s k_sq_rx_skipped = blk(k_sqcb5_fields, "qp_err_dis_table_resp_error");
constexpr rdma_field_ref_s k_sq_rx_next = blk(k_sqcb5_fields, "qp_err_dis_key_va_err");
constexpr rdma_field_ref_s k_sq_rx_last = blk(k_sqcb5_fields, "qp_err_dis_cq_overrun");
static_assert(k_sq_rx_first.lsb - k_sq_rx_mid.lsb + 1 == 14 && k_sq_rx_mid.lsb == k_sq_rx_skipped.lsb + 1 &&
              k_sq_rx_skipped.lsb == k_sq_rx_next.lsb + 1 && k_sq_rx_next.lsb - k_sq_rx_last.lsb + 1 == 2);
constexpr rdma_field_ref_s k_rq_rx_first = blk(k_rqcb5_fields, "qp_err_dis_svc_type_err");
constexpr rdma_field_ref_s k_rq_rx_last = blk(k_rqcb5_fields, "qp_err_dis_table_resp_error");
static_assert(k_rq_rx_first.lsb - k_rq_rx_last.lsb + 1 == 29);
constexpr rdma_field_ref_s k_rq_tx_first = blk(k_rqcb4_fields, "tx_qp_err_dis_rkey_state_err");
constexpr rdma_field_ref_s k_rq_tx_last = blk(k_rqcb4_fields, "tx_qp_err_dis_resp_rx");
static_assert(k_rq_tx_first.lsb - k_rq_tx_last.lsb + 1 == 7);

void dcqcn_profile_read_if(uint8_t cfg_id, uint64_t table, rdma_dcqcn_conf_s* conf) {
    if (cfg_id != 0) rdma_dcqcn_profile_read(cfg_id, table, conf);
}

}  // namespace

uint64_t sq_tx_err_dis_reason_get(const uint8_t* block) { return flag_run(block, k_sq_tx_first, k_sq_tx_last); }

uint64_t sq_rx_err_dis_reason_get(const uint8_t* block) {
    return flag_run(block, k_sq_rx_first, k_sq_rx_mid) << 2 | flag_run(block, k_sq_rx_next, k_sq_rx_last);
}

uint64_t rq_rx_err_dis_reason_get(const uint8_t* block) { return flag_run(block, k_rq_rx_first, k_rq_rx_last); }

uint64_t rq_tx_err_dis_reason_get(const uint8_t* block) { return flag_run(block, k_rq_tx_first, k_rq_tx_last); }

void rdma_dcqcn_profile_read(uint32_t index, uint64_t table_addr, rdma_dcqcn_conf_s* out) {
    uint8_t e[RDMA_DCQCN_PROFILE_SIZE];
    rdma_record_read(table_addr + static_cast<uint64_t>(index) * RDMA_DCQCN_PROFILE_SIZE, e, sizeof(e));
    out->cnp_pcp_priority = get<u8>(e, prof("cnp_pcp_priority"));
    out->cnp_dscp = get<u8>(e, prof("cnp_dscp"));
    out->min_target_rate = get<uint32_t>(e, prof("min_target_rate"));
    out->alpha_update_g = get<uint16_t>(e, prof("alpha_update_g"));
    out->alpha_update_interval = get<uint32_t>(e, prof("alpha_update_interval"));
    out->rate_reduce_interval = get<uint32_t>(e, prof("rate_reduce_interval"));
    out->rate_on_first_cnp = get<uint32_t>(e, prof("rate_on_first_cnp"));
    out->min_rate = get<uint32_t>(e, prof("min_rate"));
    out->initial_alpha_value = get<uint16_t>(e, prof("initial_alpha_value"));
    out->gradient = get<u8>(e, prof("gradient"));
    out->min_decrease_factor = get<u8>(e, prof("min_decrease_factor"));
    out->clamp_target_rate_alpha_time_increase_enable =
        rdma_get(e, prof("clamp_target_rate_alpha_time_increase_enable")) != 0;
    out->clamp_target_rate_enable = rdma_get(e, prof("clamp_target_rate_enable")) != 0;
    out->target_rate_threshold = get<u8>(e, prof("target_rate_threshold"));
    out->reset_interval = get<uint16_t>(e, prof("reset_interval"));
    out->queue_pair_rate = get<uint32_t>(e, prof("queue_pair_rate"));
    out->bytes_before_reset = get<uint32_t>(e, prof("bytes_before_reset"));
    out->additive_increase_rate = get<uint32_t>(e, prof("additive_increase_rate"));
    out->hyper_additive_increase_rate = get<uint32_t>(e, prof("hyper_additive_increase_rate"));
    out->token_bucket_size = rdma_get(e, prof("token_bucket_size"));
}

void rdma_dcqcn_cb_read(uint32_t header_template_addr, uint8_t* buf) {
    rdma_record_read(static_cast<uint64_t>(header_template_addr) * RDMA_HEADER_TEMPLATE_UNIT + RDMA_DCQCN_CB_OFFSET,
                     buf, RDMA_DCQCN_CB_SIZE);
}

void rdma_sq_status_decode(const uint8_t* rec, rdma_sq_status_s* s) {
    s->state = get<u8>(rec, sq("sqcb0.state"));
    s->header_template_size = get<u8>(rec, sq("sqcb1.header_template_size"));
    s->header_template_addr = rdma_get(rec, sq("sqcb1.header_template_addr"));
    s->num_ring = get<u8>(rec, k_sq_header.total);
    rings_status(rec, s->num_ring, k_sq_rings, k_sq_swapped_rings, s->ring_status);
    s->tx.bktrack_in_progress = get<u8>(rec, sq("sqcb0.bktrack_active_s0"));
    s->tx.sq_drained = get<u8>(rec, sq("sqcb0.sq_drained"));
    s->tx.rrq_base_addr = rdma_get(rec, sq("sqcb1.rrq_base_addr"));
    s->tx.rrq_cindex = get<u8>(rec, sq("sqcb1.rrq_cindex"));
    s->tx.rrq_pindex = get<u8>(rec, sq("sqcb1.rrq_pindex"));
    s->tx.err_disabled = get<u8>(rec, sq("sqcb4.tx_qp_err_disabled"));
    s->tx.err_dis_reason = sq_tx_err_dis_reason_get(rdma_block(rec, RDMA_SQ_RECORD_SIZE, 4));
    s->tx.tx_psn = rdma_get(rec, sq("sqcb2.tx_psn"));
    s->tx.rexmit_psn = rdma_get(rec, sq("sqcb1.rexmit_psn"));
    s->tx.ssn = rdma_get(rec, sq("sqcb1.ssn"));
    s->rx.rrq_base_addr = rdma_get(rec, sq("sqcb2.rrq_base_addr"));
    s->rx.rrq_cindex = s->tx.rrq_cindex;
    s->rx.rrq_pindex = s->tx.rrq_pindex;
    s->rx.sq_drained = get<u8>(rec, sq("sqcb1.sq_drained"));
    s->rx.bktrack_in_progress = rdma_get(rec, sq("sqcb1.bktrack_in_progress")) != 0;
    s->rx.err_disabled = get<u8>(rec, sq("sqcb5.rx_qp_err_disabled"));
    s->rx.err_dis_reason = sq_rx_err_dis_reason_get(rdma_block(rec, RDMA_SQ_RECORD_SIZE, 5));
    s->rx.max_tx_psn = rdma_get(rec, sq("sqcb1.max_tx_psn"));
    s->rx.msn = rdma_get(rec, sq("sqcb1.msn"));
    if (rdma_get(rec, sq("sqcb0.dcqcn_cfg_id")) != 0) {
        dcqcn_status_decode(get<uint32_t>(rec, sq("sqcb1.header_template_addr")), &s->dcqcn_status);
    } else {
        s->dcqcn_status.valid = 0;
    }
}

void rdma_rq_status_decode(const uint8_t* rec, rdma_rq_status_s* s) {
    s->state = get<u8>(rec, rq("rqcb1.state"));
    s->num_ring = get<u8>(rec, k_rq_header.total);
    rings_status(rec, s->num_ring, k_rq_rings, k_rq_swapped_rings, s->ring_status);
    s->tx.err_disabled = get<u8>(rec, rq("rqcb4.tx_qp_err_disabled"));
    s->tx.err_dis_reason = rq_tx_err_dis_reason_get(rdma_block(rec, RDMA_RQ_RECORD_SIZE, 4));
    s->rx.proxy_pindex = get<u8>(rec, rq("rqcb1.proxy_pindex"));
    s->rx.conf_cindex = get<u8>(rec, rq("rqcb1.s0.rc.spec_cindex"));
    s->rx.err_disabled = get<u8>(rec, rq("rqcb5.qp_err_disabled"));
    s->rx.err_dis_reason = rq_rx_err_dis_reason_get(rdma_block(rec, RDMA_RQ_RECORD_SIZE, 5));
    if (rdma_get(rec, rq("rqcb0.dcqcn_cfg_id")) != 0) {
        dcqcn_status_decode(get<uint32_t>(rec, rq("rqcb0.header_template_addr")), &s->dcqcn_status);
    } else {
        s->dcqcn_status.valid = 0;
    }
}

void sq_stats_decode(const uint8_t* rec, rdma_sq_stats_s* s) {
    s->tx.num_byte = rdma_get(rec, sq("sqcb4.tx_num_bytes"));
    s->tx.num_packet = rdma_get(rec, sq("sqcb4.tx_num_pkts"));
    s->tx.num_send_msg = rdma_get(rec, sq("sqcb4.tx_num_send_msgs"));
    s->tx.num_write_msg = rdma_get(rec, sq("sqcb4.tx_num_write_msgs"));
    s->tx.num_read_request_msg = rdma_get(rec, sq("sqcb4.svc.rc.tx_num_read_req_msgs"));
    s->tx.num_atomic_fna_msg = rdma_get(rec, sq("sqcb4.svc.rc.tx_num_atomic_fna_msgs"));
    s->tx.num_atomic_compare_and_swap_msg = rdma_get(rec, sq("sqcb4.svc.rc.tx_num_atomic_cswap_msgs"));
    s->tx.num_send_msgs_invalid_remote_key_error = rdma_get(rec, sq("sqcb4.tx_num_send_msgs_inv_rkey"));
    s->tx.num_send_imm_msg = rdma_get(rec, sq("sqcb4.tx_num_send_msgs_imm_data"));
    s->tx.num_write_imm_msg = rdma_get(rec, sq("sqcb4.tx_num_write_msgs_imm_data"));
    s->tx.max_num_of_packets_sent_per_msg = rdma_get(rec, sq("sqcb4.tx_max_pkts_in_any_msg"));
    s->tx.num_non_packet_generating_request = rdma_get(rec, sq("sqcb4.tx_num_npg_req"));
    s->tx.type1_bind_memory_window_request = rdma_get(rec, sq("sqcb4.tx_num_npg_bindmw_t1_req"));
    s->tx.type2_bind_memory_window_request = rdma_get(rec, sq("sqcb4.tx_num_npg_bindmw_t2_req"));
    s->tx.phy_mem_region_fast_registration_req = rdma_get(rec, sq("sqcb4.tx_num_npg_frpmr_req"));
    s->tx.local_invalidate_request = rdma_get(rec, sq("sqcb4.tx_num_npg_local_inv_req"));
    s->tx.num_wqe_with_inline_data = rdma_get(rec, sq("sqcb4.tx_num_inline_req"));
    s->tx.num_local_ack_timeouts = rdma_get(rec, sq("sqcb4.tx_num_timeout_local_ack"));
    s->tx.receiver_not_ready_timeout = rdma_get(rec, sq("sqcb4.tx_num_timeout_rnr"));
    s->tx.times_send_queue_is_drained = rdma_get(rec, sq("sqcb4.tx_num_sq_drains"));
    s->tx.num_cnp_sent = rdma_get(rec, sq("sqcb4.svc.rc.np_cnp_sent"));
    s->rx.num_byte = rdma_get(rec, sq("sqcb5.rx_num_bytes"));
    s->rx.num_packet = rdma_get(rec, sq("sqcb5.rx_num_pkts"));
    s->rx.num_ack_msg = rdma_get(rec, sq("sqcb5.rx_num_ack"));
    s->rx.num_atomic_ack_msg = rdma_get(rec, sq("sqcb5.rx_num_atomic_ack"));
    s->rx.num_feedback = rdma_get(rec, sq("sqcb5.rx_num_feedback"));
    s->rx.max_packets_received_per_msg = rdma_get(rec, sq("sqcb5.rx_max_pkts_in_any_msg"));
    // Service 6 keeps no RC receive counters.
    if (rdma_get(rec, sq("sqcb1.service")) != 6) {
        s->rx.num_read_response_msg = rdma_get(rec, sq("sqcb5.svc.rc.rx_num_read_resp_msgs"));
        s->rx.num_read_response_packet = rdma_get(rec, sq("sqcb5.svc.rc.rx_num_read_resp_pkts"));
        s->rx.num_packets_with_ecn_marking = rdma_get(rec, sq("sqcb5.svc.rc.np_ecn_marked_packets"));
    }
    if (rdma_get(rec, sq("sqcb0.dcqcn_cfg_id")) != 0) {
        dcqcn_stats_decode(get<uint32_t>(rec, sq("sqcb1.header_template_addr")), &s->dcqcn_stats);
    } else {
        s->dcqcn_stats.valid = 0;
    }
}

void rq_stats_decode(const uint8_t* rec, rdma_rq_stats_s* s) {
    s->tx.num_byte = rdma_get(rec, rq("rqcb4.tx_num_bytes"));
    s->tx.num_packet = rdma_get(rec, rq("rqcb4.tx_num_pkts"));
    s->tx.num_read_resp_msg = rdma_get(rec, rq("rqcb4.tx_num_read_resp_msgs"));
    s->tx.num_read_resp_pkt = rdma_get(rec, rq("rqcb4.tx_num_read_resp_pkts"));
    s->tx.num_ack_msg = rdma_get(rec, rq("rqcb4.tx_num_acks"));
    s->tx.num_atomic_response_msg = rdma_get(rec, rq("rqcb4.tx_num_atomic_resp_msgs"));
    s->tx.max_num_of_pkts_sent_per_msg = rdma_get(rec, rq("rqcb4.tx_max_pkts_in_any_msg"));
    s->tx.receiver_not_ready_rnrerror = rdma_get(rec, rq("rqcb4.tx_num_rnrs"));
    s->tx.num_sequence_error = rdma_get(rec, rq("rqcb4.tx_num_seq_errs"));
    s->tx.num_dcqcn_rp_additive_increase = rdma_get(rec, rq("rqcb4.svc.rc.rp_num_additive_increase"));
    s->tx.num_dcqcn_rp_fast_recovery = rdma_get(rec, rq("rqcb4.svc.rc.rp_num_fast_recovery"));
    s->tx.num_dcqcn_rp_hyper_increase = rdma_get(rec, rq("rqcb4.svc.rc.rp_num_hyper_increase"));
    s->tx.num_dcqcn_rp_byte_threshold_hit = rdma_get(rec, rq("rqcb4.svc.rc.rp_num_byte_threshold_db"));
    s->tx.num_dcqcn_rp_alpha_timer_expiry_event = rdma_get(rec, rq("rqcb4.svc.rc.rp_num_alpha_timer_expiry"));
    s->tx.num_dcqcn_rp_timer_expiry_event = rdma_get(rec, rq("rqcb4.svc.rc.rp_num_timer_T_expiry"));
    s->tx.num_rp_max_rate_hit = rdma_get(rec, rq("rqcb4.svc.rc.rp_num_max_rate_reached"));
    s->rx.num_byte = rdma_get(rec, rq("rqcb5.num_bytes"));
    s->rx.num_packet = rdma_get(rec, rq("rqcb5.num_pkts"));
    s->rx.num_send_msg = rdma_get(rec, rq("rqcb5.num_send_msgs"));
    s->rx.num_write_msg = rdma_get(rec, rq("rqcb5.num_write_msgs"));
    s->rx.num_read_msg = rdma_get(rec, rq("rqcb5.svc.rc.num_read_req_msgs"));
    s->rx.num_atomic_fetch_and_add_msg = rdma_get(rec, rq("rqcb5.num_atomic_fna_msgs"));
    s->rx.num_atomic_compare_and_swap_msg = rdma_get(rec, rq("rqcb5.num_atomic_cswap_msgs"));
    s->rx.num_send_msgs_with_invalid_remote_key_error = rdma_get(rec, rq("rqcb5.num_send_msgs_inv_rkey"));
    s->rx.num_send_imm_msg = rdma_get(rec, rq("rqcb5.num_send_msgs_imm_data"));
    s->rx.num_write_imm_msg = rdma_get(rec, rq("rqcb5.num_write_msgs_imm_data"));
    s->rx.num_packets_with_ack_requested = rdma_get(rec, rq("rqcb5.num_ack_requested"));
    s->rx.num_packets_with_ecn_marking = rdma_get(rec, rq("rqcb5.svc.rc.np_ecn_marked_packets"));
    s->rx.num_cnps_received = rdma_get(rec, rq("rqcb5.svc.rc.rp_cnp_processed"));
    s->rx.max_recirculation_exceeded_packet_drop = rdma_get(rec, rq("rqcb5.num_recirc_drop_pkts"));
    s->rx.num_mem_window_invalidate_msg = rdma_get(rec, rq("rqcb5.num_mem_window_inv"));
    s->rx.num_duplicate_pkts_with_write_send_opcode = rdma_get(rec, rq("rqcb5.num_dup_wr_send_pkts"));
    s->rx.num_duplicate_read_atomic_backtrack_pkt = rdma_get(rec, rq("rqcb5.svc.rc.num_dup_rd_atomic_bt_pkts"));
    s->rx.num_duplicate_read_atomic_drop_pkt = rdma_get(rec, rq("rqcb5.svc.rc.num_dup_rd_atomic_drop_pkts"));
    s->cts_rsq_overflow = rdma_get(rec, rq("rqcb5.num_rx_cts_rsq_overflow"));
    if (rdma_get(rec, rq("rqcb0.dcqcn_cfg_id")) != 0) {
        dcqcn_stats_decode(get<uint32_t>(rec, rq("rqcb0.header_template_addr")), &s->dcqcn_stats);
    } else {
        s->dcqcn_stats.valid = 0;
    }
}

void rdma_sq_state_read(uint32_t id, const queue_info_s* table, uint64_t dcqcn_profile_addr, bool setup, bool status,
                        bool statistics, rdma_qstate_s* out) {
    uint8_t rec[RDMA_SQ_RECORD_SIZE];
    rdma_record_read(rdma_record_addr(*table, id), rec, sizeof(rec));
    if (setup) {
        rdma_sq_conf_s& s = out->sq.conf;
        s.pd = rdma_get(rec, sq("sqcb0.pd"));
        s.dst_qp = get<uint32_t>(rec, sq("sqcb2.dst_qp"));
        s.total = get<u8>(rec, k_sq_header.total);
        s.host = get<u8>(rec, k_sq_header.host);
        rings_conf(rec, k_sq_header, s.rings);
        s.log_num_wqes = get<uint32_t>(rec, sq("sqcb0.log_num_wqes"));
        s.log_wqe_size = get<uint32_t>(rec, sq("sqcb0.log_wqe_size"));
        s.log_pmtu = get<uint32_t>(rec, sq("sqcb0.log_pmtu"));
        s.log_rrq_size = get<uint32_t>(rec, sq("sqcb2.log_rrq_size"));
        s.cq_id = get<uint32_t>(rec, sq("sqcb1.cq_id"));
        s.congestion_mgmt_type = get<u8>(rec, sq("sqcb0.congestion_mgmt_type"));
        s.dcqcn_cfg_id = get<u8>(rec, sq("sqcb0.dcqcn_cfg_id"));
        s.err_retry_ctr = rdma_get(rec, sq("sqcb2.err_retry_ctr"));
        s.rnr_retry_ctr = rdma_get(rec, sq("sqcb2.rnr_retry_ctr"));
        dcqcn_profile_read_if(s.dcqcn_cfg_id, dcqcn_profile_addr, &s.dcqcn_conf);
    }
    if (status) rdma_sq_status_decode(rec, &out->sq.status);
    if (statistics) sq_stats_decode(rec, &out->sq.stats);
}

void rdma_rq_state_read(uint32_t id, const queue_info_s* table, uint64_t dcqcn_profile_addr, bool setup, bool status,
                        bool statistics, rdma_qstate_s* out) {
    uint8_t rec[RDMA_RQ_RECORD_SIZE];
    rdma_record_read(rdma_record_addr(*table, id), rec, sizeof(rec));
    if (setup) {
        rdma_rq_conf_s& s = out->rq.conf;
        s.pd = rdma_get(rec, rq("rqcb2.pd"));
        s.dst_qp = get<uint32_t>(rec, rq("rqcb0.dst_qp"));
        s.total = get<u8>(rec, k_rq_header.total);
        s.host = get<u8>(rec, k_rq_header.host);
        rings_conf(rec, k_rq_header, s.rings);
        s.log_num_wqes = get<uint32_t>(rec, rq("rqcb0.log_num_wqes"));
        s.log_wqe_size = get<uint32_t>(rec, rq("rqcb0.log_wqe_size"));
        s.log_pmtu = get<uint32_t>(rec, rq("rqcb0.log_pmtu"));
        s.cq_id = get<uint32_t>(rec, rq("rqcb1.cq_id"));
        s.congestion_mgmt_type = get<u8>(rec, rq("rqcb0.congestion_mgmt_type"));
        s.dcqcn_cfg_id = get<u8>(rec, rq("rqcb0.dcqcn_cfg_id"));
        dcqcn_profile_read_if(s.dcqcn_cfg_id, dcqcn_profile_addr, &s.dcqcn_conf);
    }
    if (status) rdma_rq_status_decode(rec, &out->rq.status);
    if (statistics) rq_stats_decode(rec, &out->rq.stats);
}

void rdma_aq_state_read(uint32_t id, const queue_info_s* table, bool setup, bool status, bool statistics,
                        rdma_qstate_s* out) {
    uint8_t rec[RDMA_AQ_RECORD_SIZE];
    rdma_record_read(rdma_record_addr(*table, id), rec, sizeof(rec));
    if (setup) {
        rdma_aq_conf_s& s = out->aq.conf;
        s.cq_id = get<uint32_t>(rec, aq("aqcb0.cq_id"));
        s.log_num_wqes = get<uint32_t>(rec, aq("aqcb0.log_num_wqes"));
        s.log_wqe_size = get<uint32_t>(rec, aq("aqcb0.log_wqe_size"));
        s.uplink_num = get<uint32_t>(rec, aq("aqcb0.uplink_num"));
        s.debug = rdma_get(rec, aq("aqcb0.debug")) != 0;
    }
    if (status) {
        rdma_aq_status_s& s = out->aq.status;
        s.phy_base_addr = rdma_get(rec, aq("aqcb0.phy_base_addr"));
        s.cq_id = get<uint32_t>(rec, aq("aqcb0.cq_id"));
        s.cqcb_addr = rdma_get(rec, aq("aqcb0.cqcb_addr"));
    }
    if (statistics) {
        rdma_aq_stats_s& s = out->aq.stats;
        s.num_create_cq = rdma_get(rec, aq("aqcb1.num_create_cq"));
        s.num_resize_cq = rdma_get(rec, aq("aqcb1.num_resize_cq"));
        s.num_destroy_cq = rdma_get(rec, aq("aqcb1.num_destroy_cq"));
        s.num_create_qp = rdma_get(rec, aq("aqcb1.num_create_qp"));
        s.num_query_qp = rdma_get(rec, aq("aqcb1.num_query_qp"));
        s.num_destroy_qp = rdma_get(rec, aq("aqcb1.num_destroy_qp"));
        s.num_modify_qp = rdma_get(rec, aq("aqcb1.num_modify_qp"));
        s.num_reg_mr = rdma_get(rec, aq("aqcb1.num_reg_mr"));
        s.num_dereg_mr = rdma_get(rec, aq("aqcb1.num_dereg_mr"));
        s.num_create_ah = rdma_get(rec, aq("aqcb1.num_create_ah"));
        s.num_query_ah = rdma_get(rec, aq("aqcb1.num_query_ah"));
        s.num_destroy_ah = rdma_get(rec, aq("aqcb1.num_destroy_ah"));
        s.num_stats_hdrs = rdma_get(rec, aq("aqcb1.num_stats_hdrs"));
        s.num_stats_vals = rdma_get(rec, aq("aqcb1.num_stats_vals"));
    }
}

void rdma_cq_state_read(uint32_t id, const queue_info_s* table, bool setup, bool status, rdma_qstate_s* out) {
    uint8_t rec[RDMA_CQ_RECORD_SIZE];
    rdma_record_read(rdma_record_addr(*table, id), rec, sizeof(rec));
    if (setup) {
        rdma_cq_conf_s& s = out->cq.conf;
        s.event_queue_id = get<uint32_t>(rec, cq("event_queue_id"));
        s.log_num_wqes = get<uint32_t>(rec, cq("log_num_wqes"));
        s.log_wqe_size = get<uint32_t>(rec, cq("log_wqe_size"));
        s.total = get<u8>(rec, cq("total"));
        s.host = get<u8>(rec, cq("host"));
        s.wake_up_datapath_thread = get<u8>(rec, cq("wake_up_datapath_thread"));
        s.wake_up_lif_id = get<uint16_t>(rec, cq("wake_up_lif_id"));
        s.wake_up_queue_type = static_cast<u8>(s.wake_up_lif_id);
        s.wake_up_queue_id = get<uint32_t>(rec, cq("wake_up_queue_id"));
        s.wake_up_ring_id = get<u8>(rec, cq("wake_up_ring_id"));
    }
    if (status) {
        rdma_cq_status_s& s = out->cq.status;
        s.num_ring = get<u8>(rec, cq("total"));
        rings_status(rec, s.num_ring, k_cq_rings, 0, s.ring_status);
        s.queue_full = get<u8>(rec, cq("queue_full"));
    }
}
