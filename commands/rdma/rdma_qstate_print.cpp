#include "commands/rdma/rdma_qstate_print.h"

#include <charconv>
#include <string_view>

#include "commands/rdma/rdma_qstate_names.h"
#include "commands/rdma/rdma_text.h"

namespace {

// Ring labels by slot; slots beyond the table use the last.
const char* const k_sq_ring_labels[] = {
    "SQ ring producer index/consumer index",
    "Backtrack ring producer index/consumer index",
    "Timer ring producer index/consumer index",
    "CNP ring producer index/consumer index",
    "Producer index/consumer index",
};
const char* const k_rq_ring_labels[] = {
    "RQ ring producer index/consumer index",
    "RSQ ring producer index/consumer index",
    "ACK-NAK ring producer index/consumer index",
    "Backtrack ring producer index/consumer index",
    "DCQCN rate compute ring producer index/consumer index",
    "DCQCN timer ring producer index/consumer index",
    "Producer index/consumer index",
};

template <size_t N, size_t L>
void ring_lines(const rdma_ring_status_s (&rings)[N], uint8_t num_ring, const char* const (&labels)[L],
                std::string& out, const char* indent) {
    rdma_line_append(out, "%s  %s : %s\n", indent, "Queue ring status", "");
    for (uint32_t r = 0; r < num_ring && r < N; r++) {
        rdma_line_append(out, "%s    %-54s : %u/%u\n", indent, labels[r < L ? r : L - 1], rings[r].pi, rings[r].ci);
    }
}

void err_lines(uint8_t err_disabled, uint64_t reason, std::string& out, const char* indent) {
    if (!err_disabled) return;
    rdma_line_append(out, "%s  %-56s : %s\n", indent, "Error disabled", "true");
    rdma_line_append(out, "%s  %-56s : 0x%lx\n", indent, "Error disabled reason bitmap", reason);
}

void flag_line(bool set, const char* label, std::string& out, const char* indent) {
    if (set) rdma_line_append(out, "%s  %-56s : %s\n", indent, label, "true");
}

void u64_line(uint64_t v, const char* label, std::string& out, const char* indent) {
    if (v) rdma_line_append(out, "%s  %-56s : %lu\n", indent, label, v);
}

void rrq_lines(uint64_t base, uint8_t pindex, uint8_t cindex, std::string& out, const char* indent) {
    if (base) rdma_line_append(out, "%s  %-56s : 0x%lx\n", indent, "Remote read queue base address", base);
    rdma_line_append(out, "%s  %-56s : %u/%u\n", indent, "Remote read queue producer index/consumer index", pindex,
                     cindex);
}

// JSON values: numbers in unsigned decimal, flags as words.
void put_num(json_obj_s* obj, std::string_view key, uint64_t v) {
    char text[24];
    const auto end = std::to_chars(text, text + sizeof(text), v).ptr;
    json_put(obj, key, std::string_view(text, static_cast<size_t>(end - text)));
}

void put_flag(json_obj_s* obj, std::string_view key, bool v) { json_put(obj, key, v ? "true" : "false"); }

template <size_t N>
void ring_status_json(const rdma_ring_status_s (&rings)[N], uint8_t num_ring, json_obj_s* parent) {
    json_obj_s* array = json_put_obj(json_put_obj(parent, "queue_ring_status"), "ring");
    for (uint32_t r = 0; r < num_ring && r < N; r++) {
        json_obj_s* ring = json_put_obj(array, "");
        put_num(ring, "id", r);
        put_num(ring, "producer_index", rings[r].pi);
        put_num(ring, "consumer_index", rings[r].ci);
    }
}

void err_json(uint8_t err_disabled, uint64_t reason, json_obj_s* obj) {
    put_flag(obj, "error_disabled", err_disabled);
    put_num(obj, "error_disabled_reason_bitmap", err_disabled ? reason : 0);
}

}  // namespace

void print_dcqcn_status(const rdma_dcqcn_status_s& s, std::string& out, const char* indent) {
    rdma_line_append(out, "%s%s : %s\n", indent, "DCQCN status", "");
    const struct {
        const char* label;
        uint32_t v;
    } u32s[] = {{"Byte counter threshold", s.byte_counter_threshold},
                {"Rate enforced", s.rate_enforced},
                {"Target rate", s.target_rate},
                {"Rate reduction factor alpha value", s.rate_reduction_factor_alpha_value}};
    for (const auto& l : u32s) {
        if (l.v) rdma_line_append(out, "%s  %-56s : %u\n", indent, l.label, l.v);
    }
    if (s.response_rate_limiter_failure) {
        rdma_line_append(out, "%s  %-56s : %s\n", indent, "Response rate limiter failure", "True");
    }
    if (s.max_rate_reached) rdma_line_append(out, "%s  %-56s : %s\n", indent, "Max rate reached", "True");
    u64_line(s.last_scheduled_timestamp, "Last scheduled timestamp", out, indent);
    if (s.delta_ticks_last_scheduled) {
        rdma_line_append(out, "%s  %-56s : %u\n", indent, "Delta ticks from last scheduled",
                         s.delta_ticks_last_scheduled);
    }
    u64_line(s.curr_available_tokens, "Current available tokens", out, indent);
    u64_line(s.token_bucket_size, "Token bucket size", out, indent);
}

void print_dcqcn_conf(const rdma_dcqcn_conf_s& s, std::string& out, const char* indent) {
    rdma_line_append(out, "%s%s : %s\n", indent, "DCQCN spec", "");
    const auto num = [&](const char* label, uint32_t v) {
        rdma_line_append(out, "%s  %-56s : %u\n", indent, label, v);
    };
    const auto flag = [&](const char* label, bool v) {
        rdma_line_append(out, "%s  %-56s : %s\n", indent, label, v ? "true" : "false");
    };
    num("CNP PCP priority", s.cnp_pcp_priority);
    num("CNP DSCP value", s.cnp_dscp);
    num("Minimum target rate", s.min_target_rate);
    num("Alpha update G value", s.alpha_update_g);
    num("Alpha update interval", s.alpha_update_interval);
    num("Rate reduce internval", s.rate_reduce_interval);  // the card's label, as it spells it
    num("Rate set for flow on first CNP", s.rate_on_first_cnp);
    num("Minimum rate for flow", s.min_rate);
    num("Initial alpha value", s.initial_alpha_value);
    num("Gradient value", s.gradient);
    num("Minimum decrease factor", s.min_decrease_factor);
    flag("Clamp target rate enable", s.clamp_target_rate_enable);
    flag("Clamp target rate alpha times increase enable", s.clamp_target_rate_alpha_time_increase_enable);
    num("Target rate threshold", s.target_rate_threshold);
    num("Time after which control state is reset", s.reset_interval);
    num("Queue-pair rate", s.queue_pair_rate);
    num("Bytes sent without congestion before reset", s.bytes_before_reset);
    num("Additive increase rate", s.additive_increase_rate);
    num("Hyper additive increase rate", s.hyper_additive_increase_rate);
    rdma_line_append(out, "%s  %-56s : %lu\n", indent, "Token bucket size", s.token_bucket_size);
}

void print_rq_state(const rdma_rq_status_s& s, std::string& out, const char* indent) {
    rdma_line_append(out, "%s%-58s : %s\n", indent, "Queue state", qstate_to_str(s.state));
    rdma_line_append(out, "%s%s :%s\n", indent, "Responder TX status", "");
    ring_lines(s.ring_status, s.num_ring, k_rq_ring_labels, out, indent);
    err_lines(s.tx.err_disabled, s.tx.err_dis_reason, out, indent);
    rdma_line_append(out, "%s%s :%s\n", indent, "Responder RX status", "");
    rdma_line_append(out, "%s  %-56s : %u/%u\n", indent, "Proxy producer index/speculative consumer index",
                     s.rx.proxy_pindex, s.rx.conf_cindex);
    err_lines(s.rx.err_disabled, s.rx.err_dis_reason, out, indent);
    if (s.dcqcn_status.valid) print_dcqcn_status(s.dcqcn_status, out, indent);
}

void print_sq_state(const rdma_sq_status_s& s, std::string& out, const char* indent) {
    rdma_line_append(out, "%s%-58s : %s\n", indent, "Queue state", qstate_to_str(s.state));
    if (s.header_template_addr) {
        rdma_line_append(out, "%s%-58s : 0x%lx\n", indent, "Header template address", s.header_template_addr);
    }
    if (s.header_template_size) {
        rdma_line_append(out, "%s%-58s : %u\n", indent, "Header template size (in bytes)", s.header_template_size);
    }
    rdma_line_append(out, "%s%s :%s\n", indent, "Requester TX status", "");
    flag_line(s.tx.bktrack_in_progress, "Backtrack in progress", out, indent);
    flag_line(s.tx.sq_drained, "Queue drained", out, indent);
    rrq_lines(s.tx.rrq_base_addr, s.tx.rrq_pindex, s.tx.rrq_cindex, out, indent);
    u64_line(s.tx.tx_psn, "Next Packet Sequence Number (PSN) to be transmitted", out, indent);
    u64_line(s.tx.rexmit_psn, "Latest Packet Sequence Number (PSN) retransmitted", out, indent);
    ring_lines(s.ring_status, s.num_ring, k_sq_ring_labels, out, indent);
    err_lines(s.tx.err_disabled, s.tx.err_dis_reason, out, indent);
    u64_line(s.tx.ssn, "Send Sequence Number (SSN)", out, indent);
    rdma_line_append(out, "%s%s :%s\n", indent, "Requester RX status", "");
    rrq_lines(s.rx.rrq_base_addr, s.rx.rrq_pindex, s.rx.rrq_cindex, out, indent);
    // The receive side names these two the other way round.
    flag_line(s.rx.sq_drained, "Queue drained", out, indent);
    flag_line(s.rx.bktrack_in_progress, "Backtrack in progress", out, indent);
    u64_line(s.rx.max_tx_psn, "Maximum PSN transmits", out, indent);
    err_lines(s.rx.err_disabled, s.rx.err_dis_reason, out, indent);
    u64_line(s.rx.msn, "Message Sequence Number (MSN)", out, indent);
    if (s.dcqcn_status.valid) print_dcqcn_status(s.dcqcn_status, out, indent);
}

void generate_dcqcn_status_json_output(const rdma_dcqcn_status_s& s, json_obj_s* parent) {
    json_obj_s* obj = json_put_obj(parent, "dcqcn_status");
    put_num(obj, "byte_counter_threshold", s.byte_counter_threshold);
    put_num(obj, "rate_enforced", s.rate_enforced);
    put_num(obj, "target_rate", s.target_rate);
    put_num(obj, "rate_reduction_factor_alpha_value", s.rate_reduction_factor_alpha_value);
    put_flag(obj, "response_rate_limiter_failure", s.response_rate_limiter_failure);
    put_flag(obj, "max_rate_reached", s.max_rate_reached);
    put_num(obj, "last_scheduled_timestamp", s.last_scheduled_timestamp);
    put_num(obj, "delta_ticks_last_scheduled", s.delta_ticks_last_scheduled);
    put_num(obj, "curr_available_tokens", s.curr_available_tokens);
    put_num(obj, "token_bucket_size", s.token_bucket_size);
}

void generate_queue_conf_json_output(uint32_t queue_id, const rdma_sq_conf_s& s, json_obj_s* tree) {
    put_num(tree, "queue_id", queue_id);
    put_num(tree, "protection_domain", s.pd);
    put_num(tree, "destination_queue_pair", s.dst_qp);
    put_num(tree, "num_local_ring", s.total);
    put_num(tree, "num_host_ring", s.host);
    // Every slot, whatever the ring counts.
    json_obj_s* rings = json_put_obj(json_put_obj(tree, "queue_ring_spec"), "ring");
    for (const rdma_ring_conf_s& r : s.rings) {
        json_obj_s* ring = json_put_obj(rings, "");
        put_num(ring, "ring_id", r.ring_id);
        put_num(ring, "class_of_service", r.cos);
    }
    put_num(tree, "work_queue_entry_size", s.log_wqe_size);
    put_num(tree, "max_num_work_queue_entry", s.log_num_wqes);
    put_num(tree, "path_mtu", s.log_pmtu);
    put_num(tree, "requester_read_queue_size", s.log_rrq_size);
    put_num(tree, "completion_queue_id", s.cq_id);
    json_put(tree, "congestion_control_protocol", congestion_mgmt_type_to_str(s.congestion_mgmt_type));
    put_num(tree, "max_error_retry_count", s.err_retry_ctr);
    put_num(tree, "max_rnr_retry_count", s.rnr_retry_ctr);
    json_obj_s* d = json_put_obj(tree, "dcqcn_spec");
    const rdma_dcqcn_conf_s& p = s.dcqcn_conf;
    put_num(d, "dcqcn_profile_id", s.dcqcn_cfg_id);
    put_num(d, "cnp_pcp_priority", p.cnp_pcp_priority);
    put_num(d, "cnp_dscp", p.cnp_dscp);
    put_num(d, "min_target_rate", p.min_target_rate);
    put_num(d, "alpha_update_g", p.alpha_update_g);
    put_num(d, "alpha_update_interval", p.alpha_update_interval);
    put_num(d, "rate_reduce_interval", p.rate_reduce_interval);
    put_num(d, "rate_on_first_cnp", p.rate_on_first_cnp);
    put_num(d, "min_rate", p.min_rate);
    put_num(d, "initial_alpha_value", p.initial_alpha_value);
    put_num(d, "gradient", p.gradient);
    put_num(d, "min_decrease_factor", p.min_decrease_factor);
    put_flag(d, "clamp_target_rate_enable", p.clamp_target_rate_enable);
    put_flag(d, "clamp_target_rate_alpha_time_increase_enable", p.clamp_target_rate_alpha_time_increase_enable);
    put_num(d, "target_rate_threshold", p.target_rate_threshold);
    put_num(d, "reset_interval", p.reset_interval);
    put_num(d, "queue_pair_rate", p.queue_pair_rate);
    put_num(d, "bytes_before_reset", p.bytes_before_reset);
    put_num(d, "additive_increase_rate", p.additive_increase_rate);
    put_num(d, "hyper_additive_increase_rate", p.hyper_additive_increase_rate);
    put_num(d, "token_bucket_size", p.token_bucket_size);
}

void generate_rq_status_json_output(const rdma_rq_status_s& s, json_obj_s* tree) {
    json_put(tree, "queue_state", qstate_to_str(s.state));
    // A receive queue carries no header template.
    put_num(tree, "header_template_address", 0);
    put_num(tree, "header_template_size", 0);
    json_obj_s* tx = json_put_obj(tree, "responder_tx_status");
    ring_status_json(s.ring_status, s.num_ring, tx);
    err_json(s.tx.err_disabled, s.tx.err_dis_reason, tx);
    json_obj_s* rx = json_put_obj(tree, "responder_rx_status");
    json_obj_s* proxy = json_put_obj(rx, "proxy_speculative_ring");
    put_num(proxy, "producer index", s.rx.proxy_pindex);
    put_num(proxy, "consumer_index", s.rx.conf_cindex);
    err_json(s.rx.err_disabled, s.rx.err_dis_reason, rx);
    generate_dcqcn_status_json_output(s.dcqcn_status, tree);
}

void generate_sq_status_json_output(const rdma_sq_status_s& s, json_obj_s* tree) {
    json_put(tree, "queue_state", qstate_to_str(s.state));
    put_num(tree, "header_template_address", s.header_template_addr);
    put_num(tree, "header_template_size", s.header_template_size);
    json_obj_s* tx = json_put_obj(tree, "requester_tx_status");
    put_flag(tx, "backtrack_in_progress", s.tx.bktrack_in_progress);
    put_flag(tx, "queue_drained", s.tx.sq_drained);
    put_num(tx, "remote_read_queue_base_address", s.tx.rrq_base_addr);
    put_num(tx, "remote_read_queue_pindex", s.tx.rrq_pindex);
    put_num(tx, "remote_read_queue_cindex", s.tx.rrq_cindex);
    put_num(tx, "next_tx_packet_sequence_number", s.tx.tx_psn);
    put_num(tx, "latest_packet_psn_retransmitted", s.tx.rexmit_psn);
    ring_status_json(s.ring_status, s.num_ring, tx);
    err_json(s.tx.err_disabled, s.tx.err_dis_reason, tx);
    put_num(tx, "send_sequence_number", s.tx.ssn);
    json_obj_s* rx = json_put_obj(tree, "requester_rx_status");
    put_num(rx, "remote_read_queue_base_address", s.rx.rrq_base_addr);
    put_num(rx, "remote_read_queue_pindex", s.rx.rrq_pindex);
    put_num(rx, "remote_read_queue_cindex", s.rx.rrq_cindex);
    put_flag(rx, "queue_drained", s.rx.sq_drained);
    put_flag(rx, "backtrack_in_progress", s.rx.bktrack_in_progress);
    put_num(rx, "max_psn_transmits", s.rx.max_tx_psn);
    err_json(s.rx.err_disabled, s.rx.err_dis_reason, rx);
    put_num(rx, "message_sequence_number", s.rx.msn);
    generate_dcqcn_status_json_output(s.dcqcn_status, tree);
}
