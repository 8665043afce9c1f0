/*
 * Reads the selected RDMA queues of each LIF and prints them. card_rdma_lif_queue_get loads the
 * LIF's queue-state map, which gives one queue_info_s per type. q_walk_s then walks the requested
 * types in k_walks order, tests each id with selected(), and appends either a raw record copy or a
 * parsed rdma_qstate_s while counting the matches. rdma_queue_lif_row prints the result
 * afterwards, and its JSON branch relies on queues having been appended grouped by type in that
 * same walk order.
 */
#include "commands/rdma/rdma_queue_get.h"

#include <iterator>
#include <string>

#include "base/card_prefix.h"
#include "commands/rdma/rdma_qstate.h"
#include "commands/rdma/rdma_qstate_dump.h"
#include "commands/rdma/rdma_qstate_names.h"
#include "commands/rdma/rdma_qstate_print.h"
#include "commands/rdma/rdma_qstate_read.h"
#include "commands/rdma/rdma_queue_view.h"

namespace {

// The completion record's total, which is zero for a completion queue with no rings.
constexpr rdma_field_ref_s k_cq_total = rdma_field(k_rdma_cq_record, "total");
// The two fields of each of the three rings. cq_filter_match treats a ring as busy when they
// differ.
constexpr rdma_field_ref_s k_cq_rings[][2] = {
    {rdma_field(k_rdma_cq_record, "ring0.pi"), rdma_field(k_rdma_cq_record, "ring0.ci")},
    {rdma_field(k_rdma_cq_record, "ring1.pi"), rdma_field(k_rdma_cq_record, "ring1.ci")},
    {rdma_field(k_rdma_cq_record, "ring2.pi"), rdma_field(k_rdma_cq_record, "ring2.ci")},
};

// The walk of one type: its name in the counts, first id and JSON key.
struct qtype_walk_s {
    // Index into the LIF's queue_info_s table and the value matched against queue_type.
    uint32_t type;
    // Ids below this are never walked: admin, send and receive start at 1, completion at 0.
    uint32_t first_id;
    const char* key;
};
// The order here fixes the walk order, the slots of counts and walked, and the order of the JSON
// lists.
constexpr qtype_walk_s k_walks[] = {
    {RDMA_QTYPE_ADMIN, 1, "admin_queue"},
    {RDMA_QTYPE_SEND, 1, "send_queue"},
    {RDMA_QTYPE_RECV, 1, "receive_queue"},
    {RDMA_QTYPE_COMPLETION, 0, "completion_queue"},
};

// Gives the record description whose size the raw read uses; any type that is not admin, send or
// receive gets the completion record.
const rdma_qstate_record_s& record_layout(uint32_t type) {
    switch (type) {
        case RDMA_QTYPE_ADMIN: return k_rdma_aq_record;
        case RDMA_QTYPE_SEND: return k_rdma_sq_record;
        case RDMA_QTYPE_RECV: return k_rdma_rq_record;
        default: return k_rdma_cq_record;
    }
}

// A completion queue has no filter of the shared ones: it is listed while it
// has rings, and with in-progress only while one of them has work pending.
bool cq_filter_match(uint32_t id, const queue_info_s& cq, const rdma_q_state_sel_s& sel) {
    // An error-disabled filter never matches a completion queue.
    if (sel.error_disabled) return false;
    uint8_t rec[RDMA_CQ_RECORD_SIZE];
    // Copies the queue's record out of card memory before any field is tested.
    rdma_record_read(rdma_record_addr(cq, id), rec, sizeof(rec));
    // A queue without rings is left out under every filter.
    if (rdma_get(rec, k_cq_total) == 0) return false;
    // The reset and error filters never match a completion queue that has rings.
    if (sel.state_reset || sel.state_error) return false;
    // In-progress passes as soon as one ring's two fields differ. For example, ring1 at 5 and 3
    // passes even when the other rings are equal.
    if (sel.state_in_progress) {
        for (const auto& ring : k_cq_rings) {
            if (rdma_get(rec, ring[0]) != rdma_get(rec, ring[1])) return true;
        }
        return false;
    }
    // With no state filter set, every completion queue with rings is listed.
    return true;
}

bool selected(uint32_t type, uint32_t id, const queue_info_s& table, const rdma_q_get_req_s& req) {
    // An explicit id overrides every state and error filter.
    if (req.queue_id != UINT32_MAX) return id == req.queue_id;
    switch (type) {
        // Admin queues are listed only under the all-states filter, never with error_disabled, and
        // only if rdma_aq_filter_match passes.
        case RDMA_QTYPE_ADMIN: return !req.error_disabled && req.state_all && rdma_aq_filter_match(id, table);
        case RDMA_QTYPE_SEND: return rdma_sq_filter_match(id, table, req);
        case RDMA_QTYPE_RECV: return rdma_rq_filter_match(id, table, req);
        // Any type other than admin, send or receive is filtered as a completion queue.
        default: return cq_filter_match(id, table, req);
    }
}

// Holds references to the LIF, the request, the per-type table array and the response, so it must
// not outlive any of them.
struct q_walk_s {
    const jvx_lif_info_s& lif;
    const rdma_q_get_req_s& req;
    const queue_info_s* info;
    rdma_lif_queues_s& rsp;

    // Appends the entry before filling it, so a queue is listed even when its reader fills little.
    // conf and status choose which parts are read.
    void read(uint32_t type, uint32_t id, bool conf, bool status) {
        rdma_qstate_s& q = rsp.queues.emplace_back();
        q.id = id;
        q.type = type;
        const queue_info_s* table = &info[type];
        // Only the send and receive readers take the LIF's DCQCN profile address.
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
        rdma_queue_raw_s& r = rsp.raws.emplace_back();
        r.type = type;
        r.id = id;
        // Reads exactly the byte count of the type's record into the stored copy.
        rdma_record_read(rdma_record_addr(table, id), r.rec, record_layout(type).size);
    }

    uint32_t walk(const qtype_walk_s& w) {
        const queue_info_s& table = info[w.type];
        uint32_t count = 0;
        // Every selected queue is counted, whatever the mode, including the summary that reads
        // nothing.
        const auto one = [&](uint32_t id) {
            if (!selected(w.type, id, table, req)) return;
            if (req.raw) {
                raw(w.type, id);
            } else if (req.json) {
                // JSON prints both the spec and the status, so both are read.
                read(w.type, id, true, true);
            } else if (!req.summary) {
                // The summary shows the counts alone: nothing of the queue to read.
                read(w.type, id, !req.status, req.status);
            }
            count++;
        };
        // Without an id, walks first_id up to num_entries minus one. For example, a send table of
        // 4 entries gives ids 1, 2 and 3.
        if (req.queue_id == UINT32_MAX) {
            for (uint32_t id = w.first_id; id < table.num_entries; id++) one(id);
        } else if (req.queue_id >= w.first_id && req.queue_id < table.num_entries) {
            one(req.queue_id);
        }
        return count;
    }
};

// Prints the LIF header, then the record in a layout chosen by type.
void raw_fields(out_fields_s& out, const card_s& card, const jvx_lif_info_s& lif, const rdma_queue_raw_s& r) {
    rdma_queue_block_head(out, card, lif);
    switch (r.type) {
        case RDMA_QTYPE_ADMIN: dump_record(out, k_rdma_aq_record, r.rec); break;
        case RDMA_QTYPE_SEND: dump_sq_record(out, r.rec); break;
        case RDMA_QTYPE_RECV: dump_rq_record(out, r.rec); break;
        // The completion record's named fields, under their own names.
        default: dump_block(out, k_rdma_cq_record.blocks[0], r.rec, ""); break;
    }
}

}  // namespace

int32_t card_rdma_lif_queue_get(const card_s& card, const jvx_lif_info_s& lif, const rdma_q_get_req_s& req,
                                rdma_lif_queues_s* rsp) {
    // The LIF is copied first, so even a failed or non-RDMA result keeps its identity.
    rsp->lif = lif;
    // read stays false here, so rdma_queue_lif_row prints nothing for this LIF.
    if (!lif.rdma_enabled) return 0;
    queue_info_s info[RDMA_QTYPES] = {};
    const int32_t rc = rdma_get_lif_qstate(static_cast<uint16_t>(lif.lif_id), info);
    // On failure read stays false, and only status and error tell the story.
    if (rc != RDMA_QSTATE_OK) {
        rsp->status = -1;
        rsp->error = nic_lif_error_msg(card, lif.lif_uuid, static_cast<uint16_t>(lif.lif_id),
                                       "Failed to get lif qstate " + std::to_string(lif.lif_id) + ", err " +
                                           std::to_string(rc) + "\n");
        return -1;
    }
    // Marks the LIF as printable, even when no queue matches.
    rsp->read = true;
    q_walk_s walk{lif, req, info, *rsp};
    for (size_t t = 0; t < std::size(k_walks); t++) {
        // Only the requested type is walked, or every type for RDMA_QTYPE_ALL. walked tells the
        // JSON writer which lists to open.
        if (req.queue_type == k_walks[t].type || req.queue_type == RDMA_QTYPE_ALL) {
            rsp->walked[t] = true;
            rsp->counts[t] = walk.walk(k_walks[t]);
        }
    }
    // JSON reports no count: its text is never shown.
    if (!req.json) rsp->count = rsp->counts[0] + rsp->counts[1] + rsp->counts[2] + rsp->counts[3];
    return 0;
}

int32_t card_rdma_queue_get(const card_s& card, const rdma_q_get_req_s& req, rdma_q_get_rsp_s* rsp) {
    // Each LIF's return code is stored as that LIF's own status.
    return rdma_lifs_read(req.lifs, rsp, [&](const jvx_lif_info_s& lif, rdma_lif_queues_s* r) {
        r->status = card_rdma_lif_queue_get(card, lif, req, r);
    });
}

void rdma_queue_lif_row(out_fields_s& out, const card_s& card, const rdma_q_get_req_s& req,
                        const rdma_lif_queues_s& lif) {
    // LIFs that are not RDMA-enabled, or whose map could not be read, print nothing.
    if (!lif.read) return;
    if (!out_is_text(out)) {
        out_field(out, nullptr, "id", lif.lif.lif_uuid);
        // One iterator runs across all the types: each list takes the run of queues of its type,
        // and a walked type with no queues yields an empty list.
        auto q = lif.queues.begin();
        for (size_t t = 0; t < std::size(k_walks); t++) {
            if (!lif.walked[t]) continue;
            const out_list_s list = out_list(out, {.key = k_walks[t].key});
            for (; q != lif.queues.end() && q->type == k_walks[t].type; ++q) {
                out_item(out, list, [&] { rdma_queue_fields(out, card, lif.lif, req.status, false, *q); });
            }
        }
        return;
    }
    // Raw dumps come first. In raw mode the queues are empty, so only the counts follow.
    for (const rdma_queue_raw_s& r : lif.raws) raw_fields(out, card, lif.lif, r);
    // With JSON, the LIF's text is its raw dumps alone.
    if (req.json) return;
    // In summary mode each call prints nothing.
    for (const rdma_qstate_s& q : lif.queues) rdma_queue_fields(out, card, lif.lif, req.status, req.summary, q);
    // The summary prints the LIF header once, without its rule, above the counts. The other modes
    // separate the counts with a blank line.
    if (req.summary) {
        rdma_queue_block_head(out, card, lif.lif, false);
    } else {
        out_textf(out, "\n");
    }
    // Counts are read by walk slot, and a type that was not walked shows 0.
    out_textf(out, "Number of admin queues      : %u\n", lif.counts[0]);
    out_textf(out, "Number of send queues       : %u\n", lif.counts[1]);
    out_textf(out, "Number of receive queues    : %u\n", lif.counts[2]);
    out_textf(out, "Number of completion queues : %u\n", lif.counts[3]);
}
