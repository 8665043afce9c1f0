/*
 * Reads the statistics of a LIF's admin, send and receive queues from their queue state, and
 * prints them as text blocks or as JSON. card_rdma_queue_stats_get runs lif_q_stats_get on each
 * RDMA-enabled LIF. That function reads the LIF's queue tables, walks the chosen types in admin,
 * send, receive order, keeps the queues that selected passes and counts them per type.
 * rdma_q_stats_lif_row and rdma_q_stats_fields then print one LIF and one queue, and the drop flag
 * decides which counters the text shows.
 */
#include "commands/rdma/rdma_q_stats.h"

#include <iterator>
#include <string>

#include "commands/rdma/rdma_qstate.h"
#include "commands/rdma/rdma_qstate_names.h"
#include "commands/rdma/rdma_qstate_stats.h"
#include "commands/rdma/rdma_qstate_print.h"
#include "commands/rdma/rdma_queue_view.h"

namespace {

// The admin queue's counters, in rdma_aq_stats_s order.
struct aq_stat_s {
    const char* label;
    const char* key;
};
// Counter i is shown with entry i, so the order here must follow the fields of rdma_aq_stats_s.
constexpr aq_stat_s k_aq_stats[] = {
    {"Number of completion queue creates", "num_cq_create"},
    {"Number of completion queue resizes", "num_cq_resize"},
    {"Number of completion queue destroys", "num_cq_destroy"},
    {"Number of queue pair creates", "num_qp_create"},
    {"Number of queue pair queries", "num_qp_query"},
    {"Number of queue pair destroys", "num_qp_destroy"},
    {"Number of queue pair modifies", "num_qp_modify"},
    {"Number of memory region registrations", "num_mr_registration"},
    {"Number of memory region de-registrations", "num_mr_de_registration"},
    {"Number of address handle creates", "num_ah_create"},
    {"Number of address handle queries", "num_ah_query"},
    {"Number of address handle destroys", "num_ah_destroy"},
    {"Number of statistics header queries from driver", "num_stats_hdr_query"},
    {"Number of statistics value queries from driver", "num_stats_value_query"},
};
// Stops the build unless the struct holds exactly one 8-byte counter per entry: 14 entries need
// 112 bytes.
static_assert(sizeof(rdma_aq_stats_s) == std::size(k_aq_stats) * sizeof(uint64_t));

// A receive queue's two drop counters (positions in rdma_rq_stats_s).
constexpr uint32_t k_rq_recirc_drop = 31;
constexpr uint32_t k_rq_backtrack_drop = 35;

bool selected(uint32_t type, uint32_t id, const queue_info_s& table, const rdma_q_stats_get_req_s& req) {
    // A given queue id overrides every filter: the queue is picked by id alone, whatever type is
    // being walked.
    if (req.queue_id != UINT32_MAX) return id == req.queue_id;
    switch (type) {
        // An admin queue passes only when all states are asked for, error-disabled queues are not,
        // and the admin filter matches.
        case RDMA_QTYPE_ADMIN: return !req.error_disabled && req.state_all && rdma_aq_filter_match(id, table);
        case RDMA_QTYPE_SEND: return rdma_sq_filter_match(id, table, req);
        default: return rdma_rq_filter_match(id, table, req);
    }
}

// The types reported, in this order; the completion queues have no counters.
constexpr uint32_t k_types[] = {RDMA_QTYPE_ADMIN, RDMA_QTYPE_SEND, RDMA_QTYPE_RECV};

void lif_q_stats_get(const card_s& card, const jvx_lif_info_s& lif, const rdma_q_stats_get_req_s& req,
                     rdma_lif_q_stats_s& rsp) {
    // One table per queue type, indexed by its RDMA_QTYPE value.
    queue_info_s info[RDMA_QTYPES] = {};
    const int32_t rc = rdma_get_lif_qstate(static_cast<uint16_t>(lif.lif_id), info);
    // The LIF is marked failed, and read stays false, so its row prints nothing.
    if (rc != RDMA_QSTATE_OK) {
        rsp.status = -1;
        rsp.error = nic_lif_qstate_error(card, lif.lif_uuid, static_cast<uint16_t>(lif.lif_id), rc);
        return;
    }
    rsp.read = true;
    const uint64_t profiles = lif.desc.dcqcn_profile_addr;
    for (size_t t = 0; t < std::size(k_types); t++) {
        const uint32_t type = k_types[t];
        // A single queue_type walks only that type; RDMA_QTYPE_ALL walks all three.
        if (req.queue_type != RDMA_QTYPE_ALL && req.queue_type != type) continue;
        const queue_info_s& table = info[type];
        const auto one = [&](uint32_t id) {
            if (!selected(type, id, table, req)) return;
            rdma_qstate_s& q = rsp.queues.emplace_back();
            q.id = id;
            q.type = type;
            switch (type) {
                case RDMA_QTYPE_ADMIN: rdma_aq_state_read(id, &table, false, false, true, &q); break;
                case RDMA_QTYPE_SEND: rdma_sq_state_read(id, &table, profiles, false, false, true, &q); break;
                default: rdma_rq_state_read(id, &table, profiles, false, false, true, &q); break;
            }
            // counts is indexed by the position in k_types, not by the type value: admin 0, send
            // 1, receive 2.
            rsp.counts[t]++;
        };
        // With an id, only that queue can be selected: no other record is read.
        if (req.queue_id == UINT32_MAX) {
            // Ids start at 1, so entry 0 is never read: num_entries 4 walks ids 1, 2 and 3.
            for (uint32_t id = 1; id < table.num_entries; id++) one(id);
        } else if (req.queue_id >= 1 && req.queue_id < table.num_entries) {
            one(req.queue_id);
        }
    }
    // JSON reports no count: its text is never shown.
    if (!req.json) rsp.count = rsp.counts[0] + rsp.counts[1] + rsp.counts[2];
}

}  // namespace

void rdma_q_stats_fields(out_fields_s& out, const card_s& card, const jvx_lif_info_s& lif, bool drop,
                         const rdma_qstate_s& q) {
    const bool text = out_is_text(out);
    rdma_queue_block_head(out, card, lif);
    out_section(out, {.key = "spec", .fmt = "%-62s : %s\n"}, [&] {
        out_field(out, "Queue type", "type", qtype_to_str(static_cast<uint8_t>(q.type)));
        out_field(out, "Queue id", "id", rdma_num(q.id));
    });
    // In text, a queue of any other type shows only its head and spec. JSON still reaches an empty
    // statistics section.
    if (text && q.type != RDMA_QTYPE_ADMIN && q.type != RDMA_QTYPE_SEND && q.type != RDMA_QTYPE_RECV &&
        q.type != RDMA_QTYPE_COMPLETION) {
        return;
    }
    out_section(out, {.key = "statistics", .fmt = "  %-60s : %s\n"}, [&] {
        switch (q.type) {
            case RDMA_QTYPE_ADMIN:
                // With drop, text shows no admin counters; JSON always shows them.
                if (text && drop) break;
                for (size_t i = 0; i < std::size(k_aq_stats); i++) {
                    out_field(out, k_aq_stats[i].label, k_aq_stats[i].key, rdma_num(rdma_stat_at(&q.aq.stats, i)));
                }
                break;
            case RDMA_QTYPE_SEND:
                if (!text || !drop) rdma_sq_stats_fields(out, q.sq.stats, 0, "");
                break;
            case RDMA_QTYPE_RECV:
                // The drop section opens in both outputs. Text fills it only with drop, while JSON
                // always fills it.
                out_section(out, {.key = "drop_rx"}, [&] {
                    if (text && !drop) return;
                    out_field(out, "Number of maximum recirculation exceeded packet drops",
                              "max_recirculation_exceeded_packet_drop",
                              rdma_num(rdma_stat_at(&q.rq.stats, k_rq_recirc_drop)));
                    out_field(out, "Number of backtrack drops of READ/ATOMIC duplicate pkts",
                              "backtrack_drops_of_read_atomic_duplicate_pkt",
                              rdma_num(rdma_stat_at(&q.rq.stats, k_rq_backtrack_drop)));
                });
                // Without drop, text adds the full responder statistics after the drop counters.
                if (!text || !drop) rdma_rq_stats_fields(out, q.rq.stats, 0, "");
                break;
            default: break;
        }
    });
    out_textf(out, "\n");
}

void rdma_q_stats_lif_row(out_fields_s& out, const card_s& card, const rdma_q_stats_get_req_s& req,
                          const rdma_lif_q_stats_s& lif) {
    if (!lif.read) return;
    if (!out_is_text(out)) {
        out_section(out, {.key = "spec"}, [&] { out_field(out, nullptr, "id", lif.lif.lif_uuid); });
        // In JSON, each queue becomes one list item holding its spec and statistics.
        const out_list_s list = out_list(out, {.key = "queue"});
        for (const rdma_qstate_s& q : lif.queues) {
            out_item(out, list, [&] { rdma_q_stats_fields(out, card, lif.lif, req.drop, q); });
        }
        return;
    }
    // With JSON, the LIF has no text.
    if (req.json) return;
    for (const rdma_qstate_s& q : lif.queues) rdma_q_stats_fields(out, card, lif.lif, req.drop, q);
    // Completion queues are never counted, so their total is printed as a fixed 0.
    out_textf(out, "Number of admin queues      : %u\n", lif.counts[0]);
    out_textf(out, "Number of send queues       : %u\n", lif.counts[1]);
    out_textf(out, "Number of receive queues    : %u\n", lif.counts[2]);
    out_textf(out, "Numer of completion queues : 0\n");
}

int32_t card_rdma_queue_stats_get(const card_s& card, const rdma_q_stats_get_req_s& req, rdma_q_stats_get_rsp_s* rsp) {
    // rdma_lifs_read skips LIFs without RDMA and returns -1 if any LIF failed; the other LIFs are
    // still read.
    return rdma_lifs_read(
        req.lifs, rsp, [&](const jvx_lif_info_s& lif, rdma_lif_q_stats_s* r) { lif_q_stats_get(card, lif, req, *r); });
}
