/*
 * Two analyses of a LIF's RDMA queue state as read from card memory; each fills a response that a
 * separate printer renders. The queue-pair analysis looks up the LIF's queue tables and runs the
 * send and receive queue rules on each requested pair. It also checks that both queues of a pair
 * name the same completion queue, then scans the rings of each shared completion queue once. The
 * state analysis applies the same rules to every queue of every RDMA-enabled LIF. Both go on past
 * individual failures, except that the pair analysis stops when the LIF's tables cannot be read.
 */
#include "commands/rdma/rdma_analyze.h"

#include <cstdio>
#include <map>
#include <utility>

#include "commands/rdma/rdma_anomaly.h"
#include "commands/rdma/rdma_qstate.h"
#include "commands/rdma/rdma_qstate_names.h"
#include "commands/rdma/rdma_qstate_print.h"
#include "commands/rdma/rdma_queue_view.h"

namespace {

// These field references are resolved once, at compile time, from the record tables by name;
// rdma_get then reads them from a raw record.
constexpr rdma_field_ref_s k_cq_total = rdma_field(k_rdma_cq_record, "total");
constexpr rdma_field_ref_s k_sq_cq_id = rdma_field(k_rdma_sq_record, "sqcb1.cq_id");
constexpr rdma_field_ref_s k_rq_cq_id = rdma_field(k_rdma_rq_record, "rqcb1.cq_id");

// A completion-queue record holds this many ring pairs; a larger total names
// pairs past its end, which are not read.
constexpr uint32_t k_cq_pairs = rdma_ring_pairs(RDMA_CQ_RECORD_SIZE);
// This guards the fixed-size rings arrays below: a change of record size stops the build instead
// of changing how many rings are read.
static_assert(k_cq_pairs == 14);

// The rings of completion queue id that the queue's header counts, at most
// the record's pairs; their number.
uint32_t cq_rings_read(const queue_info_s& cq, uint32_t id, rdma_ring_pair_s (&rings)[k_cq_pairs]) {
    uint8_t rec[RDMA_CQ_RECORD_SIZE];
    rdma_record_read(rdma_record_addr(cq, id), rec, sizeof(rec));
    const uint64_t total = rdma_get(rec, k_cq_total);
    // The total comes from the card, so it is clamped. A total of 20 reads only the 14 pairs the
    // record holds, and a total of 0 reads none.
    const uint32_t n = total < k_cq_pairs ? static_cast<uint32_t>(total) : k_cq_pairs;
    for (uint32_t i = 0; i < n; i++) rings[i] = rdma_ring_pair(rec, sizeof(rec), i);
    return n;
}

// Decimal text of v with at least four digits, as the pair lists show ids.
void id_append(std::string& out, uint32_t v) {
    char b[16];
    // snprintf returns the digit count. %04u pads to four digits, and a 32-bit value needs at most
    // ten, so it fits in b. Ids are appended with no separator: 7 then 12 gives 00070012.
    const int n = snprintf(b, sizeof(b), "%04u", v);
    out.append(b, static_cast<size_t>(n));
}

// The completion-queue finding of a ring.
rdma_anomaly_s cq_ring_finding(uint32_t index, uint16_t pi, uint16_t ci) {
    // The ring index, producer index and consumer index become the finding's three args, with no
    // counter.
    return {RDMA_ANOMALY_CQ_RING, {index, pi, ci}, 0};
}

}  // namespace

int32_t card_rdma_qp_analyze(const card_s& card, const rdma_tezra_analyze_req_s& req, rdma_tezra_analyze_rsp_s* rsp) {
    rsp->lif = req.lif;
    const auto lif_id = static_cast<uint16_t>(req.lif.lif_id);
    queue_info_s info[RDMA_QTYPES] = {};
    // On a failed read only lif and error are set, pairs stay empty, and read stays false, so the
    // printer shows nothing.
    if (const int32_t rc = rdma_get_lif_qstate(lif_id, info); rc != RDMA_QSTATE_OK) {
        rsp->error = nic_lif_qstate_error(card, req.lif.lif_uuid, lif_id, rc);
        return -1;
    }
    rsp->read = true;
    const queue_info_s& sq = info[RDMA_QTYPE_SEND];
    const queue_info_s& rq = info[RDMA_QTYPE_RECV];

    int32_t result = 0;
    // Pairs by the completion queue both their queues complete into.
    std::map<uint32_t, std::vector<uint32_t>> cq_pairs;
    // Each id is checked on its own; a repeated id gets its own entry and is listed again under
    // its completion queue.
    for (const uint32_t q : req.qp_ids) {
        rdma_pair_analysis_s& p = rsp->pairs.emplace_back();
        p.id = q;
        std::vector<rdma_queue_anomalies_s> found;
        // A check appends to found and returns true only when it finds something, so back() is
        // that queue's entry. found is cleared so the receive check starts from an empty list.
        if (rdma_sq_anomaly_check(sq, rq, q, &found)) p.sq = std::move(found.back());
        found.clear();
        if (rdma_rq_anomaly_check(rq, q, &found)) p.rq = std::move(found.back());
        uint8_t sq_rec[RDMA_SQ_RECORD_SIZE], rq_rec[RDMA_RQ_RECORD_SIZE];
        // The records are read again here for the completion-queue ids; the rule checks read their
        // own copies.
        rdma_record_read(rdma_record_addr(sq, q), sq_rec, sizeof(sq_rec));
        rdma_record_read(rdma_record_addr(rq, q), rq_rec, sizeof(rq_rec));
        p.sq_cq = static_cast<uint32_t>(rdma_get(sq_rec, k_sq_cq_id));
        p.rq_cq = static_cast<uint32_t>(rdma_get(rq_rec, k_rq_cq_id));
        // Only pairs whose two queues agree are grouped by completion queue. A mismatched pair
        // makes the result -1, but the loop goes on, and that pair adds no completion queue to the
        // ring scan.
        if (p.sq_cq == p.rq_cq) {
            cq_pairs[p.sq_cq].push_back(q);
        } else {
            p.cq_mismatch = true;
            result = -1;
        }
    }

    // std::map yields ascending completion-queue ids, so cqs comes out sorted. Each completion
    // queue is read once, however many pairs share it.
    for (const auto& [c, pairs] : cq_pairs) {
        rdma_ring_pair_s rings[k_cq_pairs];
        const uint32_t n = cq_rings_read(info[RDMA_QTYPE_COMPLETION], c, rings);
        rdma_cq_analysis_s cq{c, pairs, {}};
        for (uint32_t i = 0; i < n; i++) {
            if (rings[i].pi != rings[i].ci) cq.rings.push_back({i, rings[i].pi, rings[i].ci});
        }
        // Only completion queues with at least one unequal ring are kept, so cqs.size() is the
        // printed count of bad completion queues.
        if (!cq.rings.empty()) rsp->cqs.push_back(std::move(cq));
    }
    return result;
}

void rdma_qp_analysis_print(const card_s& card, const rdma_tezra_analyze_rsp_s& rsp) {
    if (!rsp.read) return;
    out_fields_s out;
    rdma_queue_block_head(out, card, rsp.lif);
    // none is a list with no key, passed only because rdma_queue_anomalies_fields takes a list;
    // its text path does not use it.
    const out_list_s none = out_list(out, {});
    uint32_t sq_bad = 0, rq_bad = 0;
    for (const rdma_pair_analysis_s& p : rsp.pairs) {
        rdma_queue_anomalies_fields(out, none, p.sq);
        rdma_queue_anomalies_fields(out, none, p.rq);
        // A queue counts as bad when it has any finding at all; the bool adds 0 or 1.
        sq_bad += !p.sq.findings.empty();
        rq_bad += !p.rq.findings.empty();
        if (p.cq_mismatch) {
            printf(
                "[QP %04u] - send queue completion queue id %u doesn't match with receive queue completion queue "
                "id %u\n",
                p.id, p.sq_cq, p.rq_cq);
        }
    }
    for (const rdma_cq_analysis_s& cq : rsp.cqs) {
        // The pair list has no bound: the line is put together whole.
        std::string ids;
        // The pair list is built once per completion queue and repeated on each of its ring lines.
        for (const uint32_t q : cq.pairs) id_append(ids, q);
        for (const rdma_cq_analysis_s::ring_s& r : cq.rings) {
            // pi and ci are widened to int to match %d.
            printf("[CQ %04u] - [QP(s) %s] ring%u producer index %d doesnt match with consumer index %d\n", cq.id,
                   ids.c_str(), r.index, static_cast<int>(r.pi), static_cast<int>(r.ci));
        }
    }
    printf("\nSummary of rdma queue pair analysis :\n");
    printf("Total no. of send queues in error state       : %u\n", sq_bad);
    printf("Total no. of receive queues in error state    : %u\n", rq_bad);
    printf("Total no. of completion queues in error state : %u\n", static_cast<uint32_t>(rsp.cqs.size()));
}

int32_t card_rdma_state_analyze(const card_s& card, const rdma_state_analyze_req_s& req,
                                rdma_state_analyze_rsp_s* rsp) {
    int32_t result = 0;
    for (const jvx_lif_info_s& lif : req.lifs) {
        // LIFs without RDMA are skipped and get no entry in rsp->lifs.
        if (!lif.rdma_enabled) continue;
        // The entry is added before the read, so a LIF that cannot be read still appears with read
        // false.
        rdma_lif_anomalies_s& l = rsp->lifs.emplace_back();
        l.lif = lif;
        const auto lif_id = static_cast<uint16_t>(lif.lif_id);
        queue_info_s info[RDMA_QTYPES] = {};
        if (const int32_t rc = rdma_get_lif_qstate(lif_id, info); rc != RDMA_QSTATE_OK) {
            rsp->error = nic_lif_qstate_error(card, lif.lif_uuid, lif_id, rc);
            // Every failed LIF fails the analysis, not only a last one.
            result = -1;
            continue;
        }
        l.read = true;
        const queue_info_s& sq = info[RDMA_QTYPE_SEND];
        const queue_info_s& rq = info[RDMA_QTYPE_RECV];
        const queue_info_s& cq = info[RDMA_QTYPE_COMPLETION];
        // Send queue 0 is not a queue pair's.
        for (uint32_t q = 1; q < sq.num_entries; q++) rdma_sq_anomaly_check(sq, rq, q, &l.sq);
        // Each completion queue with unequal rings becomes one CQ entry whose findings all have
        // the CQ_RING kind.
        for (uint32_t q = 0; q < rq.num_entries; q++) rdma_rq_anomaly_check(rq, q, &l.rq);
        for (uint32_t c = 0; c < cq.num_entries; c++) {
            rdma_ring_pair_s rings[k_cq_pairs];
            const uint32_t n = cq_rings_read(cq, c, rings);
            rdma_queue_anomalies_s q{RDMA_QUEUE_CQ, c, {}};
            for (uint32_t i = 0; i < n; i++) {
                if (rings[i].pi != rings[i].ci) q.findings.push_back(cq_ring_finding(i, rings[i].pi, rings[i].ci));
            }
            if (!q.findings.empty()) l.cq.push_back(std::move(q));
        }
    }
    return result;
}

void rdma_state_analysis_fields(out_fields_s& out, const out_list_s& list, const card_s& card,
                                const rdma_state_analyze_rsp_s& rsp) {
    for (const rdma_lif_anomalies_s& l : rsp.lifs) {
        // In JSON every analysed LIF gets an item, even one with no findings or one that could not
        // be read.
        if (!out_is_text(out)) {
            out_item(out, list, [&] {
                out_section(out, {.key = "lif"}, [&] {
                    out_section(out, {.key = "spec"}, [&] { out_field(out, nullptr, "id", l.lif.lif_uuid); });
                });
                if (!l.read) return;
                // All three keyed lists are written, even when empty.
                for (const auto& [key, queues] :
                     {std::pair{"sq_state_anomalies", &l.sq}, std::pair{"rq_state_anomalies", &l.rq},
                      std::pair{"cq_state_anomalies", &l.cq}}) {
                    const out_list_s found = out_list(out, {.key = key});
                    for (const rdma_queue_anomalies_s& q : *queues) rdma_queue_anomalies_fields(out, found, q);
                }
            });
            continue;
        }
        // In text, a LIF with no findings prints nothing; an unread LIF has empty lists, so it
        // prints nothing either.
        if (l.sq.empty() && l.rq.empty() && l.cq.empty()) continue;
        rdma_queue_block_head(out, card, l.lif);
        for (const auto* queues : {&l.sq, &l.rq, &l.cq}) {
            for (const rdma_queue_anomalies_s& q : *queues) rdma_queue_anomalies_fields(out, list, q);
        }
        // Each LIF prints its own summary, listing only the non-zero counts.
        printf("\nSummary of rdma queue state analysis :\n");
        if (!l.sq.empty()) printf("Total no. of send queues in error state       : %zu\n", l.sq.size());
        if (!l.rq.empty()) printf("Total no. of receive queues in error state    : %zu\n", l.rq.size());
        if (!l.cq.empty()) printf("Total no. of completion queues in error state : %zu\n", l.cq.size());
        printf("\n");
    }
}
