#include "commands/rdma/rdma_queue_get.h"

#include <charconv>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "base/card_prefix.h"
#include "commands/rdma/rdma_qstate.h"
#include "commands/rdma/rdma_qstate_dump.h"
#include "commands/rdma/rdma_qstate_names.h"
#include "commands/rdma/rdma_qstate_print.h"
#include "commands/rdma/rdma_qstate_read.h"
#include "commands/rdma/rdma_queue_view.h"
#include "commands/rdma/rdma_text.h"

namespace {

constexpr size_t k_separator = 105;

constexpr rdma_field_ref_s k_cq_total = rdma_field(k_rdma_cq_record, "total");
constexpr rdma_field_ref_s k_cq_rings[][2] = {
    {rdma_field(k_rdma_cq_record, "ring0.pi"), rdma_field(k_rdma_cq_record, "ring0.ci")},
    {rdma_field(k_rdma_cq_record, "ring1.pi"), rdma_field(k_rdma_cq_record, "ring1.ci")},
    {rdma_field(k_rdma_cq_record, "ring2.pi"), rdma_field(k_rdma_cq_record, "ring2.ci")},
};

// The walk of one type: its name in the counts, first id and JSON key.
struct qtype_walk_s {
    uint32_t type;
    uint32_t first_id;
    const char* key;
};
constexpr qtype_walk_s k_walks[] = {
    {RDMA_QTYPE_ADMIN, 1, "admin_queue"},
    {RDMA_QTYPE_SEND, 1, "send_queue"},
    {RDMA_QTYPE_RECV, 1, "receive_queue"},
    {RDMA_QTYPE_COMPLETION, 0, "completion_queue"},
};

void put_num(json_obj_s* obj, std::string_view key, uint64_t v) {
    char text[24];
    const auto end = std::to_chars(text, text + sizeof(text), v).ptr;
    json_put(obj, key, std::string_view(text, static_cast<size_t>(end - text)));
}

void put_flag(json_obj_s* obj, std::string_view key, bool v) { json_put(obj, key, v ? "true" : "false"); }

// A completion queue has no filter of the shared ones: it is listed while it
// has rings, and with in-progress only while one of them has work pending.
bool cq_filter_match(uint32_t id, const queue_info_s& cq, const rdma_q_state_sel_s& sel) {
    if (sel.error_disabled) return false;
    uint8_t rec[RDMA_CQ_RECORD_SIZE];
    rdma_record_read(rdma_record_addr(cq, id), rec, sizeof(rec));
    if (rdma_get(rec, k_cq_total) == 0) return false;
    if (sel.state_reset || sel.state_error) return false;
    if (sel.state_in_progress) {
        for (const auto& ring : k_cq_rings) {
            if (rdma_get(rec, ring[0]) != rdma_get(rec, ring[1])) return true;
        }
        return false;
    }
    return true;
}

bool selected(uint32_t type, uint32_t id, const queue_info_s& table, const rdma_q_get_req_s& req) {
    if (req.queue_id != UINT32_MAX) return id == req.queue_id;
    switch (type) {
        case RDMA_QTYPE_ADMIN: return !req.error_disabled && req.state_all && rdma_aq_filter_match(id, table);
        case RDMA_QTYPE_SEND: return rdma_sq_filter_match(id, table, req);
        case RDMA_QTYPE_RECV: return rdma_rq_filter_match(id, table, req);
        default: return cq_filter_match(id, table, req);
    }
}

void rq_conf_json(uint32_t id, const rdma_rq_conf_s& s, json_obj_s* conf) {
    put_num(conf, "queue_id", id);
    put_num(conf, "protection_domain", s.pd);
    put_num(conf, "destination_queue_pair", s.dst_qp);
    put_num(conf, "num_local_ring", s.total);
    put_num(conf, "num_host_ring", s.host);
    json_obj_s* rings = json_put_obj(json_put_obj(conf, "queue_ring_spec"), "ring");
    for (size_t r = 0; r < 4; r++) {
        json_obj_s* ring = json_put_obj(rings, "");
        put_num(ring, "ring_id", s.rings[r].ring_id);
        put_num(ring, "class_of_service", s.rings[r].cos);
    }
    put_num(conf, "work_queue_entry_size", s.log_wqe_size);
    put_num(conf, "max_num_work_queue_entry", s.log_num_wqes);
    put_num(conf, "path_mtu", s.log_pmtu);
    put_num(conf, "cq_id", s.cq_id);
    json_put(conf, "congestion_control_protocol", congestion_mgmt_type_to_str(s.congestion_mgmt_type));
    put_num(conf, "dcqcn_profile_id", s.dcqcn_cfg_id);
}

void aq_json(uint32_t id, const rdma_qstate_s& q, json_obj_s* conf, json_obj_s* status) {
    put_num(conf, "queue_id", id);
    put_num(conf, "completion_queue_id", q.aq.conf.cq_id);
    put_num(conf, "work_queue_entry_size", q.aq.conf.log_wqe_size);
    put_num(conf, "maximum_num_work_queue_entries", q.aq.conf.log_num_wqes);
    put_num(conf, "uplink_port_for_no_drop_class", q.aq.conf.uplink_num);
    put_flag(conf, "debug", q.aq.conf.debug);
    put_num(status, "queue_base_address", q.aq.status.phy_base_addr);
    put_num(status, "completion_queue_id", q.aq.status.cq_id);
    put_num(status, "completion_queue_address", q.aq.status.cqcb_addr);
}

void cq_json(uint32_t id, const rdma_qstate_s& q, json_obj_s* conf, json_obj_s* status) {
    const rdma_cq_conf_s& s = q.cq.conf;
    put_num(conf, "queue_id", id);
    put_num(conf, "event_queue_id", s.event_queue_id);
    put_num(conf, "work_queue_entry_size", s.log_wqe_size);
    put_num(conf, "max_num_work_queue_entry", s.log_num_wqes);
    put_num(conf, "num_local_ring", s.total);
    put_num(conf, "num_host_ring", s.host);
    put_flag(conf, "wake_up_datapath_thread", s.wake_up_datapath_thread);
    put_num(conf, "wake_up_lif_id", s.wake_up_lif_id);
    json_put(conf, "wake_up_queue_type", qtype_to_str(s.wake_up_queue_type));
    put_num(conf, "wake_up_queue_id", s.wake_up_queue_id);
    put_num(conf, "wake_up_ring_id", s.wake_up_ring_id);
    const rdma_cq_status_s& st = q.cq.status;
    json_obj_s* rings = json_put_obj(json_put_obj(status, "queue_ring_status"), "ring");
    for (uint32_t r = 0; r < st.num_ring && r < RDMA_CQ_RINGS; r++) {
        json_obj_s* ring = json_put_obj(rings, "");
        put_num(ring, "id", r);
        put_num(ring, "producer_index", st.ring_status[r].pi);
        put_num(ring, "consumer_index", st.ring_status[r].ci);
    }
    put_flag(status, "queue_full", st.queue_full);
}

struct q_walk_s {
    const card_s& card;
    const jvx_lif_info_s& lif;
    const rdma_q_get_req_s& req;
    const queue_info_s* info;
    rdma_lif_q_get_rsp_s& rsp;
    rdma_qstate_s q;

    void read(uint32_t type, uint32_t id, bool conf, bool status) {
        q = {};
        q.id = id;
        q.type = type;
        const queue_info_s* table = &info[type];
        const uint64_t profiles = lif.desc.dcqcn_profile_addr;
        switch (type) {
            case RDMA_QTYPE_ADMIN: rdma_aq_state_read(id, table, conf, status, false, &q); break;
            case RDMA_QTYPE_SEND: rdma_sq_state_read(id, table, profiles, conf, status, false, &q); break;
            case RDMA_QTYPE_RECV: rdma_rq_state_read(id, table, profiles, conf, status, false, &q); break;
            default: rdma_cq_state_read(id, table, conf, status, &q); break;
        }
    }

    void raw(uint32_t type, uint32_t id) {
        const queue_info_s& table = info[type];
        std::string& out = rsp.output;
        if (type == RDMA_QTYPE_ADMIN) return dump_aq_record(card, lif, id, table.base_addr, table.entry_size, out);
        const rdma_qstate_record_s& layout = type == RDMA_QTYPE_SEND   ? k_rdma_sq_record
                                             : type == RDMA_QTYPE_RECV ? k_rdma_rq_record
                                                                       : k_rdma_cq_record;
        uint8_t rec[RDMA_SQ_RECORD_SIZE];
        rdma_record_read(rdma_record_addr(table, id), rec, layout.size);
        print_nic_lif_header(card, lif, out);
        out.append(k_separator, '-');
        out.push_back('\n');
        char line[256];
        if (type == RDMA_QTYPE_SEND) return dump_sq_record(rec, line, out);
        if (type == RDMA_QTYPE_RECV) return dump_rq_record(rec, line, out);
        // The completion record's named fields, under their own names.
        std::string path;
        dump_block(k_rdma_cq_record.blocks[0], rec, path, line, out);
    }

    void json(uint32_t type, uint32_t id, json_obj_s* array) {
        read(type, id, true, true);
        json_obj_s* obj = json_put_obj(array, "");
        json_obj_s* conf = json_put_obj(obj, "spec");
        json_obj_s* status = json_put_obj(obj, "status");
        switch (type) {
            case RDMA_QTYPE_ADMIN: aq_json(id, q, conf, status); break;
            case RDMA_QTYPE_SEND:
                generate_queue_conf_json_output(id, q.sq.conf, conf);
                generate_sq_status_json_output(q.sq.status, status);
                break;
            case RDMA_QTYPE_RECV:
                rq_conf_json(id, q.rq.conf, conf);
                generate_rq_status_json_output(q.rq.status, status);
                break;
            default: cq_json(id, q, conf, status); break;
        }
    }

    void text(uint32_t type, uint32_t id) {
        // The summary shows the counts alone: nothing of the queue to read.
        if (req.summary) return;
        read(type, id, !req.status, req.status);
        print_rdma_queue_detail(card, lif, &req.status, &req.summary, q, rsp.output);
    }

    uint32_t walk(const qtype_walk_s& w, json_obj_s* lif_obj) {
        json_obj_s* array = req.json ? json_put_arr(lif_obj, w.key, JSON_EMPTY_TEXT) : nullptr;
        const queue_info_s& table = info[w.type];
        uint32_t count = 0;
        const auto one = [&](uint32_t id) {
            if (!selected(w.type, id, table, req)) return;
            if (req.raw) {
                raw(w.type, id);
            } else if (req.json) {
                json(w.type, id, array);
            } else {
                text(w.type, id);
            }
            count++;
        };
        if (req.queue_id == UINT32_MAX) {
            for (uint32_t id = w.first_id; id < table.num_entries; id++) one(id);
        } else if (req.queue_id >= w.first_id && req.queue_id < table.num_entries) {
            one(req.queue_id);
        }
        return count;
    }
};

}  // namespace

int32_t card_rdma_lif_queue_get(const card_s& card, const jvx_lif_info_s& lif, const rdma_q_get_req_s& req,
                                rdma_lif_q_get_rsp_s* rsp, json_obj_s* lif_obj) {
    if (!lif.rdma_enabled) return 0;
    queue_info_s info[RDMA_QTYPES] = {};
    const int32_t rc = rdma_get_lif_qstate(static_cast<uint16_t>(lif.lif_id), info);
    if (rc != RDMA_QSTATE_OK) {
        rsp->status = -1;
        rsp->error = nic_lif_error_msg(card, lif.lif_uuid, static_cast<uint16_t>(lif.lif_id),
                                       "Failed to get lif qstate " + std::to_string(lif.lif_id) + ", err " +
                                           std::to_string(rc) + "\n");
        return -1;
    }
    if (req.json) json_put(lif_obj, "id", lif.lif_uuid);
    q_walk_s walk{card, lif, req, info, *rsp, {}};
    uint32_t counts[std::size(k_walks)] = {};
    for (size_t t = 0; t < std::size(k_walks); t++) {
        if (req.queue_type == k_walks[t].type || req.queue_type == RDMA_QTYPE_ALL) {
            counts[t] = walk.walk(k_walks[t], lif_obj);
        }
    }
    if (req.json) return 0;
    rsp->count = counts[0] + counts[1] + counts[2] + counts[3];
    std::string& out = rsp->output;
    if (req.summary) {
        print_nic_lif_header(card, lif, out);
    } else {
        out.push_back('\n');
    }
    rdma_line_append(out, "Number of admin queues      : %u\n", counts[0]);
    rdma_line_append(out, "Number of send queues       : %u\n", counts[1]);
    rdma_line_append(out, "Number of receive queues    : %u\n", counts[2]);
    rdma_line_append(out, "Number of completion queues : %u\n", counts[3]);
    return 0;
}

int32_t card_rdma_queue_get(const card_s& card, const rdma_q_get_req_s& req, rdma_q_get_rsp_s* rsp) {
    if (req.json) rsp->json.begin(card, !req.lifs.empty());
    bool failed = false;
    for (const jvx_lif_info_s& lif : req.lifs) {
        if (!lif.rdma_enabled) continue;
        rdma_lif_q_get_rsp_s& r = rsp->lif_rsps.emplace_back();
        r.status = card_rdma_lif_queue_get(card, lif, req, &r, req.json ? rsp->json.lif_add() : nullptr);
        failed = failed || r.status != 0;
    }
    if (req.json) rsp->json.end(failed);
    return failed ? -1 : 0;
}
