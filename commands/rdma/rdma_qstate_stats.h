// The statistics of a queue pair: the requester counters of its send queue
// and the responder counters of its receive queue, each with a DCQCN block,
// and the one table of their positions, text labels and JSON keys that every
// printer and JSON writer walks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "app/runtime/output.h"

// The counters of a queue pair's DCQCN control block.
struct rdma_dcqcn_stats_s {
    uint64_t valid;  // non-zero when the counters were read: the queue has a DCQCN profile
    uint64_t curr_byte_counter;
    uint64_t num_byte_counter_expired;
    uint64_t num_timer_expired;
    uint64_t num_alpha_timer_expired;
    uint64_t num_cnp_rcvd;
    uint64_t num_cnp_processed;
};

// Counters by position (all u64, in this order); the rsvd positions are
// reported by no output.
struct rdma_sq_stats_s {
    struct {
        uint64_t num_byte;
        uint64_t num_packet;
        uint64_t num_send_msg;
        uint64_t num_write_msg;
        uint64_t num_read_request_msg;
        uint64_t num_atomic_fna_msg;
        uint64_t num_atomic_compare_and_swap_msg;
        uint64_t num_send_msgs_invalid_remote_key_error;
        uint64_t num_send_imm_msg;
        uint64_t num_write_imm_msg;
        uint64_t max_num_of_packets_sent_per_msg;
        uint64_t num_non_packet_generating_request;
        uint64_t type1_bind_memory_window_request;
        uint64_t type2_bind_memory_window_request;
        uint64_t phy_mem_region_fast_registration_req;
        uint64_t local_invalidate_request;
        uint64_t num_wqe_with_inline_data;
        uint64_t rsvd_17;
        uint64_t num_local_ack_timeouts;
        uint64_t receiver_not_ready_timeout;
        uint64_t times_send_queue_is_drained;
        uint64_t num_cnp_sent;
    } tx;
    uint64_t rsvd_22[2];
    struct {
        uint64_t num_byte;
        uint64_t num_packet;
        uint64_t num_ack_msg;
        uint64_t num_atomic_ack_msg;
        uint64_t rsvd_28[3];
        uint64_t num_read_response_msg;
        uint64_t num_read_response_packet;
        uint64_t num_feedback;
        uint64_t max_packets_received_per_msg;
        uint64_t rsvd_35;
        uint64_t num_packets_with_ecn_marking;
    } rx;
    uint64_t rsvd_37;
    rdma_dcqcn_stats_s dcqcn_stats;
};
static_assert(sizeof(rdma_sq_stats_s) == 45 * sizeof(uint64_t));
static_assert(offsetof(rdma_sq_stats_s, tx.num_cnp_sent) == 21 * 8);
static_assert(offsetof(rdma_sq_stats_s, rx.num_byte) == 24 * 8);
static_assert(offsetof(rdma_sq_stats_s, rx.num_read_response_msg) == 31 * 8);
static_assert(offsetof(rdma_sq_stats_s, rx.num_packets_with_ecn_marking) == 36 * 8);
static_assert(offsetof(rdma_sq_stats_s, dcqcn_stats) == 38 * 8);

struct rdma_rq_stats_s {
    struct {
        uint64_t num_byte;
        uint64_t num_packet;
        uint64_t num_read_resp_msg;
        uint64_t num_read_resp_pkt;
        uint64_t num_ack_msg;
        uint64_t num_atomic_response_msg;
        uint64_t max_num_of_pkts_sent_per_msg;
        uint64_t receiver_not_ready_rnrerror;
        uint64_t num_sequence_error;
        uint64_t num_dcqcn_rp_additive_increase;
        uint64_t num_dcqcn_rp_fast_recovery;
        uint64_t num_dcqcn_rp_hyper_increase;
        uint64_t num_dcqcn_rp_byte_threshold_hit;
        uint64_t num_dcqcn_rp_alpha_timer_expiry_event;
        uint64_t num_dcqcn_rp_timer_expiry_event;
        uint64_t num_rp_max_rate_hit;
    } tx;
    uint64_t rsvd_16[2];
    struct {
        uint64_t num_byte;
        uint64_t num_packet;
        uint64_t num_send_msg;
        uint64_t num_write_msg;
        uint64_t num_read_msg;
        uint64_t num_atomic_fetch_and_add_msg;
        uint64_t num_atomic_compare_and_swap_msg;
        uint64_t num_send_msgs_with_invalid_remote_key_error;
        uint64_t num_send_imm_msg;
        uint64_t num_write_imm_msg;
        uint64_t num_packets_with_ack_requested;
        uint64_t num_packets_with_ecn_marking;
        uint64_t num_cnps_received;
        uint64_t max_recirculation_exceeded_packet_drop;
        uint64_t num_mem_window_invalidate_msg;
        uint64_t num_duplicate_pkts_with_write_send_opcode;
        uint64_t num_duplicate_read_atomic_backtrack_pkt;
        uint64_t num_duplicate_read_atomic_drop_pkt;
    } rx;
    uint64_t rsvd_36[4];
    uint64_t cts_rsq_overflow;  // text only
    rdma_dcqcn_stats_s dcqcn_stats;
};
static_assert(sizeof(rdma_rq_stats_s) == 48 * sizeof(uint64_t));
static_assert(offsetof(rdma_rq_stats_s, tx.num_rp_max_rate_hit) == 15 * 8);
static_assert(offsetof(rdma_rq_stats_s, rx.num_byte) == 18 * 8);
static_assert(offsetof(rdma_rq_stats_s, rx.num_duplicate_read_atomic_drop_pkt) == 35 * 8);
static_assert(offsetof(rdma_rq_stats_s, cts_rsq_overflow) == 40 * 8);
static_assert(offsetof(rdma_rq_stats_s, dcqcn_stats) == 41 * 8);

// One reported counter: its position in its record, text label and JSON key
// (null: text only).
struct rdma_stat_line_s {
    uint32_t pos;
    const char* label;
    const char* key;
};

// A titled group of lines: "Requester TX statistics:" and
// "requester_tx_statistics", and so on.
struct rdma_stat_section_s {
    const char* title;
    const char* key;
    const rdma_stat_line_s* lines;
    uint32_t count;
};

// The TX and RX sections of each side, and the DCQCN section (positions in
// rdma_dcqcn_stats_s).
extern const rdma_stat_section_s k_rdma_sq_stats_sections[2];
extern const rdma_stat_section_s k_rdma_rq_stats_sections[2];
extern const rdma_stat_section_s k_rdma_dcqcn_stats_section;

// The counter at a position of a statistics record or DCQCN block.
inline uint64_t rdma_stat_at(const void* rec, uint32_t pos) {
    uint64_t v;
    memcpy(&v, static_cast<const uint8_t*>(rec) + sizeof(uint64_t) * pos, sizeof(v));
    return v;
}

// The counters of a queue pair's side: in text the two section titles, each
// followed by one line per counter ("<prefix>  <label padded to 60> :
// <value>"), leaving out the counters that are 0 when the low 8 bits of
// nonzero_only are not 0, then the DCQCN section when its counters were read
// (titles always print); in JSON the two sections' objects and "dcqcn_stats"
// (whether or not its counters were read), every key of the table with its
// decimal value as text.
void rdma_sq_stats_fields(out_fields_s& out, const rdma_sq_stats_s& stats, uint32_t nonzero_only, const char* prefix);
void rdma_rq_stats_fields(out_fields_s& out, const rdma_rq_stats_s& stats, uint32_t nonzero_only, const char* prefix);
// The DCQCN section alone, whatever valid holds.
void rdma_dcqcn_stats_fields(out_fields_s& out, const rdma_dcqcn_stats_s& stats, uint32_t nonzero_only,
                             const char* prefix);
