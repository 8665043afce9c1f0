/*
 * Turns the RDMA statistics structs into output fields. Each table row pairs a counter's 64-bit
 * slot in its stats struct with a text label and a JSON key. A section adds a title and a JSON key
 * to one table. The writers handle a side's two sections in order, then its DCQCN section. For
 * each row they read the counter by position and pass it to out_fields_s, either as an aligned
 * text line or as a JSON field.
 */
#include "commands/rdma/rdma_qstate_stats.h"

#include <iterator>
#include <string>

namespace {

// Position of a member in its record.
#define SQ_POS(member) static_cast<uint32_t>(offsetof(rdma_sq_stats_s, member) / sizeof(uint64_t))
// A position is the member's byte offset in 8-byte units: a member at byte 24 of its stats struct
// is position 3. section_fields hands the record and this position to rdma_stat_at, so the record
// passed must be of the struct the macro names.
#define RQ_POS(member) static_cast<uint32_t>(offsetof(rdma_rq_stats_s, member) / sizeof(uint64_t))
// DCQCN positions count from the start of rdma_dcqcn_stats_s, not from the side's struct. That is
// why side_fields and rdma_dcqcn_stats_fields pass the dcqcn_stats member itself as the DCQCN
// section's record.
#define DCQCN_POS(member) static_cast<uint32_t>(offsetof(rdma_dcqcn_stats_s, member) / sizeof(uint64_t))

// Each row holds the position, the text label and the JSON key, and rows come out in table order.
// Every position here is within tx of rdma_sq_stats_s.
const rdma_stat_line_s k_sq_tx[] = {
    {SQ_POS(tx.num_byte), "Number of bytes", "num_byte"},
    {SQ_POS(tx.num_packet), "Number of packets", "num_packet"},
    {SQ_POS(tx.num_send_msg), "Number of SEND msgs", "num_send_msg"},
    {SQ_POS(tx.num_write_msg), "Number of WRITE msgs", "num_write_msg"},
    {SQ_POS(tx.num_read_request_msg), "Number of READ request msgs", "num_read_request_msg"},
    {SQ_POS(tx.num_atomic_fna_msg), "Number of atomic fetch-and-add msgs", "num_atomic_fna_msg"},
    {SQ_POS(tx.num_atomic_compare_and_swap_msg), "Number of atomic compare-and-swap msgs",
     "num_atomic_compare_and_swap_msg"},
    {SQ_POS(tx.num_send_msgs_invalid_remote_key_error), "Number of send msgs invalid remote key errors",
     "num_send_msgs_invalid_remote_key_error"},
    {SQ_POS(tx.num_send_imm_msg), "Number of SEND-immediate msgs", "num_send_imm_msg"},
    {SQ_POS(tx.num_write_imm_msg), "Number of WRITE-immediate msgs", "num_write_imm_msg"},
    {SQ_POS(tx.max_num_of_packets_sent_per_msg), "Maximum number of packets sent per msg",
     "max_num_of_packets_sent_per_msg"},
    {SQ_POS(tx.num_non_packet_generating_request), "Number of non-packet generating requests",
     "num_non_packet_generating_request"},
    {SQ_POS(tx.type1_bind_memory_window_request), "Number of type-1 bind memory window requests",
     "type1_bind_memory_window_request"},
    {SQ_POS(tx.type2_bind_memory_window_request), "Number of type-2 bind memory window requests",
     "type2_bind_memory_window_request"},
    {SQ_POS(tx.phy_mem_region_fast_registration_req), "Number of physical memory region fast registration requests",
     "phy_mem_region_fast_registration_req"},
    {SQ_POS(tx.local_invalidate_request), "Number of local invalidate requests", "local_invalidate_request"},
    {SQ_POS(tx.num_wqe_with_inline_data), "Number of Work Queue Entries(WQE) with inline data",
     "num_wqe_with_inline_data"},
    {SQ_POS(tx.num_local_ack_timeouts), "Number of local ACK timeouts", "num_local_ack_timeouts"},
    {SQ_POS(tx.receiver_not_ready_timeout), "Number of receiver not ready timeouts", "receiver_not_ready_timeout"},
    {SQ_POS(tx.times_send_queue_is_drained), "Number of times send queue is drained", "times_send_queue_is_drained"},
    {SQ_POS(tx.num_cnp_sent), "Number of Congestion Notification Packet(CNP)s sent", "num_cnp_sent"},
};

// Positions within rx of rdma_sq_stats_s.
const rdma_stat_line_s k_sq_rx[] = {
    {SQ_POS(rx.num_byte), "Number of bytes", "num_byte"},
    {SQ_POS(rx.num_packet), "Number of packets", "num_packet"},
    {SQ_POS(rx.num_ack_msg), "Number of ACK msgs", "num_ack_msg"},
    {SQ_POS(rx.num_atomic_ack_msg), "Number of atomic-ACK msgs", "num_atomic_ack_msg"},
    {SQ_POS(rx.num_read_response_msg), "Number of READ response msgs", "num_read_response_msg"},
    {SQ_POS(rx.num_read_response_packet), "Number of READ response packets", "num_read_response_packet"},
    {SQ_POS(rx.num_feedback), "Number of feedback", "num_feedback"},
    {SQ_POS(rx.max_packets_received_per_msg), "Maximum number of packets received per msg",
     "max_packets_received_per_msg"},
    {SQ_POS(rx.num_packets_with_ecn_marking), "Number of packets with ECN marking", "num_packets_with_ecn_marking"},
};

// Positions within tx of rdma_rq_stats_s.
const rdma_stat_line_s k_rq_tx[] = {
    {RQ_POS(tx.num_byte), "Number of bytes", "num_byte"},
    {RQ_POS(tx.num_packet), "Number of packets", "num_packet"},
    {RQ_POS(tx.num_read_resp_msg), "Number of READ response msgs", "num_read_resp_msg"},
    {RQ_POS(tx.num_read_resp_pkt), "Number of READ response packets", "num_read_resp_pkt"},
    {RQ_POS(tx.num_ack_msg), "Number of ACK msgs", "num_ack_msg"},
    {RQ_POS(tx.num_atomic_response_msg), "Number of atomic response msgs", "num_atomic_response_msg"},
    {RQ_POS(tx.max_num_of_pkts_sent_per_msg), "Maximum number of packets sent per msg", "max_num_of_pkts_sent_per_msg"},
    {RQ_POS(tx.receiver_not_ready_rnrerror), "Number of Receiver-Not-Ready(RNR) errors", "receiver_not_ready_rnrerror"},
    {RQ_POS(tx.num_sequence_error), "Number of sequence errors", "num_sequence_error"},
    {RQ_POS(tx.num_dcqcn_rp_additive_increase), "Number of DCQCN additive increase event at reaction point",
     "num_dcqcn_rp_additive_increase"},
    {RQ_POS(tx.num_dcqcn_rp_fast_recovery), "Number of DCQCN fast recovery at reaction point",
     "num_dcqcn_rp_fast_recovery"},
    {RQ_POS(tx.num_dcqcn_rp_hyper_increase), "Number of DCQCN hyper increase at reaction point",
     "num_dcqcn_rp_hyper_increase"},
    {RQ_POS(tx.num_dcqcn_rp_byte_threshold_hit), "Number of DCQCN byte threshold hit at reaction point",
     "num_dcqcn_rp_byte_threshold_hit"},
    {RQ_POS(tx.num_dcqcn_rp_alpha_timer_expiry_event), "Number of DCQCN alpha timer expiry event at reaction point",
     "num_dcqcn_rp_alpha_timer_expiry_event"},
    {RQ_POS(tx.num_dcqcn_rp_timer_expiry_event), "Number of DCQCN timer expiry event at reaction point",
     "num_dcqcn_rp_timer_expiry_event"},
    {RQ_POS(tx.num_rp_max_rate_hit), "Number of maximum rate hit at reaction point", "num_rp_max_rate_hit"},
};

// The last row reads cts_rsq_overflow from the top level of rdma_rq_stats_s rather than from rx,
// and it has no JSON key.
const rdma_stat_line_s k_rq_rx[] = {
    {RQ_POS(rx.num_byte), "Number of bytes", "num_byte"},
    {RQ_POS(rx.num_packet), "Number of packets", "num_packet"},
    {RQ_POS(rx.num_send_msg), "Number of SEND msgs", "num_send_msg"},
    {RQ_POS(rx.num_write_msg), "Number of WRITE msgs", "num_write_msg"},
    {RQ_POS(rx.num_read_msg), "Number of READ msgs", "num_read_msg"},
    {RQ_POS(rx.num_atomic_fetch_and_add_msg), "Number of atomic fetch-and-add msgs", "num_atomic_fetch_and_add_msg"},
    {RQ_POS(rx.num_atomic_compare_and_swap_msg), "Number of atomic compare-and-swap msgs",
     "num_atomic_compare_and_swap_msg"},
    {RQ_POS(rx.num_send_msgs_with_invalid_remote_key_error), "Number of SEND msgs with invalid remote key errors",
     "num_send_msgs_with_invalid_remote_key_error"},
    {RQ_POS(rx.num_send_imm_msg), "Number of SEND-immediate msgs", "num_send_imm_msg"},
    {RQ_POS(rx.num_write_imm_msg), "Number of WRITE-immediate msgs", "num_write_imm_msg"},
    {RQ_POS(rx.num_packets_with_ack_requested), "Number of packets with ACK requested",
     "num_packets_with_ack_requested"},
    {RQ_POS(rx.num_packets_with_ecn_marking), "Number of packets with ECN marking", "num_packets_with_ecn_marking"},
    {RQ_POS(rx.num_cnps_received), "Number of Congestion Notification Packet(CNP)s received", "num_cnps_received"},
    {RQ_POS(rx.max_recirculation_exceeded_packet_drop), "Number of maximum recirculation exceeded packet drops",
     "max_recirculation_exceeded_packet_drop"},
    {RQ_POS(rx.num_mem_window_invalidate_msg), "Number of invalidate msgs with key type as memory window",
     "num_mem_window_invalidate_msg"},
    {RQ_POS(rx.num_duplicate_pkts_with_write_send_opcode), "Number of duplicate pkts with WRITE/SEND opcode",
     "num_duplicate_pkts_with_write_send_opcode"},
    {RQ_POS(rx.num_duplicate_read_atomic_backtrack_pkt), "Number of backtracks caused by READ/ATOMIC duplicate pkts",
     "num_duplicate_read_atomic_backtrack_pkt"},
    {RQ_POS(rx.num_duplicate_read_atomic_drop_pkt), "Number of backtrack drops of READ/ATOMIC duplicate pkts",
     "num_duplicate_read_atomic_drop_pkt"},
    // The card's own label, misspelling included.
    {RQ_POS(cts_rsq_overflow), "Number of CTS RSQ ring overlow packets", nullptr},
};

// Positions within rdma_dcqcn_stats_s; a record of that type must be passed with this table.
const rdma_stat_line_s k_dcqcn[] = {
    {DCQCN_POS(curr_byte_counter), "Current byte counter", "curr_byte_counter"},
    {DCQCN_POS(num_byte_counter_expired), "Number of times byte counter expired", "num_byte_counter_expired"},
    {DCQCN_POS(num_timer_expired), "Number of times timer T expired", "num_timer_expired"},
    {DCQCN_POS(num_alpha_timer_expired), "Number of times alpha-timer expired since timer T expired",
     "num_alpha_timer_expired"},
    {DCQCN_POS(num_cnp_rcvd), "Number of congestion notification packets received", "num_cnp_rcvd"},
    {DCQCN_POS(num_cnp_processed), "Number of congestion notification packets processed", "num_cnp_processed"},
};

#undef SQ_POS
#undef RQ_POS
#undef DCQCN_POS

// A section: in text its title and a line per counter (those at 0 left out
// with nonzero_only), in JSON its object, every counter that has a key.
void section_fields(out_fields_s& out, const rdma_stat_section_s& s, const void* rec, bool nonzero_only,
                    const char* prefix, const std::string& fmt) {
    // The title line goes out before the section object that holds the counters, with the caller's
    // prefix in front.
    out_textf(out, "%s%s\n", prefix, s.title);
    out_section(out, {.key = s.key, .fmt = fmt.c_str()}, [&] {
        for (uint32_t i = 0; i < s.count; i++) {
            // The row's position picks the counter out of rec, whatever rec's type; the sections
            // and writers below keep rec matched to the table.
            const uint64_t v = rdma_stat_at(rec, s.lines[i].pos);
            // The condition passed to out_label_if is true for every counter unless nonzero_only
            // is set, and then only for nonzero values. For example, with nonzero_only a counter
            // of 0 gets false. The value is always passed, as a quoted number.
            out_field(out, out_label_if(!nonzero_only || v != 0, s.lines[i].label), s.lines[i].key,
                      out_val_s::num(v).quoted());
        }
    });
}

// Both sections of a side, then its DCQCN section (in text only when read).
void side_fields(out_fields_s& out, const rdma_stat_section_s (&sections)[2], const void* rec,
                 const rdma_dcqcn_stats_s& dcqcn, uint32_t nonzero_only, const char* prefix) {
    // In text each counter line is the prefix, two spaces, the label left-justified in 60 columns,
    // " : " and the value. For prefix "  " the label starts at column 5. JSON gets an empty
    // format.
    const std::string fmt = out_is_text(out) ? std::string(prefix) + "  %-60s : %s\n" : std::string();
    // Only the low 8 bits decide: nonzero_only 0x100 gives false, 0x101 gives true.
    const bool skip = (nonzero_only & 0xff) != 0;
    // The array order gives TX first, then RX.
    for (const rdma_stat_section_s& s : sections) section_fields(out, s, rec, skip, prefix, fmt);
    // JSON always gets the DCQCN section, even when valid is 0 and its counters hold whatever the
    // caller left there. Text shows it only when the block was read.
    if (!out_is_text(out) || dcqcn.valid) section_fields(out, k_rdma_dcqcn_stats_section, &dcqcn, skip, prefix, fmt);
}

}  // namespace

// The count comes from std::size, so it stays in step when a row is added to a table.
const rdma_stat_section_s k_rdma_sq_stats_sections[2] = {
    {"Requester TX statistics:", "requester_tx_statistics", k_sq_tx, std::size(k_sq_tx)},
    {"Requester RX statistics:", "requester_rx_statistics", k_sq_rx, std::size(k_sq_rx)},
};
// The same layout as the requester sections, over the rdma_rq_stats_s tables.
const rdma_stat_section_s k_rdma_rq_stats_sections[2] = {
    {"Responder TX statistics:", "responder_tx_statistics", k_rq_tx, std::size(k_rq_tx)},
    {"Responder RX statistics:", "responder_rx_statistics", k_rq_rx, std::size(k_rq_rx)},
};
// Shared by both sides' writers and by rdma_dcqcn_stats_fields.
const rdma_stat_section_s k_rdma_dcqcn_stats_section = {"DCQCN statistics:", "dcqcn_stats", k_dcqcn,
                                                        std::size(k_dcqcn)};

// Writes the DCQCN section on its own, with the same format and low-byte filter as side_fields.
// There is no valid check here, so text shows the section even for a block that was not read.
void rdma_dcqcn_stats_fields(out_fields_s& out, const rdma_dcqcn_stats_s& stats, uint32_t nonzero_only,
                             const char* prefix) {
    const std::string fmt = out_is_text(out) ? std::string(prefix) + "  %-60s : %s\n" : std::string();
    section_fields(out, k_rdma_dcqcn_stats_section, &stats, (nonzero_only & 0xff) != 0, prefix, fmt);
}

// The whole struct is the record because the requester positions count from its start. Its
// dcqcn_stats member goes separately for the DCQCN section.
void rdma_sq_stats_fields(out_fields_s& out, const rdma_sq_stats_s& stats, uint32_t nonzero_only, const char* prefix) {
    side_fields(out, k_rdma_sq_stats_sections, &stats, stats.dcqcn_stats, nonzero_only, prefix);
}

// Works as the requester writer does, over the responder sections and rdma_rq_stats_s positions.
void rdma_rq_stats_fields(out_fields_s& out, const rdma_rq_stats_s& stats, uint32_t nonzero_only, const char* prefix) {
    side_fields(out, k_rdma_rq_stats_sections, &stats, stats.dcqcn_stats, nonzero_only, prefix);
}
