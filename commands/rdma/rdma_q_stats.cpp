#include "commands/rdma/rdma_q_stats.h"

#include <charconv>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "commands/rdma/rdma_qstate.h"
#include "commands/rdma/rdma_qstate_names.h"
#include "commands/rdma/rdma_qstate_stats.h"
#include "commands/rdma/rdma_text.h"

namespace {

constexpr size_t k_separator = 105;

// The admin queue's counters, in rdma_aq_stats_s order.
struct aq_stat_s {
    const char* label;
    const char* key;
};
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
static_assert(sizeof(rdma_aq_stats_s) == std::size(k_aq_stats) * sizeof(uint64_t));

// A receive queue's two drop counters (positions in rdma_rq_stats_s).
constexpr uint32_t k_rq_recirc_drop = 31;
constexpr uint32_t k_rq_backtrack_drop = 35;

void stat_line(std::string& out, const char* label, uint64_t v) {
    rdma_line_append(out, "%s%2s%-60s : %lu\n", "", "", label, v);
}

void put_num(json_obj_s* obj, std::string_view key, uint64_t v) {
    char text[24];
    const auto end = std::to_chars(text, text + sizeof(text), v).ptr;
    json_put(obj, key, std::string_view(text, static_cast<size_t>(end - text)));
}

bool selected(uint32_t type, uint32_t id, const queue_info_s& table, const rdma_q_stats_get_req_s& req) {
    if (req.queue_id != UINT32_MAX) return id == req.queue_id;
    switch (type) {
        case RDMA_QTYPE_ADMIN: return !req.error_disabled && req.state_all && rdma_aq_filter_match(id, table);
        case RDMA_QTYPE_SEND: return rdma_sq_filter_match(id, table, req);
        default: return rdma_rq_filter_match(id, table, req);
    }
}

// The types reported, in this order; the completion queues have no counters.
constexpr uint32_t k_types[] = {RDMA_QTYPE_ADMIN, RDMA_QTYPE_SEND, RDMA_QTYPE_RECV};

void lif_q_stats_get(const card_s& card, const jvx_lif_info_s& lif, const rdma_q_stats_get_req_s& req,
                     rdma_lif_q_get_rsp_s& rsp, json_obj_s* lif_obj) {
    queue_info_s info[RDMA_QTYPES] = {};
    const int32_t rc = rdma_get_lif_qstate(static_cast<uint16_t>(lif.lif_id), info);
    if (rc != RDMA_QSTATE_OK) {
        rsp.status = -1;
        rsp.error = nic_lif_qstate_error(card, lif.lif_uuid, static_cast<uint16_t>(lif.lif_id), rc);
        return;
    }
    json_obj_s* queues = nullptr;
    if (req.json) {
        json_put(json_put_obj(lif_obj, "spec"), "id", lif.lif_uuid);
        queues = json_put_arr(lif_obj, "queue", JSON_EMPTY_TEXT);
    }
    const uint64_t profiles = lif.desc.dcqcn_profile_addr;
    uint32_t counts[std::size(k_types)] = {};
    auto q = std::make_unique<rdma_qstate_s>();
    for (size_t t = 0; t < std::size(k_types); t++) {
        const uint32_t type = k_types[t];
        if (req.queue_type != RDMA_QTYPE_ALL && req.queue_type != type) continue;
        const queue_info_s& table = info[type];
        const auto one = [&](uint32_t id) {
            if (!selected(type, id, table, req)) return;
            *q = {};
            q->id = id;
            q->type = type;
            switch (type) {
                case RDMA_QTYPE_ADMIN: rdma_aq_state_read(id, &table, false, false, true, q.get()); break;
                case RDMA_QTYPE_SEND: rdma_sq_state_read(id, &table, profiles, false, false, true, q.get()); break;
                default: rdma_rq_state_read(id, &table, profiles, false, false, true, q.get()); break;
            }
            if (req.json) {
                generate_lif_rdma_stats_json_output(*q, json_put_obj(queues, ""));
            } else {
                print_lif_rdma_stats(card, lif, &req.drop, *q, rsp.output);
            }
            counts[t]++;
        };
        // With an id, only that queue can be selected: no other record is read.
        if (req.queue_id == UINT32_MAX) {
            for (uint32_t id = 1; id < table.num_entries; id++) one(id);
        } else if (req.queue_id >= 1 && req.queue_id < table.num_entries) {
            one(req.queue_id);
        }
    }
    if (req.json) return;
    rsp.count = counts[0] + counts[1] + counts[2];
    std::string& out = rsp.output;
    rdma_line_append(out, "Number of admin queues      : %u\n", counts[0]);
    rdma_line_append(out, "Number of send queues       : %u\n", counts[1]);
    rdma_line_append(out, "Number of receive queues    : %u\n", counts[2]);
    out += "Numer of completion queues : 0\n";
}

}  // namespace

void print_lif_rdma_stats(const card_s& card, const jvx_lif_info_s& lif, const bool* drop, const rdma_qstate_s& q,
                          std::string& out) {
    print_nic_lif_header(card, lif, out);
    out.append(k_separator, '-');
    out.push_back('\n');
    rdma_line_append(out, "%-62s : %s\n", "Queue type", qtype_to_str(static_cast<uint8_t>(q.type)));
    rdma_line_append(out, "%-62s : %u\n", "Queue id", q.id);
    switch (q.type) {
        case RDMA_QTYPE_ADMIN:
            if (*drop) break;
            for (size_t i = 0; i < std::size(k_aq_stats); i++) {
                uint64_t v;
                memcpy(&v, reinterpret_cast<const uint8_t*>(&q.aq.stats) + i * sizeof(uint64_t), sizeof(v));
                stat_line(out, k_aq_stats[i].label, v);
            }
            break;
        case RDMA_QTYPE_SEND:
            if (!*drop) print_qp_requester_stats(q.sq.stats, 0, out, "");
            break;
        case RDMA_QTYPE_RECV:
            if (*drop) {
                stat_line(out, "Number of maximum recirculation exceeded packet drops",
                          rdma_stat_at(&q.rq.stats, k_rq_recirc_drop));
                stat_line(out, "Number of backtrack drops of READ/ATOMIC duplicate pkts",
                          rdma_stat_at(&q.rq.stats, k_rq_backtrack_drop));
            } else {
                print_qp_responder_stats(q.rq.stats, 0, out, "");
            }
            break;
        case RDMA_QTYPE_COMPLETION: break;
        default: return;
    }
    out.push_back('\n');
}

void generate_lif_rdma_stats_json_output(const rdma_qstate_s& q, json_obj_s* obj) {
    json_obj_s* conf = json_put_obj(obj, "spec");
    json_put(conf, "type", qtype_to_str(static_cast<uint8_t>(q.type)));
    put_num(conf, "id", q.id);
    json_obj_s* stats = json_put_obj(obj, "statistics");
    switch (q.type) {
        case RDMA_QTYPE_SEND: generate_sq_stats_json_output(q.sq.stats, stats); break;
        case RDMA_QTYPE_RECV: {
            json_obj_s* drop = json_put_obj(stats, "drop_rx");
            put_num(drop, "max_recirculation_exceeded_packet_drop", rdma_stat_at(&q.rq.stats, k_rq_recirc_drop));
            put_num(drop, "backtrack_drops_of_read_atomic_duplicate_pkt",
                    rdma_stat_at(&q.rq.stats, k_rq_backtrack_drop));
            generate_rq_stats_json_output(q.rq.stats, stats);
            break;
        }
        case RDMA_QTYPE_ADMIN:
            for (size_t i = 0; i < std::size(k_aq_stats); i++) {
                uint64_t v;
                memcpy(&v, reinterpret_cast<const uint8_t*>(&q.aq.stats) + i * sizeof(uint64_t), sizeof(v));
                put_num(stats, k_aq_stats[i].key, v);
            }
            break;
        default: break;
    }
}

int32_t card_rdma_queue_stats_get(const card_s& card, const rdma_q_stats_get_req_s& req, rdma_q_stats_get_rsp_s* rsp) {
    if (req.json) rsp->json.begin(card, !req.lifs.empty());
    bool failed = false;
    for (const jvx_lif_info_s& lif : req.lifs) {
        if (!lif.rdma_enabled) continue;
        rdma_lif_q_get_rsp_s& r = rsp->lif_rsps.emplace_back();
        lif_q_stats_get(card, lif, req, r, req.json ? rsp->json.lif_add() : nullptr);
        failed = failed || r.status != 0;
    }
    if (req.json) rsp->json.end(failed);
    return failed ? -1 : 0;
}
