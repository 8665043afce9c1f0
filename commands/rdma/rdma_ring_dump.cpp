/*
 * Finds the rings of one or every queue of a type on each requested LIF and hands each ring to
 * rdma_queue_ring_wqe_dump. card_rdma_queue_ring_dump runs rdma_queue_ring_locate once per LIF.
 * That call reads the LIF's queue state, writes a header, then passes the type's queue_info_s to
 * one walk of locate_s. Each walk reads a queue's record from card memory and checks that the
 * queue is active. It takes the ring's entry count, entry size and indices from record fields, and
 * the ring's base from the translation table (ring 0) or from the record itself (ring 1).
 */
#include "commands/rdma/rdma_ring_dump.h"

#include "base/card_prefix.h"
#include "base/text_field.h"
#include "cardmsg/jvx_rdma_qstate_msg.h"
#include "commands/rdma/rdma_key_table.h"
#include "commands/rdma/rdma_qstate.h"
#include "commands/rdma/rdma_qstate_names.h"
#include "commands/rdma/rdma_text.h"

namespace {

// Completion-record fields: cq_active and host decide whether a ring is dumped, va2pa_key finds
// the ring in the translation table, and the two logs give the entry count and entry size.
constexpr rdma_field_ref_s k_cq_host = rdma_field(k_rdma_cq_record, "host");
constexpr rdma_field_ref_s k_cq_va2pa_key = rdma_field(k_rdma_cq_record, "va2pa_key");
constexpr rdma_field_ref_s k_cq_active = rdma_field(k_rdma_cq_record, "cq_active");
constexpr rdma_field_ref_s k_cq_log_wqe_size = rdma_field(k_rdma_cq_record, "log_wqe_size");
constexpr rdma_field_ref_s k_cq_log_num_wqes = rdma_field(k_rdma_cq_record, "log_num_wqes");

// Receive-record fields: state and host decide whether a ring is dumped, va2pa_key locates ring 0,
// and log_rsq_size with qkey_or_rsq_base_addr give ring 1's size and base.
constexpr rdma_field_ref_s k_rq_host = rdma_field(k_rdma_rq_record, "rqcb0.q.host");
constexpr rdma_field_ref_s k_rq_log_wqe_size = rdma_field(k_rdma_rq_record, "rqcb0.log_wqe_size");
constexpr rdma_field_ref_s k_rq_log_num_wqes = rdma_field(k_rdma_rq_record, "rqcb0.log_num_wqes");
constexpr rdma_field_ref_s k_rq_state = rdma_field(k_rdma_rq_record, "rqcb0.state");
constexpr rdma_field_ref_s k_rq_va2pa_key = rdma_field(k_rdma_rq_record, "rqcb1.va2pa_key");
constexpr rdma_field_ref_s k_rq_log_rsq_size = rdma_field(k_rdma_rq_record, "rqcb1.log_rsq_size");
constexpr rdma_field_ref_s k_rq_rsq_base = rdma_field(k_rdma_rq_record, "rqcb1.qkey_or_rsq_base_addr");

// Send-record fields: ring 0 is described like the receive queue's ring 0, while ring 1's base,
// size and both indices come from their own sqcb1 fields.
constexpr rdma_field_ref_s k_sq_host = rdma_field(k_rdma_sq_record, "sqcb0.q.host");
constexpr rdma_field_ref_s k_sq_state = rdma_field(k_rdma_sq_record, "sqcb0.state");
constexpr rdma_field_ref_s k_sq_va2pa_key = rdma_field(k_rdma_sq_record, "sqcb0.va2pa_key");
constexpr rdma_field_ref_s k_sq_log_num_wqes = rdma_field(k_rdma_sq_record, "sqcb0.log_num_wqes");
constexpr rdma_field_ref_s k_sq_log_wqe_size = rdma_field(k_rdma_sq_record, "sqcb0.log_wqe_size");
constexpr rdma_field_ref_s k_sq_rrq_pindex = rdma_field(k_rdma_sq_record, "sqcb1.rrq_pindex");
constexpr rdma_field_ref_s k_sq_rrq_cindex = rdma_field(k_rdma_sq_record, "sqcb1.rrq_cindex");
constexpr rdma_field_ref_s k_sq_rrq_base = rdma_field(k_rdma_sq_record, "sqcb1.rrq_base_addr");
constexpr rdma_field_ref_s k_sq_log_rrq_size = rdma_field(k_rdma_sq_record, "sqcb1.log_rrq_size");

// Ring bases kept in 8-byte units.
constexpr uint64_t k_ring_base_unit = 8;
// Entry sizes of the rings whose records name none.
constexpr uint32_t k_rrq_wqe_log = 6;
// 64 bytes per entry; the log is kept as well because the too-large error adds it to the ring's
// log to print a byte count.
constexpr uint32_t k_rrq_wqe_size = 1u << k_rrq_wqe_log;
constexpr uint32_t k_rsq_wqe_size = 32;

// A queue_id of all ones means every queue of the type, matching the request's default.
constexpr uint32_t k_all = UINT32_MAX;

// A ring's indices as the WQE dump takes them: the field's first byte plus
// 256 times its second (the card keeps them the other way round).
struct ring_index_s {
    uint16_t ci;
    uint16_t pi;
};
// Each 16-bit index from rdma_ring_pair is byte-swapped, so a stored 0x3412 becomes 0x1234.
ring_index_s ring_index(const uint8_t* rec, uint32_t size, uint32_t ring) {
    const rdma_ring_pair_s r = rdma_ring_pair(rec, size, ring);
    return {static_cast<uint16_t>(r.ci << 8 | r.ci >> 8), static_cast<uint16_t>(r.pi << 8 | r.pi >> 8)};
}

// For example, a log of 10 gives 1024 entries.
uint32_t pow2(uint64_t log) { return 1u << log; }  // the 5-bit log fields stay below 32

// 2^e in decimal, e past 64 too.
std::string pow2_text(uint32_t e) {
    std::string d = "1";  // least significant digit first
    // Doubles the digit string e times, carrying upward; with e = 4 it goes 1, 2, 4, 8, then "61",
    // which reverses to 16.
    for (uint32_t i = 0; i < e; i++) {
        int carry = 0;
        for (char& c : d) {
            const int v = (c - '0') * 2 + carry;
            c = static_cast<char>('0' + v % 10);
            carry = v / 10;
        }
        if (carry) d.push_back(static_cast<char>('0' + carry));
    }
    return std::string(d.rbegin(), d.rend());
}

// The queues of the type to visit: 1 to count - 1, or only queue_id.
struct queue_range_s {
    uint32_t first, end;
};
// Queue 0 is never visited. An id of 0, or one at or past num_entries, gives an empty range, so
// the walk dumps nothing, writes no error and returns 0. With num_entries 4, k_all visits 1, 2 and
// 3.
queue_range_s queues_of(const queue_info_s& info, uint32_t queue_id) {
    if (queue_id == k_all) return {1, info.num_entries};
    if (queue_id == 0 || queue_id >= info.num_entries) return {0, 0};
    return {queue_id, queue_id + 1};
}

// Ties one LIF's request to its result for the three walks; it holds only references, so it must
// not outlive the rdma_queue_ring_locate call that builds it.
struct locate_s {
    const card_s& card;
    const lif_key_table_get_req_s& lif;
    const rdma_queue_ring_dump_req_s& req;
    rdma_lif_ring_dump_rsp_s* result;

    // Appends, so every failure of the LIF collects in one error text, each with the card and LIF
    // prefix.
    void error(const std::string& text) const {
        result->error += nic_lif_error_msg(card, lif.lif_uuid, lif.lif_id, text);
    }
    int32_t dump(uint8_t qtype, const char* title, uint32_t ring_type, uint64_t base, uint32_t count, uint32_t size,
                 ring_index_s index) const {
        return rdma_queue_ring_wqe_dump(card, lif.lif_uuid, lif.lif_id, qtype, title, ring_type, base, count, size,
                                        index.ci, index.pi, req, result);
    }

    // An inactive queue stops the walk at -1. A queue without host rings, or one with no
    // translation entry, marks -1 and the walk goes on to the next queue.
    int32_t completion(const queue_info_s& cq) const {
        int32_t rc = 0;
        const queue_range_s r = queues_of(cq, req.queue_id);
        for (uint32_t q = r.first; q < r.end; q++) {
            // The buffer is the type's record size, and the same size bounds ring_index's read.
            uint8_t rec[RDMA_CQ_RECORD_SIZE];
            rdma_record_read(rdma_record_addr(cq, q), rec, sizeof(rec));
            const std::string id = std::to_string(q);
            if (rdma_get(rec, k_cq_active) == 0) {
                error("RDMA completion queue id " + id + " is not active\n");
                return -1;
            }
            if (rdma_get(rec, k_cq_host) == 0) {
                error("There are no host rings on completion-queue id " + id + "\n");
                rc = -1;
                continue;
            }
            uint64_t base;
            uint32_t type;
            // The record's va2pa_key picks the translation-table entry, which gives the ring's
            // base address and its ring type.
            if (rdma_ring_xlate_entry_get(lif.xlate_table_base, static_cast<uint32_t>(rdma_get(rec, k_cq_va2pa_key)),
                                          &base, &type) != 0) {
                error("Cannot find completion-queue id " + id + " base address and type\n");
                rc = -1;
                continue;
            }
            // A failure stays the LIF's, whatever later queues do.
            if (dump(RDMA_QTYPE_COMPLETION, "Completion Queue", type, base, pow2(rdma_get(rec, k_cq_log_num_wqes)),
                     pow2(rdma_get(rec, k_cq_log_wqe_size)), ring_index(rec, sizeof(rec), 0)) != 0) {
                rc = -1;
            }
        }
        return rc;
    }

    // ring_id picks the ring: 0 is found through the translation table, 1 is the response queue in
    // card memory, and any other id gives -1 with no error text.
    int32_t receive(const queue_info_s& rq) const {
        int32_t rc = 0;
        const queue_range_s r = queues_of(rq, req.queue_id);
        for (uint32_t q = r.first; q < r.end; q++) {
            uint8_t rec[RDMA_RQ_RECORD_SIZE];
            rdma_record_read(rdma_record_addr(rq, q), rec, sizeof(rec));
            const std::string id = std::to_string(q);
            if (rdma_get(rec, k_rq_state) == 0) {
                error("RDMA receive queue id " + id + " is not active\n");
                return -1;
            }
            if (rdma_get(rec, k_rq_host) == 0) {
                error("There are no host rings on receive-queue id " + id + "\n");
                rc = -1;
                continue;
            }
            int32_t dumped;
            if (req.ring_id == 0) {
                uint64_t base;
                uint32_t type;
                if (rdma_ring_xlate_entry_get(lif.xlate_table_base,
                                              static_cast<uint32_t>(rdma_get(rec, k_rq_va2pa_key)), &base,
                                              &type) != 0) {
                    error("Cannot find receive-queue id " + id + " base address and type\n");
                    rc = -1;
                    continue;
                }
                // log_num_wqes 8 and log_wqe_size 6 give 256 entries of 64 bytes.
                dumped =
                    dump(RDMA_QTYPE_RECV, "Receive Queue - Ring 0", type, base, pow2(rdma_get(rec, k_rq_log_num_wqes)),
                         pow2(rdma_get(rec, k_rq_log_wqe_size)), ring_index(rec, sizeof(rec), 0));
            } else if (req.ring_id == 1) {
                // The response queue lies in card memory where the receive
                // record keeps its base, as the send queue's ring 1 does.
                dumped = dump(RDMA_QTYPE_RECV, "Receive Queue - Ring 1", RDMA_RING_CARD,
                              rdma_get(rec, k_rq_rsq_base) * k_ring_base_unit, pow2(rdma_get(rec, k_rq_log_rsq_size)),
                              k_rsq_wqe_size, ring_index(rec, sizeof(rec), 1));
            } else {
                dumped = -1;
            }
            // A failed dump marks the LIF failed, but the walk goes on to the next queue.
            if (dumped != 0) rc = -1;
        }
        return rc;
    }

    // Unlike the other two walks, every failure returns at once, and a failed dump returns the
    // dump's own code, so later queues are not shown.
    int32_t send(const queue_info_s& sq) const {
        const queue_range_s r = queues_of(sq, req.queue_id);
        for (uint32_t q = r.first; q < r.end; q++) {
            uint8_t rec[RDMA_SQ_RECORD_SIZE];
            rdma_record_read(rdma_record_addr(sq, q), rec, sizeof(rec));
            const std::string id = std::to_string(q);
            if (rdma_get(rec, k_sq_state) == 0) {
                error("RDMA send queue id " + id + " is not active\n");
                return -1;
            }
            int32_t dumped;
            if (req.ring_id == 0) {
                // Only ring 0 needs host rings; ring 1 lies in card memory.
                if (rdma_get(rec, k_sq_host) == 0) {
                    error("There are no host rings for send-queue id " + id + "\n");
                    return -1;
                }
                uint64_t base;
                uint32_t type;
                if (rdma_ring_xlate_entry_get(lif.xlate_table_base,
                                              static_cast<uint32_t>(rdma_get(rec, k_sq_va2pa_key)), &base,
                                              &type) != 0) {
                    error("Cannot find send-queue id " + id + " base address and type\n");
                    return -1;
                }
                dumped =
                    dump(RDMA_QTYPE_SEND, "Send Queue - Ring 0", type, base, pow2(rdma_get(rec, k_sq_log_num_wqes)),
                         pow2(rdma_get(rec, k_sq_log_wqe_size)), ring_index(rec, sizeof(rec), 0));
            } else if (req.ring_id == 1) {
                // A log of 0 means the queue has no ring 1.
                const uint64_t log = rdma_get(rec, k_sq_log_rrq_size);
                if (log == 0) {
                    error("Ring 1 doesn't exist for this send-queue id " + id + "\n");
                    return -1;
                }
                // An 8-bit log: a ring of 2^32 entries or more is no count
                // the dump can take, and far past what it reads.
                if (log >= 32) {
                    // Sets the LIF's status here as well as returning -1.
                    result->status = -1;
                    // A log of 40 prints 2^46 bytes, 70368744177664.
                    error("Ring size " + pow2_text(static_cast<uint32_t>(log) + k_rrq_wqe_log) +
                          " too large for lif\n");
                    return -1;
                }
                // Ring 1's indices come from their own fields and are passed as read, without
                // ring_index's byte swap.
                const ring_index_s index = {static_cast<uint16_t>(rdma_get(rec, k_sq_rrq_cindex)),
                                            static_cast<uint16_t>(rdma_get(rec, k_sq_rrq_pindex))};
                // The base is in 8-byte units, so a field of 0x200 gives card address 0x1000; a
                // log of 4 gives 16 entries of 64 bytes.
                dumped = dump(RDMA_QTYPE_SEND, "Send Queue - Ring 1", RDMA_RING_CARD,
                              rdma_get(rec, k_sq_rrq_base) * k_ring_base_unit, pow2(log), k_rrq_wqe_size, index);
            } else {
                return -1;
            }
            if (dumped != 0) return dumped;
        }
        return 0;
    }
};

}  // namespace

int32_t rdma_queue_ring_locate(const card_s& card, const lif_key_table_get_req_s& lif,
                               const rdma_queue_ring_dump_req_s& req, rdma_lif_ring_dump_rsp_s* result) {
    queue_info_s info[RDMA_QTYPES] = {};
    // If the queue state cannot be read, the error text replaces the result's error rather than
    // being appended, the status is -1, and no header is written.
    if (const int32_t rc = rdma_get_lif_qstate(lif.lif_id, info); rc != RDMA_QSTATE_OK) {
        result->status = -1;
        result->error = nic_lif_qstate_error(card, lif.lif_uuid, lif.lif_id, rc);
        return -1;
    }
    // The header (card uuid and bdf, LIF uuid and id, then a rule of 105 dashes) comes before any
    // queue, so every ring dump follows it.
    rdma_line_append(result->output, "NIC/Lif : %s (%s) / %s (%u)\n", card.uuid.c_str(), card.bdf.c_str(),
                     text_safe(lif.lif_uuid).c_str(), lif.lif_id);
    result->output.append(105, '-').push_back('\n');
    const locate_s l{card, lif, req, result};
    switch (req.queue_type) {
        case RDMA_QTYPE_COMPLETION: return l.completion(info[RDMA_QTYPE_COMPLETION]);
        case RDMA_QTYPE_RECV: return l.receive(info[RDMA_QTYPE_RECV]);
        case RDMA_QTYPE_SEND: return l.send(info[RDMA_QTYPE_SEND]);
        // Any other queue type gives only the header and returns 0.
        default: return 0;
    }
}

// Each LIF gets a result even when it fails. Its status is locate's return value, and one failed
// LIF makes the whole call -1 while later LIFs still run.
int32_t card_rdma_queue_ring_dump(const card_s& card, const rdma_queue_ring_dump_req_s& req,
                                  rdma_queue_ring_dump_rsp_s* rsp) {
    int32_t rc = 0;
    for (const lif_key_table_get_req_s& lif : req.lifs) {
        rdma_lif_ring_dump_rsp_s result;
        result.status = rdma_queue_ring_locate(card, lif, req, &result);
        if (result.status != 0) rc = -1;
        rsp->lif_rsps.push_back(std::move(result));
    }
    return rc;
}
