// The queue record readers: one queue's record read whole and decoded into
// the parts of an rdma_qstate_s the caller asks for (set-up, status,
// statistics), with the queue pair's DCQCN profile entry and control block
// where the queue has a DCQCN profile; the error-disable reason bitmaps and
// the statistics decoders. No IPC: the calling worker's card mapping
// (card_sdk_init) serves every read. The readers report nothing: an address
// outside the card's memory reads as 0xff bytes and decodes as all ones.
#pragma once

#include <cstdint>
#include <string_view>

#include "commands/rdma/rdma_qstate.h"
#include "commands/rdma/rdma_qstate_stats.h"

// Ring slots of each record's status part.
constexpr uint32_t RDMA_SQ_RINGS = 4;
constexpr uint32_t RDMA_RQ_RINGS = 6;
constexpr uint32_t RDMA_CQ_RINGS = 3;

// One entry of a LIF's DCQCN profile table.
struct rdma_dcqcn_conf_s {
    uint8_t cnp_pcp_priority;
    uint8_t cnp_dscp;
    uint32_t min_target_rate;
    uint16_t alpha_update_g;
    uint32_t alpha_update_interval;
    uint32_t rate_reduce_interval;
    uint32_t rate_on_first_cnp;
    uint32_t min_rate;
    uint16_t initial_alpha_value;
    uint8_t gradient;
    uint8_t min_decrease_factor;
    bool clamp_target_rate_alpha_time_increase_enable;
    bool clamp_target_rate_enable;
    uint8_t target_rate_threshold;
    uint16_t reset_interval;
    uint32_t queue_pair_rate;
    uint32_t bytes_before_reset;
    uint32_t additive_increase_rate;
    uint32_t hyper_additive_increase_rate;
    uint64_t token_bucket_size;
};

// A queue pair's DCQCN state from its control block.
struct rdma_dcqcn_status_s {
    uint8_t valid;  // 1 when the block was read; 0: no DCQCN profile, the rest untouched
    uint32_t byte_counter_threshold;
    uint32_t rate_enforced;
    uint32_t target_rate;
    uint16_t rate_reduction_factor_alpha_value;
    uint8_t response_rate_limiter_failure;
    uint8_t max_rate_reached;
    uint64_t last_scheduled_timestamp;
    uint16_t delta_ticks_last_scheduled;
    uint64_t curr_available_tokens;
    uint64_t token_bucket_size;
};

struct rdma_ring_conf_s {
    uint32_t ring_id;
    uint32_t cos;  // the header's cosA when bit ring_id of cos_sel is 1, else cosB
};

struct rdma_ring_status_s {
    uint16_t ci;
    uint16_t pi;
};

struct rdma_sq_conf_s {
    uint64_t pd;
    uint32_t dst_qp;
    uint8_t total;  // rings of the queue; the ring list holds at most RDMA_SQ_RINGS
    uint8_t host;
    rdma_ring_conf_s rings[RDMA_SQ_RINGS];
    uint32_t log_num_wqes;
    uint32_t log_wqe_size;
    uint32_t log_pmtu;
    uint32_t log_rrq_size;
    uint32_t cq_id;
    uint8_t congestion_mgmt_type;
    uint8_t dcqcn_cfg_id;
    rdma_dcqcn_conf_s dcqcn_conf;  // only when dcqcn_cfg_id is not 0
    uint64_t err_retry_ctr;
    uint64_t rnr_retry_ctr;
};

// The requester side's state; TX and RX as the printers show them.
struct rdma_sq_status_s {
    uint8_t state;
    uint8_t header_template_size;
    uint64_t header_template_addr;  // 8-byte units
    rdma_dcqcn_status_s dcqcn_status;
    uint8_t num_ring;  // rings of the queue; ring_status holds at most RDMA_SQ_RINGS
    rdma_ring_status_s ring_status[RDMA_SQ_RINGS];
    struct {
        uint8_t bktrack_in_progress;
        uint8_t sq_drained;
        uint64_t rrq_base_addr;
        uint8_t rrq_cindex;
        uint8_t rrq_pindex;
        uint8_t err_disabled;
        uint64_t err_dis_reason;
        uint64_t tx_psn;
        uint64_t rexmit_psn;
        uint64_t ssn;
    } tx;
    struct {
        uint64_t rrq_base_addr;
        uint8_t rrq_cindex;
        uint8_t rrq_pindex;
        uint8_t sq_drained;
        bool bktrack_in_progress;
        uint8_t err_disabled;
        uint64_t err_dis_reason;
        uint64_t max_tx_psn;
        uint64_t msn;
    } rx;
};

struct rdma_rq_conf_s {
    uint64_t pd;
    uint32_t dst_qp;
    uint8_t total;
    uint8_t host;
    rdma_ring_conf_s rings[RDMA_RQ_RINGS];
    uint32_t log_num_wqes;
    uint32_t log_wqe_size;
    uint32_t log_pmtu;
    uint32_t cq_id;
    uint8_t congestion_mgmt_type;
    uint8_t dcqcn_cfg_id;
    rdma_dcqcn_conf_s dcqcn_conf;
};

// The responder side's state.
struct rdma_rq_status_s {
    uint8_t state;
    rdma_dcqcn_status_s dcqcn_status;
    uint8_t num_ring;
    rdma_ring_status_s ring_status[RDMA_RQ_RINGS];
    struct {
        uint8_t err_disabled;
        uint64_t err_dis_reason;
    } tx;
    struct {
        uint8_t proxy_pindex;  // low 8 bits
        uint8_t conf_cindex;   // low 8 bits
        uint8_t err_disabled;
        uint64_t err_dis_reason;
    } rx;
};

struct rdma_aq_conf_s {
    uint32_t cq_id;
    uint32_t log_num_wqes;
    uint32_t log_wqe_size;
    uint32_t uplink_num;
    bool debug;
};

struct rdma_aq_status_s {
    uint64_t phy_base_addr;
    uint32_t cq_id;
    uint64_t cqcb_addr;
};

struct rdma_aq_stats_s {
    uint64_t num_create_cq;
    uint64_t num_resize_cq;
    uint64_t num_destroy_cq;
    uint64_t num_create_qp;
    uint64_t num_query_qp;
    uint64_t num_destroy_qp;
    uint64_t num_modify_qp;
    uint64_t num_reg_mr;
    uint64_t num_dereg_mr;
    uint64_t num_create_ah;
    uint64_t num_query_ah;
    uint64_t num_destroy_ah;
    uint64_t num_stats_hdrs;
    uint64_t num_stats_vals;
};

struct rdma_cq_conf_s {
    uint32_t event_queue_id;
    uint32_t log_num_wqes;
    uint32_t log_wqe_size;
    uint8_t total;
    uint8_t host;
    uint8_t wake_up_datapath_thread;
    uint16_t wake_up_lif_id;
    // The record keeps no queue type of its own for the wake-up: the low 8
    // bits of the wake-up LIF field stand in for it.
    uint8_t wake_up_queue_type;
    uint32_t wake_up_queue_id;
    uint8_t wake_up_ring_id;
};

struct rdma_cq_status_s {
    uint8_t num_ring;
    rdma_ring_status_s ring_status[RDMA_CQ_RINGS];
    uint8_t queue_full;
};

// The fields of one record by name, resolved while compiling (a name of no
// field does not compile):
//
//   constexpr rdma_fields_of<k_rdma_sq_record> sq;
//   rdma_get(rec, sq("sqcb0.state"));
template <const rdma_qstate_record_s& Rec>
struct rdma_fields_of {
    consteval rdma_field_ref_s operator()(std::string_view name) const { return rdma_field(Rec, name); }
};

// One queue's decoded state. id and type are the caller's; each reader
// writes only the parts of its type it was asked for.
struct rdma_qstate_s {
    uint32_t id;
    uint32_t type;  // rdma_qtype_e
    struct {
        rdma_sq_conf_s conf;
        rdma_sq_status_s status;
        rdma_sq_stats_s stats;
    } sq;
    struct {
        rdma_rq_conf_s conf;
        rdma_rq_status_s status;
        rdma_rq_stats_s stats;
    } rq;
    struct {
        rdma_aq_conf_s conf;
        rdma_aq_status_s status;
        rdma_aq_stats_s stats;
    } aq;
    struct {
        rdma_cq_conf_s conf;
        rdma_cq_status_s status;
    } cq;
};

// The readers, for queue id of the type's table. The send and receive
// readers take the LIF's DCQCN profile table address (the LIF record's
// dcqcn_profile_addr).
void rdma_sq_state_read(uint32_t id, const queue_info_s* sq, uint64_t dcqcn_profile_addr, bool setup, bool status,
                        bool statistics, rdma_qstate_s* out);
void rdma_rq_state_read(uint32_t id, const queue_info_s* rq, uint64_t dcqcn_profile_addr, bool setup, bool status,
                        bool statistics, rdma_qstate_s* out);
void rdma_aq_state_read(uint32_t id, const queue_info_s* aq, bool setup, bool status, bool statistics,
                        rdma_qstate_s* out);
void rdma_cq_state_read(uint32_t id, const queue_info_s* cq, bool setup, bool status, rdma_qstate_s* out);

// The status parts from a reversed record, as the readers fill them
// (control block included when the queue has a DCQCN profile).
void rdma_sq_status_decode(const uint8_t* rec, rdma_sq_status_s* out);
void rdma_rq_status_decode(const uint8_t* rec, rdma_rq_status_s* out);

// Entry index of the table at table_addr, all twenty values.
void rdma_dcqcn_profile_read(uint32_t index, uint64_t table_addr, rdma_dcqcn_conf_s* out);
// The control block of a header template address field, read and reversed
// into buf (RDMA_DCQCN_CB_SIZE bytes).
void rdma_dcqcn_cb_read(uint32_t header_template_addr, uint8_t* buf);

// Reason bitmaps of the block (its 64 bytes inside a reversed record):
// sqcb4's 40 requester TX flags, sqcb5's 16 requester RX flags, rqcb5's 29
// responder RX flags, rqcb4's 7 responder TX flags; bit 0 is the block's last
// flag of the set.
uint64_t sq_tx_err_dis_reason_get(const uint8_t* block);
uint64_t sq_rx_err_dis_reason_get(const uint8_t* block);
uint64_t rq_rx_err_dis_reason_get(const uint8_t* block);
uint64_t rq_tx_err_dis_reason_get(const uint8_t* block);

// The counters of a reversed record. Counters a condition leaves out keep
// the caller's values: the requester's RC read-response and ECN counters for
// service 6, the DCQCN counters (valid 0) without a DCQCN profile.
void sq_stats_decode(const uint8_t* rec, rdma_sq_stats_s* out);
void rq_stats_decode(const uint8_t* rec, rdma_rq_stats_s* out);
