/*
 * Rule checks for one RDMA receive or send queue, and the rendering of their findings. Each check
 * reads the queue's raw record from card memory and pulls named fields out through compile-time
 * field references. Each rule the record breaks becomes a finding of a fixed kind, with up to
 * three numeric arguments and, for some receive-queue rules, the raw count. A queue is appended to
 * the caller's list only when it has at least one finding. Rendering looks up each kind's wording
 * in a table indexed by kind. Text prints every finding on a line; JSON keeps only kinds with a
 * message, plus receive-queue counters by key.
 */
#include "commands/rdma/rdma_anomaly.h"

#include <cinttypes>
#include <cstdio>
#include <algorithm>
#include <string>

#include "commands/rdma/rdma_qstate_print.h"
#include "commands/rdma/rdma_qstate_read.h"

namespace {

// The field references are resolved once, at compile time, from the record tables by name.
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

// This swaps the two bytes of a 16-bit index (0x0102 becomes 0x0201). It is used for indices the
// record stores in the other byte order.
uint16_t swap16(uint16_t v) { return static_cast<uint16_t>(v << 8 | v >> 8); }

// The wordings of each kind: the text's (after "[RQ 0007] - "), and JSON's
// message or counter key (neither: the finding is shown in text only).
struct wording_s {
    rdma_anomaly_e kind;
    const char* text;
    const char* json = nullptr;
    const char* counter = nullptr;
};
// The table is indexed by rdma_anomaly_e. worded passes every format the finding's three int64_t
// args in order, so each conversion is 64-bit, and a wording may use fewer than three args but
// never more.
constexpr wording_s k_wordings[RDMA_ANOMALY_KINDS] = {
    {RDMA_ANOMALY_RQ_RING, "ring%" PRId64 " producer index %" PRId64 " doesnt match with consumer index %" PRId64,
     "Ring%" PRId64 " producer index %" PRId64 " doesnt match with consumer index %" PRId64},
    {RDMA_ANOMALY_RQ_STATE, "queue is in erroneous state", "Queue is in erroneous state"},
    {RDMA_ANOMALY_RQ_PROXY, "proxy producer index %" PRIu64 " doesn't match with spec consumer index %" PRId64,
     "Proxy producer index %" PRIu64 " doesn't match with spec consumer index %" PRId64},
    {RDMA_ANOMALY_RQ_TX_DISABLED, "queue disabled due to responder TX error, reason: 0x%" PRIX64,
     "Queue disabled due to responder TX error, reason: 0x%" PRIX64},
    {RDMA_ANOMALY_RQ_RX_DISABLED, "queue disabled due to responder RX error, reason: 0x%" PRIX64,
     "Queue disabled due to responder RX error, reason: 0x%" PRIX64},
    {RDMA_ANOMALY_RQ_SEQ_ERRORS, "number of sequence error occurred %" PRIu64, nullptr, "num_seq_errors"},
    {RDMA_ANOMALY_RQ_DUP_DROPS, "number of duplicate read atomic drop packets %" PRId64, nullptr,
     "num_dup_read_atomic_drop_packets"},
    {RDMA_ANOMALY_RQ_RECIRC_DROPS, "number of recirculation drop packets %" PRIu64, nullptr, "num_recirc_drop_packets"},
    {RDMA_ANOMALY_RQ_MAX_RECIRC, "recirc drop occurred, maximux recirculation exceeded packet drops %" PRIu64, nullptr,
     "max_recirc_count_error"},
    // Shown as text only: the JSON form has no key for it.
    {RDMA_ANOMALY_RQ_CTS_OVERFLOW, "CTS RSQ overflows %" PRId64},
    {RDMA_ANOMALY_SQ_RING, "ring%" PRIu64 " producer index %" PRIu64 " doesn't match with consumer index %" PRIu64,
     "Ring%" PRIu64 " producer index %" PRIu64 " doesn't match with consumer index %" PRIu64},
    {RDMA_ANOMALY_SQ_BACKTRACK, "non zero backtrack, ring1 producer index %" PRIu64,
     "Non-zero backtrack, ring1 producer index %" PRIu64},
    {RDMA_ANOMALY_SQ_STATE, "queue is in erroneous state", "Queue is in erroneous state"},
    {RDMA_ANOMALY_SQ_TX_DISABLED, "queue disabled due to requester TX error, reason: 0x%" PRIX64,
     "Queue disabled due to requester TX error, reason: 0x%" PRIX64},
    {RDMA_ANOMALY_SQ_RX_DISABLED, "queue disabled due to requester RX error, reason: 0x%" PRIX64,
     "Queue disabled due to requester RX error, reason: 0x%" PRIX64},
    {RDMA_ANOMALY_SQ_PSN, "Tx PSN %" PRIu64 " & retransmit PSN %" PRIu64 " do not match",
     "Tx PSN %" PRIu64 " & retransmit PSN %" PRIu64 " do not match"},
    {RDMA_ANOMALY_SQ_DATA_SIGNALED, "For TEZRA Data QP, signaled send completion should not be set",
     "Signaled send completion set for TEZRA Data QP"},
    {RDMA_ANOMALY_SQ_CTS_UNSIGNALED, "For TEZRA CTS QP, signaled send completion should always be set",
     "Signaled send completion not set for TEZRA CTS QP"},
    {RDMA_ANOMALY_SQ_SIGNAL_MSN, "Last compl msn %" PRIu64 " is less than max tx signal msn %" PRIu64,
     "Last compl msn %" PRIu64 " is less than max tx signal msn %" PRIu64},
    {RDMA_ANOMALY_SQ_MSN, "Last compl msn %" PRId64 " is less than msn %" PRIu64,
     "Last compl msn %" PRId64 " is less than msn %" PRIu64},
    {RDMA_ANOMALY_SQ_CTS_LOST,
     "Data QP: CTSes lost. Pending data wqes %" PRIu64 ", CTSs received %" PRIu64 ", Data sent %" PRIu64 " ",
     "Data QP - CTSes lost, pending data wqes %" PRIu64 ", CTSs received %" PRIu64 ", data sent %" PRIu64 " \n"},
    {RDMA_ANOMALY_SQ_CTS_COUNT,
     "CTS QP: Num of CTSes %" PRId64 " doesn't match number of data recvd (W %" PRId64 ", WI %" PRId64 ")",
     "CTS QP - number of CTSes %" PRId64 " doesn't match number of data rcvd (W %" PRId64 ", WI %" PRId64 ")"},
    {RDMA_ANOMALY_CQ_RING, "ring%" PRIu64 " producer index %" PRId64 " doesnt match with consumer index %" PRId64,
     "Ring%" PRIu64 " producer index %" PRIu64 " doesn't match with consumer index %" PRIu64},
};

// This is checked at compile time: entry i must describe kind i, because rendering indexes the
// table by kind directly.
constexpr bool wordings_in_order() {
    for (size_t i = 0; i < RDMA_ANOMALY_KINDS; i++) {
        if (k_wordings[i].kind != i) return false;
    }
    return true;
}
static_assert(wordings_in_order(), "one wording per kind, in the kinds' order");

// Both arrays are indexed by q.queue, so their order must follow the queue enum.
const char* const k_queue_tags[] = {"RQ", "SQ", "CQ"};
const char* const k_queue_keys[] = {"rq_anomalies", "sq_anomalies", "cq_anomalies"};

// A wording with the finding's values, cut at 255 bytes.
std::string worded(const char* fmt, const rdma_anomaly_s& a) {
    char body[256];
    // Args a wording does not use are still passed, and printf ignores them.
    snprintf(body, sizeof(body), fmt, a.args[0], a.args[1], a.args[2]);
    return body;
}

// The findings of one queue while its rules run.
struct findings_s {
    rdma_queue_anomalies_s q;

    // counter holds the raw unsigned count for JSON; the args hold what the text shows.
    void add(rdma_anomaly_e kind, int64_t a0 = 0, int64_t a1 = 0, int64_t a2 = 0, uint64_t counter = 0) {
        q.findings.push_back({kind, {a0, a1, a2}, counter});
    }
    // keep moves q out, so it is called once, at the end of a check.
    bool keep(std::vector<rdma_queue_anomalies_s>* out) {
        if (q.findings.empty()) return false;
        out->push_back(std::move(q));
        return true;
    }
};

// u keeps the bit pattern as int64_t, and i32 below keeps only the low 32 bits as signed:
// 0xFFFFFFFF becomes -1.
int64_t u(uint64_t v) { return static_cast<int64_t>(v); }
// What the text shows as a signed 32-bit number.
int64_t i32(uint64_t v) { return static_cast<int32_t>(v); }

}  // namespace

bool rdma_rq_anomaly_check(const queue_info_s& rq, uint32_t id, std::vector<rdma_queue_anomalies_s>* out) {
    uint8_t rec[RDMA_RQ_RECORD_SIZE];
    rdma_record_read(rdma_record_addr(rq, id), rec, sizeof(rec));
    const uint64_t total = rdma_get(rec, k_rq_total);
    // A queue whose ring total is 0 gets no findings, and the check returns false. Otherwise the
    // check returns true only when a rule fired.
    if (total == 0) return false;
    findings_s f{{RDMA_QUEUE_RQ, id, {}}};

    const uint64_t state = rdma_get(rec, k_rq_state);
    const uint64_t resp_state = rdma_get(rec, k_rq_resp_state);
    // Rings are compared only while the state is 2 or below, and their indices are shown
    // byte-swapped. A stored pi of 0x0500 and ci of 0x0300 print as 5 and 3.
    if (state <= 2) {
        for (uint32_t i = 0; i < total; i++) {
            const rdma_ring_pair_s r = rdma_ring_pair(rec, sizeof(rec), i);
            if (r.pi != r.ci) f.add(RDMA_ANOMALY_RQ_RING, i, swap16(r.pi), swap16(r.ci));
        }
    }
    // The queue state or the responder state being 2 adds the state finding once.
    if (state == 2 || resp_state == 2) f.add(RDMA_ANOMALY_RQ_STATE);
    const uint64_t proxy = rdma_get(rec, k_rq_proxy_pindex);
    const int cindex = static_cast<int>(rdma_get(rec, k_rq_conf_cindex));
    // The proxy check is skipped when RNR checking is disabled or the responder state is above 2.
    // The cindex is narrowed to int before the comparison.
    if (resp_state <= 2 && rdma_get(rec, k_rq_rnr_check_disable) == 0 && proxy != static_cast<uint64_t>(cindex)) {
        f.add(RDMA_ANOMALY_RQ_PROXY, u(proxy), cindex);
    }
    // The disable reason comes from block 4 of the record for TX and block 5 for RX, decoded by
    // the qstate reader.
    if (rdma_get(rec, k_rq_tx_err_disabled)) {
        f.add(RDMA_ANOMALY_RQ_TX_DISABLED, u(rq_tx_err_dis_reason_get(rdma_block(rec, sizeof(rec), 4))));
    }
    if (rdma_get(rec, k_rq_rx_err_disabled)) {
        f.add(RDMA_ANOMALY_RQ_RX_DISABLED, u(rq_rx_err_dis_reason_get(rdma_block(rec, sizeof(rec), 5))));
    }
    // Each non-zero counter gives one finding, with the raw value as its counter. Dup-drop and
    // CTS-overflow texts show the low 32 bits as signed. CTS overflow keeps no counter.
    if (const uint64_t n = rdma_get(rec, k_rq_seq_errs)) f.add(RDMA_ANOMALY_RQ_SEQ_ERRORS, u(n), 0, 0, n);
    if (const uint64_t n = rdma_get(rec, k_rq_dup_drops)) f.add(RDMA_ANOMALY_RQ_DUP_DROPS, i32(n), 0, 0, n);
    if (const uint64_t n = rdma_get(rec, k_rq_recirc_drops)) f.add(RDMA_ANOMALY_RQ_RECIRC_DROPS, u(n), 0, 0, n);
    if (const uint64_t n = rdma_get(rec, k_rq_max_recirc)) f.add(RDMA_ANOMALY_RQ_MAX_RECIRC, u(n), 0, 0, n);
    if (const uint64_t n = rdma_get(rec, k_rq_cts_overflow)) f.add(RDMA_ANOMALY_RQ_CTS_OVERFLOW, i32(n));
    return f.keep(out);
}

bool rdma_sq_anomaly_check(const queue_info_s& sq, const queue_info_s& rq, uint32_t id,
                           std::vector<rdma_queue_anomalies_s>* out) {
    uint8_t rec[RDMA_SQ_RECORD_SIZE];
    rdma_record_read(rdma_record_addr(sq, id), rec, sizeof(rec));
    const uint64_t total = rdma_get(rec, k_sq_total);
    if (total == 0) return false;
    findings_s f{{RDMA_QUEUE_SQ, id, {}}};

    const uint64_t state = rdma_get(rec, k_sq_state);
    // Rings are checked only when the state is non-zero; state 2 also adds the state finding.
    if (state != 0) {
        for (uint32_t i = 0; i < total; i++) {
            // Ring 2 has no finding of its own, and no backtrack either.
            if (i == 2) continue;
            const rdma_ring_pair_s r = rdma_ring_pair(rec, sizeof(rec), i);
            if (r.pi != r.ci) {
                // The card keeps ring 0's indices the other way round.
                const unsigned pi = i == 0 ? swap16(r.pi) : r.pi, ci = i == 0 ? swap16(r.ci) : r.ci;
                f.add(RDMA_ANOMALY_SQ_RING, i, pi, ci);
            }
            // A non-zero producer index on ring 1 adds a backtrack finding, shown byte-swapped,
            // whether or not ring 1's indices match.
            if (i == 1 && r.pi != 0) f.add(RDMA_ANOMALY_SQ_BACKTRACK, swap16(r.pi));
        }
        if (state == 2) f.add(RDMA_ANOMALY_SQ_STATE);
    }
    if (rdma_get(rec, k_sq_tx_err_disabled)) {
        f.add(RDMA_ANOMALY_SQ_TX_DISABLED, u(sq_tx_err_dis_reason_get(rdma_block(rec, sizeof(rec), 4))));
    }
    if (rdma_get(rec, k_sq_rx_err_disabled)) {
        f.add(RDMA_ANOMALY_SQ_RX_DISABLED, u(sq_rx_err_dis_reason_get(rdma_block(rec, sizeof(rec), 5))));
    }
    // The PSNs are narrowed to unsigned before they are compared.
    const auto tx_psn = static_cast<unsigned>(rdma_get(rec, k_sq_tx_psn));
    const auto rexmit_psn = static_cast<unsigned>(rdma_get(rec, k_sq_rexmit_psn));
    if (tx_psn != rexmit_psn) f.add(RDMA_ANOMALY_SQ_PSN, tx_psn, rexmit_psn);

    // A tezra queue is either a data queue (tezra_data set) or a CTS queue; other queues skip the
    // data and CTS rules.
    const bool tezra = rdma_get(rec, k_sq_tezra) != 0;
    const bool data = tezra && rdma_get(rec, k_sq_tezra_data) != 0;
    const bool cts = tezra && !data;
    const bool signaled = rdma_get(rec, k_sq_signaled) != 0;
    // The MSN comparisons are made on 16-bit values: msn is narrowed for the test but shown whole.
    const auto last_comp_msn = static_cast<uint16_t>(rdma_get(rec, k_sq_last_comp_msn));
    if (data && signaled) f.add(RDMA_ANOMALY_SQ_DATA_SIGNALED);
    if (cts && !signaled) f.add(RDMA_ANOMALY_SQ_CTS_UNSIGNALED);
    const auto max_signal_ssn = static_cast<uint16_t>(rdma_get(rec, k_sq_max_tx_signal_ssn));
    if (signaled && last_comp_msn < max_signal_ssn) f.add(RDMA_ANOMALY_SQ_SIGNAL_MSN, last_comp_msn, max_signal_ssn);
    const uint64_t msn = rdma_get(rec, k_sq_msn);
    if (data && last_comp_msn < static_cast<uint16_t>(msn)) f.add(RDMA_ANOMALY_SQ_MSN, last_comp_msn, u(msn));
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
            // This counts pending WQEs on ring 0 modulo the ring size 2^log_num_wqes. With size
            // 64, pi 3 and ci 60: (3+64-60)&63 = 7.
            const uint32_t size = 1u << rdma_get(rec, k_sq_log_num_wqes);
            const uint32_t pending = (swap16(r0.pi) + size - swap16(r0.ci)) & (size - 1);
            const uint32_t sent = sent_w + static_cast<uint32_t>(rdma_get(rec, k_sq_write_imm_msgs));
            // More data sent than CTSes received wraps to a large number:
            // nothing was lost then.
            if (pending != 0 && pending == w - sent) f.add(RDMA_ANOMALY_SQ_CTS_LOST, pending, w, sent);
        } else if (sent_w != w + wi) {
            f.add(RDMA_ANOMALY_SQ_CTS_COUNT, i32(sent_w), i32(w), i32(wi));
        }
    }
    return f.keep(out);
}

void rdma_queue_anomalies_fields(out_fields_s& out, const out_list_s& list, const rdma_queue_anomalies_s& q) {
    // Text gives one line per finding: the tag, the id padded to four digits, then the wording.
    if (out_is_text(out)) {
        for (const rdma_anomaly_s& a : q.findings) {
            out_textf(out, "[%s %04u] - %s\n", k_queue_tags[q.queue], q.id, worded(k_wordings[a.kind].text, a).c_str());
        }
        return;
    }
    // JSON gives one item per queue, holding qid and a list of messages. Receive queues add one
    // more item inside that list, holding their counters by key.
    const bool counters = q.queue == RDMA_QUEUE_RQ;
    const auto shown = [&](const rdma_anomaly_s& a) {
        return k_wordings[a.kind].json || (counters && k_wordings[a.kind].counter);
    };
    // A queue whose findings are all text-only produces no JSON item. For send queues, counter
    // kinds do not count, since counters are written only for receive queues.
    if (std::none_of(q.findings.begin(), q.findings.end(), shown)) return;
    out_item(out, list, [&] {
        out_field(out, nullptr, "qid", rdma_num(q.id));
        const out_list_s items = out_list(out, {.key = k_queue_keys[q.queue]});
        for (const rdma_anomaly_s& a : q.findings) {
            if (k_wordings[a.kind].json) out_element(out, items, worded(k_wordings[a.kind].json, a));
        }
        // A receive queue gets the counter item whenever it has an item at all, even if none of
        // its findings carries a counter key.
        if (!counters) return;
        out_item(out, items, [&] {
            for (const rdma_anomaly_s& a : q.findings) {
                if (k_wordings[a.kind].counter)
                    out_field(out, nullptr, k_wordings[a.kind].counter, rdma_num(a.counter));
            }
        });
    });
}
