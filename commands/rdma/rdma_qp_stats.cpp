/*
 * Reads each selected LIF's send and receive queue records from card memory, decodes their
 * statistics, and renders them in one of four forms. card_rdma_queue_pair_stats_get hands each LIF
 * to lif_qp_stats_get through rdma_lifs_read. That function locates the LIF's queue regions,
 * visits ids through each_id, and applies the shared queue-pair filter. It then stores either full
 * per-pair records or, for the brief text table, ten-counter rows. rdma_qp_stats_lif_row later
 * prints whichever was stored, so the request's brief and json flags must be the same at read time
 * and at print time.
 */
#include "commands/rdma/rdma_qp_stats.h"

#include <algorithm>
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
#include "commands/rdma/rdma_qstate_print.h"

namespace {

// This width serves as both the table's frame and the length of the closing dash rule, so the two
// always match.
constexpr int k_table_rule = 230;
constexpr size_t k_detail_rule = 125;
constexpr size_t k_nested_rule = 14;

// The table's columns: requester TX packets, WRITE, WRITE-immediate, RX
// packets, ACK; responder TX packets, ACK, RX packets, WRITE,
// WRITE-immediate.
constexpr uint32_t k_sq_cols[] = {1, 3, 9, 25, 26};
// Each index picks a counter through rdma_stat_at. The five send columns followed by the five
// receive columns line up position by position with the ten names in k_row_cols.
constexpr uint32_t k_rq_cols[] = {1, 4, 19, 21, 27};
// The columns' names, which the row's fields fill.
const char* const k_row_cols[] = {"SQ Tx Pkts", "SQ Tx WR",  "SQ Tx WI",   "SQ Rx Pkts", "SQ Rx ACK",
                                  "RQ Tx Pkts", "RQ Tx ACK", "RQ Rx Pkts", "RQ Rx WR",   "RQ Rx WI"};

// This legend is returned only for brief text output, and the view prints it once.
const char k_legend[] =
    "Legend\n\n"
    "QP  : Queue Pair                 WR  : Write messages\n"
    "WI   : Write Immediate messages  ACK : Acknowledgement messages\n\n";

// The brief table: its head printed at the LIF's start, a row per pair.
table_s brief_table() {
    // The head is built once, on the first call. In the 256-byte buffer, the first line needs
    // 2+40+52+50+50 = 194 characters and the second 1+200+1 = 202, so both fit.
    static const std::string head = [] {
        char line[256];
        std::string h;
        snprintf(line, sizeof(line), "%s%40s%52s%50s%50s", "QP", "Requester Tx", "Requester Rx", "Responder Tx",
                 "Responder Rx");
        h += line;
        snprintf(line, sizeof(line), "\n%20s%20s%20s%20s%20s%20s%20s%20s%20s%20s\n", "Pkts", "WR", "WI", "Pkts", "ACK",
                 "Pkts", "ACK", "Pkts", "WR", "WI");
        h += line;
        return h;
    }();
    // Because head is static, the pointer stored in .head stays valid after this function returns.
    // The layout is a 15-wide QP column followed by ten 20-wide counter columns.
    table_s t{.frame = k_table_rule, .cols = {{"QP", -15}}, .head = head.c_str()};
    for (const char* col : k_row_cols) t.cols.push_back({col, -20});
    return t;
}

// The selection of the queue-pair query, from this request.
rdma_qp_get_req_s filter_of(const rdma_qp_stats_get_req_s& req) {
    rdma_qp_get_req_s f;
    // The base state selection is copied by assigning through the base type, and the remaining
    // selection fields are copied one by one. A new selection field on the request must also be
    // copied here, or the filter will never see it.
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
    // Ids run from 1 up to the smaller table's count, so id 0 is never visited. For example, 1024
    // send and 512 receive entries give ids 1..511. An id list such as {5, 0, 5, 600} with end 512
    // visits only 5.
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
                      rdma_lif_qp_stats_s& rsp) {
    // The array is cleared because rdma_get_lif_qstate leaves absent types untouched. An absent
    // type keeps num_entries 0, which makes end 0, so no id is visited.
    queue_info_s info[RDMA_QTYPES] = {};
    const int32_t rc = rdma_get_lif_qstate(static_cast<uint16_t>(lif.lif_id), info);
    if (rc != RDMA_QSTATE_OK) {
        rsp.status = -1;
        rsp.error = nic_lif_qstate_error(card, lif.lif_uuid, static_cast<uint16_t>(lif.lif_id), rc);
        return;
    }
    // read is set before any pair is visited, so a LIF with no matching pair still prints a count
    // of 0.
    rsp.read = true;
    const queue_info_s& sq = info[RDMA_QTYPE_SEND];
    const queue_info_s& rq = info[RDMA_QTYPE_RECV];
    const rdma_qp_get_req_s filter = filter_of(req);
    // JSON always collects full records, even when brief is set.
    const bool brief = !req.json && req.brief;

    // These buffers and rec are reused across ids. rec.sq and rec.rq are reset before decoding so
    // that no value from the previous pair survives.
    uint8_t sqr[RDMA_SQ_RECORD_SIZE];
    uint8_t rqr[RDMA_RQ_RECORD_SIZE];
    rdma_qp_stats_rec_s rec;
    each_id(req, sq, rq, [&](uint32_t q) {
        uint32_t cts = 0, data = 0;
        // The pair is read only if the shared filter passes it. The cts and data outputs are not
        // used here.
        if (!rdma_qp_filter_match(q, sq, rq, filter, &cts, &data)) return;
        rdma_record_read(rdma_record_addr(sq, q), sqr, sizeof(sqr));
        rdma_record_read(rdma_record_addr(rq, q), rqr, sizeof(rqr));
        rec.id = q;
        rec.sq = {};
        rec.rq = {};
        sq_stats_decode(sqr, &rec.sq);
        rq_stats_decode(rqr, &rec.rq);
        if (!brief) {
            rsp.pairs.push_back(rec);
            return;
        }
        rdma_qp_stats_row_s row{q, {}};
        bool any = false;
        // Slot i takes the send counter and slot 5+i the receive counter, matching the column
        // order.
        for (size_t i = 0; i < 5; i++) {
            row.v[i] = rdma_stat_at(&rec.sq, k_sq_cols[i]);
            row.v[5 + i] = rdma_stat_at(&rec.rq, k_rq_cols[i]);
            any = any || row.v[i] != 0 || row.v[5 + i] != 0;
        }
        // A pair whose ten counters are all 0 has no row.
        if (any) rsp.rows.push_back(row);
    });
    // JSON and nested output do not print a count, so it stays 0 for them.
    if (req.json || req.nested) return;
    rsp.count = static_cast<uint32_t>(brief ? rsp.rows.size() : rsp.pairs.size());
}

}  // namespace

int32_t card_rdma_queue_pair_stats_get(const card_s& card, const rdma_qp_stats_get_req_s& req,
                                       rdma_qp_stats_get_rsp_s* rsp) {
    return rdma_lifs_read(req.lifs, rsp, [&](const jvx_lif_info_s& lif, rdma_lif_qp_stats_s* r) {
        lif_qp_stats_get(card, lif, req, *r);
    });
}

const char* rdma_qp_stats_legend(const rdma_qp_stats_get_req_s& req) {
    // JSON suppresses the legend even when brief is also set.
    return req.brief && !req.json ? k_legend : nullptr;
}

void rdma_qp_stats_lif_row(out_fields_s& out, const card_s& card, const rdma_qp_stats_get_req_s& req,
                           const rdma_lif_qp_stats_s& lif) {
    // skip_zero becomes a 0/1 flag for the detail and nested printers. JSON passes 0, and the
    // brief table does not use it.
    const uint32_t skip_zero = req.skip_zero ? 1 : 0;
    // A LIF whose queue state was not read prints nothing here.
    if (!lif.read) return;
    if (!out_is_text(out)) {
        out_section(out, {.key = "spec"}, [&] { out_field(out, nullptr, "id", lif.lif.lif_uuid); });
        const out_list_s list = out_list(out, {.key = "queue_pair"});
        for (const rdma_qp_stats_rec_s& p : lif.pairs) {
            out_item(out, list, [&] {
                out_section(out, {.key = "spec"}, [&] { out_field(out, nullptr, "id", rdma_num(p.id)); });
                out_section(out, {.key = "statistics"}, [&] {
                    out_section(out, {.key = "send_queue"}, [&] { rdma_sq_stats_fields(out, p.sq, 0, ""); });
                    out_section(out, {.key = "receive_queue"}, [&] { rdma_rq_stats_fields(out, p.rq, 0, ""); });
                });
            });
        }
        return;
    }
    // With JSON, the LIF has no text.
    if (req.json) return;
    if (req.brief) {
        // The table's legend points into head, which stays alive through table_header and every
        // row because both are in this block.
        table_s table = brief_table();
        std::string head;
        print_nic_lif_header(card, lif.lif, head);
        table.legend = head.c_str();
        table_header(table);
        const out_list_s rows = out_list(out, {.table = &table});
        for (const rdma_qp_stats_row_s& r : lif.rows) {
            out_item(out, rows, [&] {
                out_field(out, "QP", nullptr, out_val_s::num(r.id));
                for (size_t i = 0; i < 10; i++) out_field(out, k_row_cols[i], nullptr, out_val_s::num(r.v[i]));
            });
        }
        out_textf(out, "%s\n", std::string(static_cast<size_t>(k_table_rule), '-').c_str());
    } else if (req.nested) {
        for (const rdma_qp_stats_rec_s& p : lif.pairs) {
            out_textf(out, "    QP id : %u\n    %s\n", p.id, std::string(k_nested_rule, '-').c_str());
            rdma_sq_stats_fields(out, p.sq, skip_zero, "    ");
            rdma_rq_stats_fields(out, p.rq, skip_zero, "    ");
        }
        // Nested blocks return before the count line, since the enclosing view has its own.
        return;
    } else {
        for (const rdma_qp_stats_rec_s& p : lif.pairs) {
            out_textf(out, "NIC/Lif/QP Id : %s (%s) / %s (%u) / %u\n%s\n", card.uuid.c_str(), card.bdf.c_str(),
                      text_safe(lif.lif.lif_uuid).c_str(), lif.lif.lif_id, p.id,
                      std::string(k_detail_rule, '-').c_str());
            rdma_sq_stats_fields(out, p.sq, skip_zero, "  ");
            rdma_rq_stats_fields(out, p.rq, skip_zero, "  ");
            out_textf(out, "\n");
        }
    }
    out_textf(out, "Number of queue pairs : %u\n", lif.count);
}

void rdma_qp_stats_show_cb(rdma_qp_stats_get_ctxt_s& ctxt) {
    // The worker first resolves the named LIF, or all of the card's LIFs, into req.lifs.
    // Statistics are read only when that step succeeds.
    if (rdma_lif_worker_ready(ctxt, ctxt.lif_uuid, ctxt.lif_id, &ctxt.req.lifs, "RDMA QP get failure")) {
        ctxt.result = card_rdma_queue_pair_stats_get(ctxt.card, ctxt.req, &ctxt.rsp);
    }
}
