#include "commands/rdma/rdma_anomaly.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "commands/rdma/rdma_qstate_read.h"

namespace {

constexpr rdma_field_ref_s k_rq_total = rdma_field(k_rdma_rq_record, "rqcb0.q.total");
constexpr rdma_field_ref_s k_rq_state = rdma_field(k_rdma_rq_record, "rqcb0.state");
constexpr rdma_field_ref_s k_rq_conf_cindex = rdma_field(k_rdma_rq_record, "rqcb1.s0.rc.spec_cindex");
constexpr rdma_field_ref_s k_rq_resp_state = rdma_field(k_rdma_rq_record, "rqcb1.state");
constexpr rdma_field_ref_s k_rq_rnr_check_disable = rdma_field(k_rdma_rq_record, "rqcb1.rnr_check_disable");
constexpr rdma_field_ref_s k_rq_proxy_pindex = rdma_field(k_rdma_rq_record, "rqcb1.proxy_pindex");
constexpr rdma_field_ref_s k_rq_seq_errs = rdma_field(k_rdma_rq_record, "rqcb4.tx_num_seq_errs");
constexpr rdma_field_ref_s k_rq_tx_err_disabled = rdma_field(k_rdma_rq_record, "rqcb4.tx_qp_err_disabled");
constexpr rdma_field_ref_s k_rq_write_msgs = rdma_field(k_rdma_rq_record, "rqcb5.num_write_msgs");
constexpr rdma_field_ref_s k_rq_write_imm_msgs = rdma_field(k_rdma_rq_record, "rqcb5.num_write_msgs_imm_data");
constexpr rdma_field_ref_s k_rq_recirc_drops = rdma_field(k_rdma_rq_record, "rqcb5.num_recirc_drop_pkts");
constexpr rdma_field_ref_s k_rq_dup_drops = rdma_field(k_rdma_rq_record, "rqcb5.svc.rc.num_dup_rd_atomic_drop_pkts");
constexpr rdma_field_ref_s k_rq_rx_err_disabled = rdma_field(k_rdma_rq_record, "rqcb5.qp_err_disabled");
constexpr rdma_field_ref_s k_rq_max_recirc = rdma_field(k_rdma_rq_record, "rqcb5.max_recirc_cnt_err");
constexpr rdma_field_ref_s k_rq_cts_overflow = rdma_field(k_rdma_rq_record, "rqcb5.num_rx_cts_rsq_overflow");

constexpr rdma_field_ref_s k_sq_total = rdma_field(k_rdma_sq_record, "sqcb0.q.total");
constexpr rdma_field_ref_s k_sq_state = rdma_field(k_rdma_sq_record, "sqcb0.state");
constexpr rdma_field_ref_s k_sq_log_num_wqes = rdma_field(k_rdma_sq_record, "sqcb0.log_num_wqes");
constexpr rdma_field_ref_s k_sq_tezra = rdma_field(k_rdma_sq_record, "sqcb0.tezra");
constexpr rdma_field_ref_s k_sq_tezra_data = rdma_field(k_rdma_sq_record, "sqcb0.tezra_data");
constexpr rdma_field_ref_s k_sq_signaled = rdma_field(k_rdma_sq_record, "sqcb1.signaled_send_completion");
constexpr rdma_field_ref_s k_sq_max_tx_signal_ssn = rdma_field(k_rdma_sq_record, "sqcb1.max_tx_signal_ssn");
constexpr rdma_field_ref_s k_sq_rexmit_psn = rdma_field(k_rdma_sq_record, "sqcb1.rexmit_psn");
constexpr rdma_field_ref_s k_sq_msn = rdma_field(k_rdma_sq_record, "sqcb1.msn");
constexpr rdma_field_ref_s k_sq_tx_psn = rdma_field(k_rdma_sq_record, "sqcb2.tx_psn");
constexpr rdma_field_ref_s k_sq_write_msgs = rdma_field(k_rdma_sq_record, "sqcb4.tx_num_write_msgs");
constexpr rdma_field_ref_s k_sq_write_imm_msgs = rdma_field(k_rdma_sq_record, "sqcb4.tx_num_write_msgs_imm_data");
constexpr rdma_field_ref_s k_sq_tx_err_disabled = rdma_field(k_rdma_sq_record, "sqcb4.tx_qp_err_disabled");
constexpr rdma_field_ref_s k_sq_rx_err_disabled = rdma_field(k_rdma_sq_record, "sqcb5.rx_qp_err_disabled");
constexpr rdma_field_ref_s k_sq_last_comp_msn = rdma_field(k_rdma_sq_record, "sqcb5.last_comp_msn");

// The ring pairs are where the tables put ring0 and ring1.
static_assert(rdma_field(k_rdma_rq_record, "rqcb0.ring1.ci").lsb == 8 * RDMA_RQ_RECORD_SIZE - 96 - 32);
static_assert(rdma_field(k_rdma_sq_record, "sqcb0.ring0.pi").lsb == 8 * RDMA_SQ_RECORD_SIZE - 80);

uint16_t swap16(uint16_t v) { return static_cast<uint16_t>(v << 8 | v >> 8); }

// The findings of one queue: its text lines, or its JSON forms until the
// rules are through.
struct findings_s {
    findings_s(const char* tag, uint32_t id, std::string& text) : tag(tag), id(id), text(text) {}

    const char* tag;  // "RQ", "SQ"
    uint32_t id;
    std::string& text;
    bool found = false;
    std::vector<std::string> messages;
    struct counter_s {
        const char* key;
        uint64_t value;
    } counters[4] = {};
    uint32_t num_counters = 0;

    // A text line "[RQ 0007] - " + fmt + "\n".
    void line(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
        found = true;
        char body[256];
        va_list ap;
        va_start(ap, fmt);
        vsnprintf(body, sizeof(body), fmt, ap);
        va_end(ap);
        char head[32];
        snprintf(head, sizeof(head), "[%s %04u] - ", tag, id);
        text.append(head).append(body).push_back('\n');
    }
    // A JSON message.
    void message(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
        found = true;
        char body[256];
        va_list ap;
        va_start(ap, fmt);
        vsnprintf(body, sizeof(body), fmt, ap);
        va_end(ap);
        messages.emplace_back(body);
    }
    void counter(const char* key, uint64_t value) {
        found = true;
        counters[num_counters++] = {key, value};
    }
};

// The queue's object in list, when a finding has a JSON form.
void json_put_findings(const findings_s& f, json_obj_s* list, const char* key, bool with_counters) {
    if (f.messages.empty() && f.num_counters == 0) return;
    json_obj_s* q = json_put_obj(list, "");
    json_put(q, "qid", std::to_string(f.id));
    json_obj_s* items = json_put_obj(q, key);
    for (const std::string& m : f.messages) json_put(items, "", m);
    if (!with_counters) return;
    json_obj_s* counters = json_put_obj(items, "");
    for (uint32_t i = 0; i < f.num_counters; i++)
        json_put(counters, f.counters[i].key, std::to_string(f.counters[i].value));
}

}  // namespace

void rdma_rq_anomaly_check(const queue_info_s& rq, uint32_t id, std::string& text, uint32_t& counter, bool json,
                           json_obj_s* list) {
    uint8_t rec[RDMA_RQ_RECORD_SIZE];
    rdma_record_read(rdma_record_addr(rq, id), rec, sizeof(rec));
    const uint64_t total = rdma_get(rec, k_rq_total);
    if (total == 0) return;
    findings_s f("RQ", id, text);

    const uint64_t state = rdma_get(rec, k_rq_state);
    const uint64_t resp_state = rdma_get(rec, k_rq_resp_state);
    if (state <= 2) {
        for (uint32_t i = 0; i < total; i++) {
            const rdma_ring_pair_s r = rdma_ring_pair(rec, sizeof(rec), i);
            if (r.pi == r.ci) continue;
            const int pi = swap16(r.pi), ci = swap16(r.ci);
            if (json) {
                f.message("Ring%u producer index %d doesnt match with consumer index %d", i, pi, ci);
            } else {
                f.line("ring%u producer index %d doesnt match with consumer index %d", i, pi, ci);
            }
        }
    }
    if (state == 2 || resp_state == 2) {
        json ? f.message("Queue is in erroneous state") : f.line("queue is in erroneous state");
    }
    const uint64_t proxy = rdma_get(rec, k_rq_proxy_pindex);
    const int cindex = static_cast<int>(rdma_get(rec, k_rq_conf_cindex));
    if (resp_state <= 2 && rdma_get(rec, k_rq_rnr_check_disable) == 0 && proxy != static_cast<uint64_t>(cindex)) {
        if (json) {
            f.message("Proxy producer index %" PRIu64 " doesn't match with spec consumer index %d", proxy, cindex);
        } else {
            f.line("proxy producer index %" PRIu64 " doesn't match with spec consumer index %d", proxy, cindex);
        }
    }
    if (rdma_get(rec, k_rq_tx_err_disabled)) {
        const uint64_t reason = rq_tx_err_dis_reason_get(rdma_block(rec, sizeof(rec), 4));
        if (json) {
            f.message("Queue disabled due to responder TX error, reason: 0x%" PRIX64, reason);
        } else {
            f.line("queue disabled due to responder TX error, reason: 0x%" PRIX64, reason);
        }
    }
    if (rdma_get(rec, k_rq_rx_err_disabled)) {
        const uint64_t reason = rq_rx_err_dis_reason_get(rdma_block(rec, sizeof(rec), 5));
        if (json) {
            f.message("Queue disabled due to responder RX error, reason: 0x%" PRIX64, reason);
        } else {
            f.line("queue disabled due to responder RX error, reason: 0x%" PRIX64, reason);
        }
    }
    if (const uint64_t n = rdma_get(rec, k_rq_seq_errs)) {
        json ? f.counter("num_seq_errors", n) : f.line("number of sequence error occurred %" PRIu64, n);
    }
    if (const uint64_t n = rdma_get(rec, k_rq_dup_drops)) {
        json ? f.counter("num_dup_read_atomic_drop_packets", n)
             : f.line("number of duplicate read atomic drop packets %d", static_cast<int>(n));
    }
    if (const uint64_t n = rdma_get(rec, k_rq_recirc_drops)) {
        json ? f.counter("num_recirc_drop_packets", n) : f.line("number of recirculation drop packets %" PRIu64, n);
    }
    if (const uint64_t n = rdma_get(rec, k_rq_max_recirc)) {
        json ? f.counter("max_recirc_count_error", n)
             : f.line("recirc drop occurred, maximux recirculation exceeded packet drops %" PRIu64, n);
    }
    // Counted and shown as text only: the JSON form has no key for it.
    if (const uint64_t n = rdma_get(rec, k_rq_cts_overflow)) {
        f.found = true;
        if (!json) f.line("CTS RSQ overflows %d", static_cast<int>(n));
    }

    if (json) json_put_findings(f, list, "rq_anomalies", true);
    if (f.found) counter++;
}

void rdma_sq_anomaly_check(const queue_info_s& sq, const queue_info_s& rq, uint32_t id, std::string& text,
                           uint32_t& counter, bool json, json_obj_s* list) {
    uint8_t rec[RDMA_SQ_RECORD_SIZE];
    rdma_record_read(rdma_record_addr(sq, id), rec, sizeof(rec));
    const uint64_t total = rdma_get(rec, k_sq_total);
    if (total == 0) return;
    findings_s f("SQ", id, text);

    const uint64_t state = rdma_get(rec, k_sq_state);
    if (state != 0) {
        for (uint32_t i = 0; i < total; i++) {
            // Ring 2 has no finding of its own, and no backtrack either.
            if (i == 2) continue;
            const rdma_ring_pair_s r = rdma_ring_pair(rec, sizeof(rec), i);
            if (r.pi != r.ci) {
                // The card keeps ring 0's indices the other way round.
                const unsigned pi = i == 0 ? swap16(r.pi) : r.pi, ci = i == 0 ? swap16(r.ci) : r.ci;
                if (json) {
                    f.message("Ring%u producer index %u doesn't match with consumer index %u", i, pi, ci);
                } else {
                    f.line("ring%u producer index %u doesn't match with consumer index %u", i, pi, ci);
                }
            }
            if (i == 1 && r.pi != 0) {
                const unsigned pi = swap16(r.pi);
                json ? f.message("Non-zero backtrack, ring1 producer index %u", pi)
                     : f.line("non zero backtrack, ring1 producer index %u", pi);
            }
        }
        if (state == 2) json ? f.message("Queue is in erroneous state") : f.line("queue is in erroneous state");
    }
    if (rdma_get(rec, k_sq_tx_err_disabled)) {
        const uint64_t reason = sq_tx_err_dis_reason_get(rdma_block(rec, sizeof(rec), 4));
        if (json) {
            f.message("Queue disabled due to requester TX error, reason: 0x%" PRIX64, reason);
        } else {
            f.line("queue disabled due to requester TX error, reason: 0x%" PRIX64, reason);
        }
    }
    if (rdma_get(rec, k_sq_rx_err_disabled)) {
        const uint64_t reason = sq_rx_err_dis_reason_get(rdma_block(rec, sizeof(rec), 5));
        if (json) {
            f.message("Queue disabled due to requester RX error, reason: 0x%" PRIX64, reason);
        } else {
            f.line("queue disabled due to requester RX error, reason: 0x%" PRIX64, reason);
        }
    }
    const auto tx_psn = static_cast<unsigned>(rdma_get(rec, k_sq_tx_psn));
    const auto rexmit_psn = static_cast<unsigned>(rdma_get(rec, k_sq_rexmit_psn));
    if (tx_psn != rexmit_psn) {
        json ? f.message("Tx PSN %u & retransmit PSN %u do not match", tx_psn, rexmit_psn)
             : f.line("Tx PSN %u & retransmit PSN %u do not match", tx_psn, rexmit_psn);
    }

    const bool tezra = rdma_get(rec, k_sq_tezra) != 0;
    const bool data = tezra && rdma_get(rec, k_sq_tezra_data) != 0;
    const bool cts = tezra && !data;
    const bool signaled = rdma_get(rec, k_sq_signaled) != 0;
    const auto last_comp_msn = static_cast<uint16_t>(rdma_get(rec, k_sq_last_comp_msn));
    if (data && signaled) {
        json ? f.message("Signaled send completion set for TEZRA Data QP")
             : f.line("For TEZRA Data QP, signaled send completion should not be set");
    }
    if (cts && !signaled) {
        json ? f.message("Signaled send completion not set for TEZRA CTS QP")
             : f.line("For TEZRA CTS QP, signaled send completion should always be set");
    }
    const auto max_signal_ssn = static_cast<uint16_t>(rdma_get(rec, k_sq_max_tx_signal_ssn));
    if (signaled && last_comp_msn < max_signal_ssn) {
        json ? f.message("Last compl msn %u is less than max tx signal msn %u", last_comp_msn, max_signal_ssn)
             : f.line("Last compl msn %u is less than max tx signal msn %u", last_comp_msn, max_signal_ssn);
    }
    const uint64_t msn = rdma_get(rec, k_sq_msn);
    if (data && last_comp_msn < static_cast<uint16_t>(msn)) {
        json ? f.message("Last compl msn %d is less than msn %" PRIu64, last_comp_msn, msn)
             : f.line("Last compl msn %d is less than msn %" PRIu64, last_comp_msn, msn);
    }
    if (data || cts) {
        // The CTS and data counts of a collective-library pair: what the
        // receive side of the pair took in.
        uint8_t rq_rec[RDMA_RQ_RECORD_SIZE];
        rdma_record_read(rdma_record_addr(rq, id), rq_rec, sizeof(rq_rec));
        const auto w = static_cast<uint32_t>(rdma_get(rq_rec, k_rq_write_msgs));
        const auto wi = static_cast<uint32_t>(rdma_get(rq_rec, k_rq_write_imm_msgs));
        const auto sent_w = static_cast<uint32_t>(rdma_get(rec, k_sq_write_msgs));
        if (data) {
            const rdma_ring_pair_s r0 = rdma_ring_pair(rec, sizeof(rec), 0);
            const uint32_t size = 1u << rdma_get(rec, k_sq_log_num_wqes);
            const uint32_t pending = (swap16(r0.pi) + size - swap16(r0.ci)) & (size - 1);
            const uint32_t sent = sent_w + static_cast<uint32_t>(rdma_get(rec, k_sq_write_imm_msgs));
            // More data sent than CTSes received wraps to a large number:
            // nothing was lost then.
            if (pending != 0 && pending == w - sent) {
                if (json) {
                    f.message("Data QP - CTSes lost, pending data wqes %u, CTSs received %u, data sent %u \n", pending,
                              w, sent);
                } else {
                    f.line("Data QP: CTSes lost. Pending data wqes %u, CTSs received %u, Data sent %u ", pending, w,
                           sent);
                }
            }
        } else if (sent_w != w + wi) {
            const int n = static_cast<int>(sent_w), iw = static_cast<int>(w), iwi = static_cast<int>(wi);
            json ? f.message("CTS QP - number of CTSes %d doesn't match number of data rcvd (W %d, WI %d)", n, iw, iwi)
                 : f.line("CTS QP: Num of CTSes %d doesn't match number of data recvd (W %d, WI %d)", n, iw, iwi);
        }
    }

    if (json) json_put_findings(f, list, "sq_anomalies", false);
    if (f.found) counter++;
}
