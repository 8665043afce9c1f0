/*
 * Writes decoded RDMA queue records through the out_fields_s emitter, with one call per field
 * serving both outputs: a text label (nullptr for fields only JSON has) and a JSON key (nullptr
 * for lines only the text has). Small helpers fix the shared conventions: nz and out_label_if drop
 * zero values from the text but keep them in JSON, pair_text and rdma_hex_text build text-only
 * strings in a caller's 24-byte buffer, and ring_status lists ring indices. The set-up printers
 * use fixed formats with no indent. The status printers build their formats from the indent
 * through rdma_lines_fmt_s, so nested blocks keep every " : " in one column.
 */
#include "commands/rdma/rdma_qstate_print.h"

#include <cinttypes>
#include <cstdio>

#include "commands/rdma/rdma_qstate_names.h"

namespace {

// Ring labels by slot; slots beyond the table use the last.
const char* const k_sq_ring_labels[] = {
    "SQ ring producer index/consumer index",
    "Backtrack ring producer index/consumer index",
    "Timer ring producer index/consumer index",
    "CNP ring producer index/consumer index",
    "Producer index/consumer index",
};
// Seven labels for the receive queue's rings; ring_status uses labels[r] and gives any slot at
// index 6 or higher the last, generic label.
const char* const k_rq_ring_labels[] = {
    "RQ ring producer index/consumer index",
    "RSQ ring producer index/consumer index",
    "ACK-NAK ring producer index/consumer index",
    "Backtrack ring producer index/consumer index",
    "DCQCN rate compute ring producer index/consumer index",
    "DCQCN timer ring producer index/consumer index",
    "Producer index/consumer index",
};
// One generic label, so with L of 1 every completion-queue ring takes labels[0], and its text
// lines are told apart only by their order.
const char* const k_cq_ring_labels[] = {"Producer index/consumer index"};

// The line formats of the set-up blocks, which have no indent.
constexpr const char* k_value_fmt = "%-58s : %s\n";
// Two blanks plus a 56-wide label keep the " : " in the same column as k_value_fmt's 58-wide
// label.
constexpr const char* k_nested_fmt = "  %-56s : %s\n";

// "a/b", for the text alone.
std::string_view pair_text(const out_fields_s& out, uint32_t a, uint32_t b, char (&buf)[24]) {
    // Returns an empty view for JSON, where this pair line has no key and the two indices go out
    // as separate fields.
    if (!out_is_text(out)) return {};
    // Two uint32 values take at most 10 digits each, so "4294967295/4294967295" is 21 characters
    // and fits buf with its terminator; the view points into buf and holds only until buf is
    // written again.
    const int n = snprintf(buf, sizeof(buf), "%u/%u", a, b);
    return {buf, static_cast<size_t>(n)};
}

// The optional lines: left out of the text at 0, always in JSON.
void nz(out_fields_s& out, const char* label, const char* key, uint64_t v) {
    // A zero destination queue pair, for example, prints no text line, while JSON still gets "0"
    // as quoted decimal text.
    out_field(out, out_label_if(v != 0, label), key, rdma_num(v));
}

// A flag: "true" in the text when set (else no line), a word in JSON.
void flag(out_fields_s& out, const char* label, const char* key, bool v) {
    // The text value can be the literal "true" because the line only shows when v is set; JSON
    // gets rdma_flag's "true" or "false" either way.
    out_field(out, out_label_if(v, label), key, "true", rdma_flag(v));
}

// A title line of the text: "<indent><title> : " and its line feed.
void title(const out_fields_s& out, const char* indent, const char* text) { out_textf(out, "%s%s : \n", indent, text); }

// The ring indices: in text the title ("<indent><text> : ") and a line per
// ring (at most the record's slots), in JSON "queue_ring_status" with the
// "ring" list.
template <size_t N, size_t L>
void ring_status(out_fields_s& out, const rdma_ring_status_s (&rings)[N], uint8_t num_ring,
                 const char* const (&labels)[L], const char* indent, const char* text, const char* fmt) {
    // The title goes out before the section opens, so in the text it heads the ring lines.
    title(out, indent, text);
    // The section's fmt sets the line format for the ring lines, so each caller picks the nesting:
    // the inner format for queue-pair status, k_nested_fmt for the completion queue.
    out_section(out, {.key = "queue_ring_status", .fmt = fmt}, [&] {
        const out_list_s list = out_list(out, {.key = "ring"});
        char buf[24];
        // Both bounds are needed: num_ring comes from the card and may exceed the array, while N
        // is the array's size; num_ring 6 on an array of 4, for example, prints four rings.
        for (uint32_t r = 0; r < num_ring && r < N; r++) {
            out_item(out, list, [&] {
                // Ring r takes labels[r], or the last label once r reaches L; this text-only field
                // carries "pi/ci" from pair_text, and the three JSON-only fields below carry the
                // same numbers separately.
                out_field(out, labels[r < L ? r : L - 1], nullptr, pair_text(out, rings[r].pi, rings[r].ci, buf));
                out_field(out, nullptr, "id", rdma_num(r));
                out_field(out, nullptr, "producer_index", rdma_num(rings[r].pi));
                out_field(out, nullptr, "consumer_index", rdma_num(rings[r].ci));
            });
        }
    });
}

// The error-disable lines of a part: both only when it is disabled; JSON
// writes the flag, and the bitmap only then.
void err_fields(out_fields_s& out, uint8_t err_disabled, uint64_t reason) {
    char buf[24];
    // err_disabled is a uint8_t, so any nonzero value counts as set.
    flag(out, "Error disabled", "error_disabled", err_disabled);
    // The text shows the bitmap in hex only when the part is disabled; JSON always has the key but
    // writes 0 when not disabled, so err_disabled 0 with reason 0x5 gives "0".
    out_field(out, out_label_if(err_disabled, "Error disabled reason bitmap"), "error_disabled_reason_bitmap",
              rdma_hex_text(out, reason, buf), rdma_num(err_disabled ? reason : 0));
}

// The remote read queue of a requester part.
void rrq_fields(out_fields_s& out, uint64_t base, uint8_t pindex, uint8_t cindex) {
    char buf[24];
    // The base address shows in the text, as hex, only when nonzero; JSON always writes it as
    // decimal text.
    out_field(out, out_label_if(base != 0, "Remote read queue base address"), "remote_read_queue_base_address",
              rdma_hex_text(out, base, buf), rdma_num(base));
    // This label does not depend on the value, so the indices show even at 0/0; buf is reused here
    // only after rdma_hex_text's view has been passed to out_field.
    out_field(out, "Remote read queue producer index/consumer index", nullptr, pair_text(out, pindex, cindex, buf));
    out_field(out, nullptr, "remote_read_queue_pindex", rdma_num(pindex));
    out_field(out, nullptr, "remote_read_queue_cindex", rdma_num(cindex));
}

// The four ring slots the set-up lists, whatever the ring count.
void ring_spec(out_fields_s& out, const rdma_ring_conf_s* rings) {
    // Four slots are printed whatever the ring count says, so rings must hold at least four
    // entries; rings_conf fills only the first total of them, and later slots show whatever the
    // struct already held.
    title(out, "", "Queue ring spec");
    out_section(out, {.key = "queue_ring_spec", .fmt = k_nested_fmt}, [&] {
        const out_list_s list = out_list(out, {.key = "ring"});
        for (size_t r = 0; r < 4; r++) {
            out_item(out, list, [&] {
                out_field(out, "Ring id", "ring_id", rdma_num(rings[r].ring_id));
                // Each slot is one list item with its id and class of service, in both outputs.
                out_field(out, "Class of service", "class_of_service", rdma_num(rings[r].cos));
            });
        }
    });
}

// What the send and receive queues' set-up begin with.
template <class Conf>
void queue_conf_head(out_fields_s& out, uint32_t queue_id, const Conf& s) {
    // The template serves the send and receive set-up structs, which share these member names;
    // queue_id has no text label, so it opens only the JSON object.
    out_field(out, nullptr, "queue_id", rdma_num(queue_id));
    out_field(out, "Protection domain", "protection_domain", rdma_num(s.pd));
    nz(out, "Destination queue pair", "destination_queue_pair", s.dst_qp);
    nz(out, "Number of local rings", "num_local_ring", s.total);
    nz(out, "Number of host rings", "num_host_ring", s.host);
    // The titled ring block sits between the ring counts and the entry sizes, so in the text it
    // interrupts the value lines at this point.
    ring_spec(out, s.rings);
    // These values are printed as stored in the record, with no conversion.
    nz(out, "Work queue entry size", "work_queue_entry_size", s.log_wqe_size);
    nz(out, "Maximum number of work queue entries", "max_num_work_queue_entry", s.log_num_wqes);
    nz(out, "Path payload MTU", "path_mtu", s.log_pmtu);
}

// The text's DCQCN lines of a queue with a profile.
void dcqcn_conf_text(out_fields_s& out, uint8_t cfg_id, const rdma_dcqcn_conf_s& conf) {
    // JSON gets the profile from the callers instead, so this writes nothing there; in the text a
    // cfg_id of 0 means no profile and no lines.
    if (!out_is_text(out) || !cfg_id) return;
    out_field(out, "DCQCN profile id", nullptr, rdma_num(cfg_id));
    // An empty indent puts the profile's lines at the level of the set-up block.
    rdma_dcqcn_conf_fields(out, conf, "");
}

}  // namespace

rdma_lines_fmt_s::rdma_lines_fmt_s(const out_fields_s& out, const char* indent) {
    // For JSON the three strings stay empty, and callers then pass an empty format to out_section.
    if (!out_is_text(out)) return;
    // The label width shrinks by as much as the indent grows: with indent "  " the three formats
    // are "  %-58s", "    %-56s" and "      %-54s", each placing " : " after column 60.
    value = std::string(indent) + "%-58s : %s\n";
    nested = std::string(indent) + "  %-56s : %s\n";
    inner = std::string(indent) + "    %-54s : %s\n";
}

std::string_view rdma_hex_text(const out_fields_s& out, uint64_t v, char (&buf)[24]) {
    if (!out_is_text(out)) return {};
    // "0x" and at most 16 hex digits make 18 characters, within the 24-byte buffer.
    const int n = snprintf(buf, sizeof(buf), "0x%" PRIx64, v);
    return {buf, static_cast<size_t>(n)};
}

void rdma_dcqcn_status_fields(out_fields_s& out, const rdma_dcqcn_status_s& s, const char* indent) {
    // fmt lives until the function returns, so the c_str() pointers handed to out_section stay
    // valid while the sections are written.
    const rdma_lines_fmt_s fmt(out, indent);
    // The title is written even when every counter is 0 and no line follows it.
    title(out, indent, "DCQCN status");
    out_section(out, {.key = "dcqcn_status", .fmt = fmt.nested.c_str()}, [&] {
        nz(out, "Byte counter threshold", "byte_counter_threshold", s.byte_counter_threshold);
        nz(out, "Rate enforced", "rate_enforced", s.rate_enforced);
        nz(out, "Target rate", "target_rate", s.target_rate);
        nz(out, "Rate reduction factor alpha value", "rate_reduction_factor_alpha_value",
           s.rate_reduction_factor_alpha_value);
        // These two flags print "True" in the text when set, where the flag() helper prints
        // "true".
        out_field(out, out_label_if(s.response_rate_limiter_failure, "Response rate limiter failure"),
                  "response_rate_limiter_failure", "True", rdma_flag(s.response_rate_limiter_failure));
        out_field(out, out_label_if(s.max_rate_reached, "Max rate reached"), "max_rate_reached", "True",
                  rdma_flag(s.max_rate_reached));
        nz(out, "Last scheduled timestamp", "last_scheduled_timestamp", s.last_scheduled_timestamp);
        nz(out, "Delta ticks from last scheduled", "delta_ticks_last_scheduled", s.delta_ticks_last_scheduled);
        nz(out, "Current available tokens", "curr_available_tokens", s.curr_available_tokens);
        nz(out, "Token bucket size", "token_bucket_size", s.token_bucket_size);
    });
}

void rdma_dcqcn_conf_fields(out_fields_s& out, const rdma_dcqcn_conf_s& s, const char* indent) {
    const rdma_lines_fmt_s fmt(out, indent);
    title(out, indent, "DCQCN spec");
    // With no key, the twenty JSON values land in whatever object the caller has open, which for
    // the send queue is "dcqcn_spec".
    out_section(out, {.fmt = fmt.nested.c_str()}, [&] {
        // num and word write every value, zeros and false included, unlike nz and flag; word gives
        // "true" or "false" in both outputs.
        const auto num = [&](const char* label, const char* key, uint64_t v) {
            out_field(out, label, key, rdma_num(v));
        };
        const auto word = [&](const char* label, const char* key, bool v) { out_field(out, label, key, rdma_flag(v)); };
        num("CNP PCP priority", "cnp_pcp_priority", s.cnp_pcp_priority);
        num("CNP DSCP value", "cnp_dscp", s.cnp_dscp);
        num("Minimum target rate", "min_target_rate", s.min_target_rate);
        num("Alpha update G value", "alpha_update_g", s.alpha_update_g);
        num("Alpha update interval", "alpha_update_interval", s.alpha_update_interval);
        // The card's label, as it spells it.
        num("Rate reduce internval", "rate_reduce_interval", s.rate_reduce_interval);
        num("Rate set for flow on first CNP", "rate_on_first_cnp", s.rate_on_first_cnp);
        num("Minimum rate for flow", "min_rate", s.min_rate);
        num("Initial alpha value", "initial_alpha_value", s.initial_alpha_value);
        num("Gradient value", "gradient", s.gradient);
        num("Minimum decrease factor", "min_decrease_factor", s.min_decrease_factor);
        word("Clamp target rate enable", "clamp_target_rate_enable", s.clamp_target_rate_enable);
        word("Clamp target rate alpha times increase enable", "clamp_target_rate_alpha_time_increase_enable",
             s.clamp_target_rate_alpha_time_increase_enable);
        num("Target rate threshold", "target_rate_threshold", s.target_rate_threshold);
        num("Time after which control state is reset", "reset_interval", s.reset_interval);
        num("Queue-pair rate", "queue_pair_rate", s.queue_pair_rate);
        num("Bytes sent without congestion before reset", "bytes_before_reset", s.bytes_before_reset);
        num("Additive increase rate", "additive_increase_rate", s.additive_increase_rate);
        num("Hyper additive increase rate", "hyper_additive_increase_rate", s.hyper_additive_increase_rate);
        num("Token bucket size", "token_bucket_size", s.token_bucket_size);
    });
}

void rdma_sq_status_fields(out_fields_s& out, const rdma_sq_status_s& s, const char* indent) {
    const rdma_lines_fmt_s fmt(out, indent);
    char buf[24];
    // A keyless section: in JSON these three go into the caller's object, and in the text they sit
    // at the value level of the indent.
    out_section(out, {.fmt = fmt.value.c_str()}, [&] {
        out_field(out, "Queue state", "queue_state", qstate_to_str(s.state));
        // The template address shows as hex in the text only when nonzero; JSON always writes its
        // decimal text.
        out_field(out, out_label_if(s.header_template_addr != 0, "Header template address"), "header_template_address",
                  rdma_hex_text(out, s.header_template_addr, buf), rdma_num(s.header_template_addr));
        nz(out, "Header template size (in bytes)", "header_template_size", s.header_template_size);
    });
    // The TX and RX headings exist only in the text; in JSON the section keys name the two parts.
    out_textf(out, "%sRequester TX status :\n", indent);
    out_section(out, {.key = "requester_tx_status", .fmt = fmt.nested.c_str()}, [&] {
        flag(out, "Backtrack in progress", "backtrack_in_progress", s.tx.bktrack_in_progress);
        flag(out, "Queue drained", "queue_drained", s.tx.sq_drained);
        rrq_fields(out, s.tx.rrq_base_addr, s.tx.rrq_pindex, s.tx.rrq_cindex);
        nz(out, "Next Packet Sequence Number (PSN) to be transmitted", "next_tx_packet_sequence_number", s.tx.tx_psn);
        nz(out, "Latest Packet Sequence Number (PSN) retransmitted", "latest_packet_psn_retransmitted",
           s.tx.rexmit_psn);
        // The title carries two extra blanks so it sits at the nested level, and its ring lines
        // use the inner format, two blanks deeper still.
        ring_status(out, s.ring_status, s.num_ring, k_sq_ring_labels, indent, "  Queue ring status",
                    fmt.inner.c_str());
        // Placed after the ring lines and before the SSN, so the error-disable lines appear inside
        // the TX block.
        err_fields(out, s.tx.err_disabled, s.tx.err_dis_reason);
        nz(out, "Send Sequence Number (SSN)", "send_sequence_number", s.tx.ssn);
    });
    out_textf(out, "%sRequester RX status :\n", indent);
    out_section(out, {.key = "requester_rx_status", .fmt = fmt.nested.c_str()}, [&] {
        rrq_fields(out, s.rx.rrq_base_addr, s.rx.rrq_pindex, s.rx.rrq_cindex);
        // The receive side names these two the other way round.
        flag(out, "Queue drained", "queue_drained", s.rx.sq_drained);
        flag(out, "Backtrack in progress", "backtrack_in_progress", s.rx.bktrack_in_progress);
        nz(out, "Maximum PSN transmits", "max_psn_transmits", s.rx.max_tx_psn);
        err_fields(out, s.rx.err_disabled, s.rx.err_dis_reason);
        nz(out, "Message Sequence Number (MSN)", "message_sequence_number", s.rx.msn);
    });
    // JSON always gets "dcqcn_status"; the text gets it only when the record named a DCQCN
    // profile, which is what sets valid.
    if (!out_is_text(out) || s.dcqcn_status.valid) rdma_dcqcn_status_fields(out, s.dcqcn_status, indent);
}

void rdma_rq_status_fields(out_fields_s& out, const rdma_rq_status_s& s, const char* indent) {
    const rdma_lines_fmt_s fmt(out, indent);
    char buf[24];
    out_section(out, {.fmt = fmt.value.c_str()}, [&] {
        out_field(out, "Queue state", "queue_state", qstate_to_str(s.state));
        // A receive queue carries no header template.
        out_field(out, nullptr, "header_template_address", rdma_num(0));
        out_field(out, nullptr, "header_template_size", rdma_num(0));
    });
    out_textf(out, "%sResponder TX status :\n", indent);
    out_section(out, {.key = "responder_tx_status", .fmt = fmt.nested.c_str()}, [&] {
        // The same ring layout as the send queue, with the receive labels; this TX part has no
        // read-queue or sequence lines.
        ring_status(out, s.ring_status, s.num_ring, k_rq_ring_labels, indent, "  Queue ring status",
                    fmt.inner.c_str());
        err_fields(out, s.tx.err_disabled, s.tx.err_dis_reason);
    });
    out_textf(out, "%sResponder RX status :\n", indent);
    out_section(out, {.key = "responder_rx_status", .fmt = fmt.nested.c_str()}, [&] {
        // The text gets one proxy/speculative pair line; JSON gets the two numbers in their own
        // nested object.
        out_field(out, "Proxy producer index/speculative consumer index", nullptr,
                  pair_text(out, s.rx.proxy_pindex, s.rx.conf_cindex, buf));
        out_section(out, {.key = "proxy_speculative_ring"}, [&] {
            out_field(out, nullptr, "producer index", rdma_num(s.rx.proxy_pindex));
            out_field(out, nullptr, "consumer_index", rdma_num(s.rx.conf_cindex));
        });
        err_fields(out, s.rx.err_disabled, s.rx.err_dis_reason);
    });
    if (!out_is_text(out) || s.dcqcn_status.valid) rdma_dcqcn_status_fields(out, s.dcqcn_status, indent);
}

void rdma_sq_conf_fields(out_fields_s& out, uint32_t queue_id, const rdma_sq_conf_s& s) {
    // k_value_fmt has no indent, so the set-up blocks always print at the top level.
    out_section(out, {.fmt = k_value_fmt}, [&] {
        queue_conf_head(out, queue_id, s);
        // The lines from here on are specific to the send queue and follow the head it shares with
        // the receive queue.
        nz(out, "Requester read queue size", "requester_read_queue_size", s.log_rrq_size);
        out_field(out, "Completion queue id", "completion_queue_id", rdma_num(s.cq_id));
        out_field(out, "Congestion control protocol", "congestion_control_protocol",
                  congestion_mgmt_type_to_str(s.congestion_mgmt_type));
        nz(out, "Maximum error retry count", "max_error_retry_count", s.err_retry_ctr);
        nz(out, "Maximum receiver-not-ready retry count", "max_rnr_retry_count", s.rnr_retry_ctr);
        dcqcn_conf_text(out, s.dcqcn_cfg_id, s.dcqcn_conf);
        // This return ends only the lambda: in the text the block stops after the profile lines,
        // while JSON goes on to the nested "dcqcn_spec" object.
        if (out_is_text(out)) return;
        out_section(out, {.key = "dcqcn_spec"}, [&] {
            // JSON writes the profile id and all twenty values even when the id is 0, in which
            // case no profile was read into dcqcn_conf.
            out_field(out, nullptr, "dcqcn_profile_id", rdma_num(s.dcqcn_cfg_id));
            rdma_dcqcn_conf_fields(out, s.dcqcn_conf, "");
        });
    });
}

void rdma_rq_conf_fields(out_fields_s& out, uint32_t queue_id, const rdma_rq_conf_s& s) {
    out_section(out, {.fmt = k_value_fmt}, [&] {
        queue_conf_head(out, queue_id, s);
        out_field(out, "Completion queue id", "cq_id", rdma_num(s.cq_id));
        out_field(out, "Congestion control protocol", "congestion_control_protocol",
                  congestion_mgmt_type_to_str(s.congestion_mgmt_type));
        dcqcn_conf_text(out, s.dcqcn_cfg_id, s.dcqcn_conf);
        // The receive queue's JSON carries only the profile id, never the profile's values.
        out_field(out, nullptr, "dcqcn_profile_id", rdma_num(s.dcqcn_cfg_id));
    });
}

void rdma_aq_conf_fields(out_fields_s& out, uint32_t queue_id, const rdma_aq_conf_s& s) {
    out_section(out, {.fmt = k_value_fmt}, [&] {
        out_field(out, nullptr, "queue_id", rdma_num(queue_id));
        // The completion queue id always shows, even at 0, while the sizes below drop out of the
        // text at 0.
        out_field(out, "Completion queue id", "completion_queue_id", rdma_num(s.cq_id));
        nz(out, "Work queue entry size", "work_queue_entry_size", s.log_wqe_size);
        nz(out, "Maximum number of work queue entries", "maximum_num_work_queue_entries", s.log_num_wqes);
        out_field(out, "Uplink port for no-drop class", "uplink_port_for_no_drop_class", rdma_num(s.uplink_num));
        // Debug shows in the text as "1" only when set; JSON writes "true" or "false".
        out_field(out, out_label_if(s.debug, "Debug"), "debug", "1", rdma_flag(s.debug));
    });
}

void rdma_aq_status_fields(out_fields_s& out, const rdma_aq_status_s& s) {
    char buf[24];
    out_section(out, {.fmt = k_value_fmt}, [&] {
        // Both addresses follow the same rule, hex in the text when nonzero and decimal text
        // always in JSON; buf is reused once the first view has been passed on.
        out_field(out, out_label_if(s.phy_base_addr != 0, "Queue base address"), "queue_base_address",
                  rdma_hex_text(out, s.phy_base_addr, buf), rdma_num(s.phy_base_addr));
        out_field(out, "Completion queue id", "completion_queue_id", rdma_num(s.cq_id));
        out_field(out, out_label_if(s.cqcb_addr != 0, "Completion queue address"), "completion_queue_address",
                  rdma_hex_text(out, s.cqcb_addr, buf), rdma_num(s.cqcb_addr));
    });
}

void rdma_cq_conf_fields(out_fields_s& out, uint32_t queue_id, const rdma_cq_conf_s& s) {
    out_section(out, {.fmt = k_value_fmt}, [&] {
        out_field(out, nullptr, "queue_id", rdma_num(queue_id));
        // The event queue id always shows; the counts and wake-up values below drop out of the
        // text at 0.
        out_field(out, "Event queue id", "event_queue_id", rdma_num(s.event_queue_id));
        nz(out, "Work queue entry size", "work_queue_entry_size", s.log_wqe_size);
        nz(out, "Maximum number of work queue entries", "max_num_work_queue_entry", s.log_num_wqes);
        nz(out, "Number of local rings", "num_local_ring", s.total);
        nz(out, "Number of host rings", "num_host_ring", s.host);
        flag(out, "Wake up datapath thread", "wake_up_datapath_thread", s.wake_up_datapath_thread);
        nz(out, "Wake up lif id", "wake_up_lif_id", s.wake_up_lif_id);
        // The word comes from qtype_to_str, so a type with no name prints "unknown": the text line
        // shows only for a nonzero type, and JSON always writes the word, with 0 giving "unknown".
        out_field(out, out_label_if(s.wake_up_queue_type != 0, "Wake up queue type"), "wake_up_queue_type",
                  qtype_to_str(s.wake_up_queue_type));
        nz(out, "Wake up queue id", "wake_up_queue_id", s.wake_up_queue_id);
        nz(out, "Wake up ring id", "wake_up_ring_id", s.wake_up_ring_id);
    });
}

void rdma_cq_status_fields(out_fields_s& out, const rdma_cq_status_s& s) {
    // The completion queue's rings come first and at the top level, with no indent and the nested
    // format, and every ring shares one label.
    ring_status(out, s.ring_status, s.num_ring, k_cq_ring_labels, "", "Queue ring status", k_nested_fmt);
    // The full flag appears in the text only when set, after the ring lines.
    out_section(out, {.fmt = k_value_fmt}, [&] { flag(out, "Queue full", "queue_full", s.queue_full); });
}
