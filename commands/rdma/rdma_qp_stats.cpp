#include "commands/rdma/rdma_qp_stats.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "app/runtime/card_sdk.h"
#include "app/runtime/lif_cmd.h"
#include "base/card_prefix.h"
#include "base/text_field.h"
#include "commands/rdma/rdma_lif_worker.h"
#include "commands/rdma/rdma_qp_get.h"
#include "commands/rdma/rdma_qstate.h"
#include "commands/rdma/rdma_qstate_names.h"
#include "commands/rdma/rdma_qstate_read.h"
#include "commands/rdma/rdma_qstate_stats.h"
#include "commands/rdma/rdma_text.h"

namespace {

constexpr size_t k_table_rule = 230;
constexpr size_t k_detail_rule = 125;
constexpr size_t k_nested_rule = 14;

// The table's legend goes into the first table of the whole run, whichever
// card's worker gets there first.
std::atomic<bool> g_qp_stats_legend_printed{false};

// The table's columns: requester TX packets, WRITE, WRITE-immediate, RX
// packets, ACK; responder TX packets, ACK, RX packets, WRITE,
// WRITE-immediate.
constexpr uint32_t k_sq_cols[] = {1, 3, 9, 25, 26};
constexpr uint32_t k_rq_cols[] = {1, 4, 19, 21, 27};

void table_head(const card_s& card, const jvx_lif_info_s& lif, std::string& out) {
    if (!g_qp_stats_legend_printed.exchange(true)) {
        out +=
            "Legend\n\n"
            "QP  : Queue Pair                 WR  : Write messages\n"
            "WI   : Write Immediate messages  ACK : Acknowledgement messages\n\n";
    }
    print_nic_lif_header(card, lif, out);
    out.append(k_table_rule, '-');
    out.push_back('\n');
    rdma_line_append(out, "%s%40s%52s%50s%50s", "QP", "Requester Tx", "Requester Rx", "Responder Tx", "Responder Rx");
    rdma_line_append(out, "\n%20s%20s%20s%20s%20s%20s%20s%20s%20s%20s\n", "Pkts", "WR", "WI", "Pkts", "ACK", "Pkts",
                     "ACK", "Pkts", "WR", "WI");
    out.append(k_table_rule, '-');
    out.push_back('\n');
}

// False when all ten counters are 0: the pair has no row.
bool table_row(uint32_t q, const rdma_sq_stats_s& sq, const rdma_rq_stats_s& rq, std::string& out) {
    uint64_t v[10];
    bool any = false;
    for (size_t i = 0; i < 5; i++) {
        v[i] = rdma_stat_at(&sq, k_sq_cols[i]);
        v[5 + i] = rdma_stat_at(&rq, k_rq_cols[i]);
    }
    for (uint64_t x : v) any = any || x != 0;
    if (!any) return false;
    rdma_line_append(out, "%-15u%-20lu%-20lu%-20lu%-20lu%-20lu%-20lu%-20lu%-20lu%-20lu%-20lu\n", q, v[0], v[1], v[2],
                     v[3], v[4], v[5], v[6], v[7], v[8], v[9]);
    return true;
}

// The selection of the queue-pair query, from this request.
rdma_qp_get_req_s filter_of(const rdma_qp_stats_get_req_s& req) {
    rdma_qp_get_req_s f;
    static_cast<rdma_q_state_sel_s&>(f) = req;
    f.qp_ids = req.qp_ids;
    f.src_ip = req.src_ip;
    f.dst_ip = req.dst_ip;
    f.used = req.used;
    f.tezra_cts = req.tezra_cts;
    f.tezra_data = req.tezra_data;
    return f;
}

// The ids to visit, ascending: 1 up to the send table's end, none past the
// receive table's (its record would be read from beyond the table); with an
// id list, those of its ids in that range, each once.
template <class F>
void each_id(const rdma_qp_stats_get_req_s& req, const queue_info_s& sq, const queue_info_s& rq, F&& f) {
    const uint32_t end = std::min(sq.num_entries, rq.num_entries);
    if (req.qp_ids.empty()) {
        for (uint32_t q = 1; q < end; q++) f(q);
        return;
    }
    std::vector<uint32_t> ids = req.qp_ids;
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    for (uint32_t q : ids) {
        if (q >= 1 && q < end) f(q);
    }
}

void lif_qp_stats_get(const card_s& card, const jvx_lif_info_s& lif, const rdma_qp_stats_get_req_s& req,
                      rdma_lif_qp_stats_get_rsp_s& rsp, json_obj_s* lif_obj) {
    queue_info_s info[RDMA_QTYPES] = {};
    const int32_t rc = rdma_get_lif_qstate(static_cast<uint16_t>(lif.lif_id), info);
    if (rc != RDMA_QSTATE_OK) {
        rsp.status = -1;
        rsp.error = nic_lif_qstate_error(card, lif.lif_uuid, static_cast<uint16_t>(lif.lif_id), rc);
        return;
    }
    const queue_info_s& sq = info[RDMA_QTYPE_SEND];
    const queue_info_s& rq = info[RDMA_QTYPE_RECV];
    const rdma_qp_get_req_s filter = filter_of(req);
    json_obj_s* pairs = nullptr;
    if (req.json) {
        json_put(json_put_obj(lif_obj, "spec"), "id", lif.lif_uuid);
        pairs = json_put_arr(lif_obj, "queue_pair", JSON_EMPTY_TEXT);
    }
    std::string& out = rsp.output;
    if (!req.json && req.brief) table_head(card, lif, out);

    uint8_t sqr[RDMA_SQ_RECORD_SIZE];
    uint8_t rqr[RDMA_RQ_RECORD_SIZE];
    rdma_sq_stats_s sq_stats;
    rdma_rq_stats_s rq_stats;
    const uint32_t skip_zero = req.skip_zero ? 1 : 0;
    uint32_t count = 0;
    each_id(req, sq, rq, [&](uint32_t q) {
        uint32_t cts = 0, data = 0;
        if (!rdma_qp_filter_match(q, sq, rq, filter, &cts, &data)) return;
        rdma_record_read(rdma_record_addr(sq, q), sqr, sizeof(sqr));
        rdma_record_read(rdma_record_addr(rq, q), rqr, sizeof(rqr));
        sq_stats = {};
        rq_stats = {};
        sq_stats_decode(sqr, &sq_stats);
        rq_stats_decode(rqr, &rq_stats);
        if (req.json) {
            json_obj_s* obj = json_put_obj(pairs, "");
            json_put(json_put_obj(obj, "spec"), "id", std::to_string(q));
            json_obj_s* stats = json_put_obj(obj, "statistics");
            generate_sq_stats_json_output(sq_stats, json_put_obj(stats, "send_queue"));
            generate_rq_stats_json_output(rq_stats, json_put_obj(stats, "receive_queue"));
        } else if (req.brief) {
            if (!table_row(q, sq_stats, rq_stats, out)) return;
        } else if (req.nested) {
            rdma_line_append(out, "    QP id : %u\n    %s\n", q, std::string(k_nested_rule, '-').c_str());
            print_qp_requester_stats(sq_stats, skip_zero, out, "    ");
            print_qp_responder_stats(rq_stats, skip_zero, out, "    ");
        } else {
            rdma_line_append(out, "NIC/Lif/QP Id : %s (%s) / %s (%u) / %u\n", card.uuid.c_str(), card.bdf.c_str(),
                             text_safe(lif.lif_uuid).c_str(), lif.lif_id, q);
            out.append(k_detail_rule, '-');
            out.push_back('\n');
            print_qp_requester_stats(sq_stats, skip_zero, out, "  ");
            print_qp_responder_stats(rq_stats, skip_zero, out, "  ");
            out.push_back('\n');
        }
        count++;
    });
    if (req.json || req.nested) return;
    if (req.brief) {
        out.append(k_table_rule, '-');
        out.push_back('\n');
    }
    rsp.count = count;
    rdma_line_append(out, "Number of queue pairs : %u\n", count);
}

}  // namespace

int32_t card_rdma_queue_pair_stats_get(const card_s& card, const rdma_qp_stats_get_req_s& req,
                                       rdma_qp_stats_get_rsp_s* rsp) {
    if (req.json) rsp->json.begin(card, !req.lifs.empty());
    bool failed = false;
    for (const jvx_lif_info_s& lif : req.lifs) {
        if (!lif.rdma_enabled) continue;
        rdma_lif_qp_stats_get_rsp_s& r = rsp->lif_rsps.emplace_back();
        lif_qp_stats_get(card, lif, req, r, req.json ? rsp->json.lif_add() : nullptr);
        failed = failed || r.status != 0;
    }
    if (req.json) rsp->json.end(failed);
    return failed ? -1 : 0;
}

void rdma_qp_stats_show_cb(rdma_qp_stats_get_ctxt_s& ctxt) {
    if (rdma_lif_worker_ready(ctxt, ctxt.lif_uuid, ctxt.lif_id, &ctxt.req.lifs, "RDMA QP get failure")) {
        ctxt.result = card_rdma_queue_pair_stats_get(ctxt.card, ctxt.req, &ctxt.rsp);
    }
}
