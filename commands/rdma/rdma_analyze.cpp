#include "commands/rdma/rdma_analyze.h"

#include <cstdio>
#include <map>

#include "commands/rdma/rdma_anomaly.h"
#include "commands/rdma/rdma_qstate.h"
#include "commands/rdma/rdma_qstate_names.h"
#include "commands/rdma/rdma_text.h"

namespace {

constexpr rdma_field_ref_s k_cq_total = rdma_field(k_rdma_cq_record, "total");
constexpr rdma_field_ref_s k_sq_cq_id = rdma_field(k_rdma_sq_record, "sqcb1.cq_id");
constexpr rdma_field_ref_s k_rq_cq_id = rdma_field(k_rdma_rq_record, "rqcb1.cq_id");

// A completion-queue record holds this many ring pairs; a larger total names
// pairs past its end, which are not read.
constexpr uint32_t k_cq_pairs = rdma_ring_pairs(RDMA_CQ_RECORD_SIZE);
static_assert(k_cq_pairs == 14);

// The rings of completion queue id that the queue's header counts, at most
// the record's pairs; their number.
uint32_t cq_rings_read(const queue_info_s& cq, uint32_t id, rdma_ring_pair_s (&rings)[k_cq_pairs]) {
    uint8_t rec[RDMA_CQ_RECORD_SIZE];
    rdma_record_read(rdma_record_addr(cq, id), rec, sizeof(rec));
    const uint64_t total = rdma_get(rec, k_cq_total);
    const uint32_t n = total < k_cq_pairs ? static_cast<uint32_t>(total) : k_cq_pairs;
    for (uint32_t i = 0; i < n; i++) rings[i] = rdma_ring_pair(rec, sizeof(rec), i);
    return n;
}

const std::string k_rule(105, '-');

void lif_header(const card_s& card, const jvx_lif_info_s& lif, std::string& out) {
    print_nic_lif_header(card, lif, out);
    out.append(k_rule).push_back('\n');
}

// Decimal text of v with at least four digits, as the pair lists show ids.
void id_append(std::string& out, uint32_t v) {
    char b[16];
    const int n = snprintf(b, sizeof(b), "%04u", v);
    out.append(b, static_cast<size_t>(n));
}

}  // namespace

int32_t card_rdma_qp_analyze(const card_s& card, const rdma_tezra_analyze_req_s& req, rdma_tezra_analyze_rsp_s* rsp) {
    const auto lif_id = static_cast<uint16_t>(req.lif.lif_id);
    queue_info_s info[RDMA_QTYPES] = {};
    if (const int32_t rc = rdma_get_lif_qstate(lif_id, info); rc != RDMA_QSTATE_OK) {
        rsp->error = nic_lif_qstate_error(card, req.lif.lif_uuid, lif_id, rc);
        return -1;
    }
    const queue_info_s& sq = info[RDMA_QTYPE_SEND];
    const queue_info_s& rq = info[RDMA_QTYPE_RECV];
    std::string& out = rsp->output;
    lif_header(card, req.lif, out);

    int32_t result = 0;
    uint32_t sq_bad = 0, rq_bad = 0, cq_bad = 0;
    // Pairs by the completion queue both their queues complete into.
    std::map<uint32_t, std::vector<uint32_t>> cq_pairs;
    for (const uint32_t q : req.qp_ids) {
        rdma_sq_anomaly_check(sq, rq, q, out, sq_bad, false, nullptr);
        rdma_rq_anomaly_check(rq, q, out, rq_bad, false, nullptr);
        uint8_t sq_rec[RDMA_SQ_RECORD_SIZE], rq_rec[RDMA_RQ_RECORD_SIZE];
        rdma_record_read(rdma_record_addr(sq, q), sq_rec, sizeof(sq_rec));
        rdma_record_read(rdma_record_addr(rq, q), rq_rec, sizeof(rq_rec));
        const auto sq_cq = static_cast<uint32_t>(rdma_get(sq_rec, k_sq_cq_id));
        const auto rq_cq = static_cast<uint32_t>(rdma_get(rq_rec, k_rq_cq_id));
        if (sq_cq == rq_cq) {
            cq_pairs[sq_cq].push_back(q);
        } else {
            rdma_line_append(out,
                             "[QP %04u] - send queue completion queue id %u doesn't match with receive queue "
                             "completion queue id %u\n",
                             q, sq_cq, rq_cq);
            result = -1;
        }
    }

    for (const auto& [c, pairs] : cq_pairs) {
        rdma_ring_pair_s rings[k_cq_pairs];
        const uint32_t n = cq_rings_read(info[RDMA_QTYPE_COMPLETION], c, rings);
        std::string ids;  // built at the first unequal ring
        bool bad = false;
        for (uint32_t i = 0; i < n; i++) {
            if (rings[i].pi == rings[i].ci) continue;
            if (!bad) {
                for (const uint32_t q : pairs) id_append(ids, q);
                bad = true;
            }
            // The pair list has no bound: the line is put together whole.
            char head[64];
            snprintf(head, sizeof(head), "[CQ %04u] - [QP(s) ", c);
            out.append(head).append(ids);
            rdma_line_append(out, "] ring%u producer index %d doesnt match with consumer index %d\n", i,
                             static_cast<int>(rings[i].pi), static_cast<int>(rings[i].ci));
        }
        if (bad) cq_bad++;
    }

    out += "\nSummary of rdma queue pair analysis :\n";
    rdma_line_append(out, "Total no. of send queues in error state       : %u\n", sq_bad);
    rdma_line_append(out, "Total no. of receive queues in error state    : %u\n", rq_bad);
    rdma_line_append(out, "Total no. of completion queues in error state : %u\n", cq_bad);
    return result;
}

int32_t card_rdma_state_analyze(const card_s& card, const rdma_state_analyze_req_s& req, rdma_state_analyze_rsp_s* rsp,
                                bool json, json_obj_s* node) {
    int32_t result = 0;
    std::string text;
    for (const jvx_lif_info_s& lif : req.lifs) {
        if (!lif.rdma_enabled) continue;
        const auto lif_id = static_cast<uint16_t>(lif.lif_id);
        json_obj_s* lif_obj = nullptr;
        if (json) {
            lif_obj = json_put_obj(node, "");
            json_put(json_put_obj(json_put_obj(lif_obj, "lif"), "spec"), "id", lif.lif_uuid);
        }
        queue_info_s info[RDMA_QTYPES] = {};
        if (const int32_t rc = rdma_get_lif_qstate(lif_id, info); rc != RDMA_QSTATE_OK) {
            rsp->error = nic_lif_qstate_error(card, lif.lif_uuid, lif_id, rc);
            // Every failed LIF fails the analysis, not only a last one.
            result = -1;
            continue;
        }
        const queue_info_s& sq = info[RDMA_QTYPE_SEND];
        const queue_info_s& rq = info[RDMA_QTYPE_RECV];
        const queue_info_s& cq = info[RDMA_QTYPE_COMPLETION];
        uint32_t sq_bad = 0, rq_bad = 0, cq_bad = 0;
        text.clear();

        json_obj_s* list = json ? json_put_obj(lif_obj, "sq_state_anomalies") : nullptr;
        // Send queue 0 is not a queue pair's.
        for (uint32_t q = 1; q < sq.num_entries; q++) rdma_sq_anomaly_check(sq, rq, q, text, sq_bad, json, list);
        list = json ? json_put_obj(lif_obj, "rq_state_anomalies") : nullptr;
        for (uint32_t q = 0; q < rq.num_entries; q++) rdma_rq_anomaly_check(rq, q, text, rq_bad, json, list);
        list = json ? json_put_obj(lif_obj, "cq_state_anomalies") : nullptr;
        for (uint32_t c = 0; c < cq.num_entries; c++) {
            rdma_ring_pair_s rings[k_cq_pairs];
            const uint32_t n = cq_rings_read(cq, c, rings);
            json_obj_s* msgs = nullptr;
            bool bad = false;
            for (uint32_t i = 0; i < n; i++) {
                if (rings[i].pi == rings[i].ci) continue;
                bad = true;
                if (!json) {
                    rdma_line_append(text, "[CQ %04u] - ring%u producer index %d doesnt match with consumer index %d\n",
                                     c, i, static_cast<int>(rings[i].pi), static_cast<int>(rings[i].ci));
                    continue;
                }
                if (!msgs) {
                    json_obj_s* q = json_put_obj(list, "");
                    json_put(q, "qid", std::to_string(c));
                    msgs = json_put_obj(q, "cq_anomalies");
                }
                char m[256];
                snprintf(m, sizeof(m), "Ring%u producer index %u doesn't match with consumer index %u", i,
                         static_cast<unsigned>(rings[i].pi), static_cast<unsigned>(rings[i].ci));
                json_put(msgs, "", m);
            }
            if (bad) cq_bad++;
        }

        if (json || (sq_bad == 0 && rq_bad == 0 && cq_bad == 0)) continue;
        std::string& out = rsp->output;
        lif_header(card, lif, out);
        out += text;
        out += "\nSummary of rdma queue state analysis :\n";
        if (sq_bad) rdma_line_append(out, "Total no. of send queues in error state       : %u\n", sq_bad);
        if (rq_bad) rdma_line_append(out, "Total no. of receive queues in error state    : %u\n", rq_bad);
        if (cq_bad) rdma_line_append(out, "Total no. of completion queues in error state : %u\n", cq_bad);
        out += "\n";
    }
    return result;
}
