/*
 * Zeros RDMA queue records for each RDMA-enabled LIF in a request. For each LIF, a lif_clear_s
 * first reads where the LIF's queue tables lie (start). Each type's method then turns the
 * requested id into a range, checks once that the type's entries are wide enough for its record
 * (fits), and walks the range. Send and receive records are read and tested before they are
 * written; completion records are zeroed without a test. Failures from every LIF go into the one
 * shared response.
 */
#include "commands/rdma/rdma_qclear.h"

#include "base/card_prefix.h"
#include "cardmsg/jvx_rdma_qstate_msg.h"
#include "commands/rdma/rdma_qstate.h"
#include "commands/rdma/rdma_qstate_names.h"
#include "sdk/lib/pal/pal.h"

namespace {

// Field tested before a send record is wiped; k_rq_serv_type does the same job for receive
// records.
constexpr rdma_field_ref_s k_sq_service = rdma_field(k_rdma_sq_record, "sqcb0.service");
constexpr rdma_field_ref_s k_rq_serv_type = rdma_field(k_rdma_rq_record, "rqcb0.serv_type");
constexpr uint32_t k_rc_service = 0;  // reliable connected
// An id of all ones asks for every record of the type, starting at that type's first cleared id.
constexpr uint32_t k_all = UINT32_MAX;
// Completion records below this id fall outside every range, even with k_all.
constexpr uint32_t k_first_cq_cleared = 5;

// Ids first to count - 1, or id alone when it lies there.
struct id_range_s {
    uint32_t first, end;
    bool empty() const { return first >= end; }
};
// With count 8 and first 1: k_all gives 1 to 7, id 3 gives 3 alone, and id 0 or 8 gives the empty
// {0, 0}. With k_all and count at most first, the range is also empty.
id_range_s ids_of(uint32_t count, uint32_t id, uint32_t first) {
    if (id == k_all) return {first, count};
    if (id < first || id >= count) return {0, 0};
    return {id, id + 1};
}

// The clearing of one LIF.
struct lif_clear_s {
    lif_clear_s(const card_s& card, const jvx_lif_info_s& lif, std::string& error)
        : card(card), lif(lif), error(error) {}

    const card_s& card;
    const jvx_lif_info_s& lif;
    // The caller's response text, written by start and fits; a failure on any later LIF overwrites
    // it.
    std::string& error;
    queue_info_s info[RDMA_QTYPES] = {};
    // The caller reads this after the type methods to set the response to -1.
    bool failed = false;

    // Reads the LIF's queue locations; false after the LIF's error.
    bool start() {
        // Fills info per type with each table's entry count and entry size, which every method
        // below relies on.
        const int32_t rc = rdma_get_lif_qstate(static_cast<uint16_t>(lif.lif_id), info);
        if (rc == RDMA_QSTATE_OK) return true;
        error = nic_lif_qstate_error(card, lif.lif_uuid, static_cast<uint16_t>(lif.lif_id), rc);
        failed = true;
        return false;
    }

    // A type whose records are laid out narrower than the record would have
    // the next record's head wiped with each one: it is not written at all.
    bool fits(uint32_t type, uint32_t record_size, const char* what) {
        // An entry size of 64 against a record size of 128 fails; equal sizes pass.
        const uint32_t entry_size = info[type].entry_size;
        if (entry_size >= record_size) return true;
        error =
            nic_lif_error_msg(card, lif.lif_uuid, static_cast<int32_t>(lif.lif_id),
                              std::string("Failed to clear ") + what + ", entry size " + std::to_string(entry_size) +
                                  " is below the record size " + std::to_string(record_size) + "\n");
        failed = true;
        return false;
    }

    // Record q of the type, wiped when the field f of its (reversed) record is
    // the reliable-connected service.
    template <uint32_t Size>
    static void wipe_rc(const queue_info_s& type, uint32_t q, rdma_field_ref_s f) {
        // Size is a template argument, so the buffer has the record's fixed length on the stack.
        uint8_t rec[Size];
        const uint64_t addr = rdma_record_addr(type, q);
        rdma_record_read(addr, rec, Size);
        // Only Size bytes are zeroed, and fits has already ensured the entry is at least that
        // wide, so the write stays inside record q's entry.
        if (rdma_get(rec, f) == k_rc_service) sdk::lib::pal_mem_set(addr, 0, Size, 0);
    }

    void send(uint32_t id) {
        const id_range_s r = ids_of(info[RDMA_QTYPE_SEND].num_entries, id, 1);
        // The range is tested first, so an id outside the table returns quietly and fits is never
        // reached.
        if (r.empty() || !fits(RDMA_QTYPE_SEND, RDMA_SQ_RECORD_SIZE, "send queues")) return;
        for (uint32_t q = r.first; q < r.end; q++) {
            wipe_rc<RDMA_SQ_RECORD_SIZE>(info[RDMA_QTYPE_SEND], q, k_sq_service);
        }
    }
    void receive(uint32_t id) {
        const id_range_s r = ids_of(info[RDMA_QTYPE_RECV].num_entries, id, 1);
        if (r.empty() || !fits(RDMA_QTYPE_RECV, RDMA_RQ_RECORD_SIZE, "receive queues")) return;
        for (uint32_t q = r.first; q < r.end; q++) {
            wipe_rc<RDMA_RQ_RECORD_SIZE>(info[RDMA_QTYPE_RECV], q, k_rq_serv_type);
        }
    }
    void completion(uint32_t id) {
        const queue_info_s& cq = info[RDMA_QTYPE_COMPLETION];
        // Completion ids start at k_first_cq_cleared, so an explicit id below it gives an empty
        // range and clears nothing.
        const id_range_s r = ids_of(cq.num_entries, id, k_first_cq_cleared);
        if (r.empty() || !fits(RDMA_QTYPE_COMPLETION, RDMA_CQ_RECORD_SIZE, "completion queues")) return;
        for (uint32_t q = r.first; q < r.end; q++)
            sdk::lib::pal_mem_set(rdma_record_addr(cq, q), 0, RDMA_CQ_RECORD_SIZE, 0);
    }

    void pairs(uint32_t id) {
        const queue_info_s& sq = info[RDMA_QTYPE_SEND];
        const queue_info_s& rq = info[RDMA_QTYPE_RECV];
        // The range comes from the send table alone; the receive table may be shorter.
        const id_range_s r = ids_of(sq.num_entries, id, 1);
        if (r.empty()) return;
        const bool sq_fits = fits(RDMA_QTYPE_SEND, RDMA_SQ_RECORD_SIZE, "send queues");
        // Starts at -1 for unknown, then becomes 0 or 1. The receive fits check runs only once a q
        // falls inside the receive table, so its error appears only when a receive record would
        // actually be written.
        int rq_fits = -1;  // known at the first receive record visited
        for (uint32_t q = r.first; q < r.end; q++) {
            // A send layout that is too narrow skips the send wipes, but the receive wipes still
            // go ahead.
            if (sq_fits) wipe_rc<RDMA_SQ_RECORD_SIZE>(sq, q, k_sq_service);
            // A queue pair past the receive table has no receive record.
            if (q >= rq.num_entries) continue;
            if (rq_fits < 0) rq_fits = fits(RDMA_QTYPE_RECV, RDMA_RQ_RECORD_SIZE, "receive queues");
            if (rq_fits) wipe_rc<RDMA_RQ_RECORD_SIZE>(rq, q, k_rq_serv_type);
        }
    }
};

}  // namespace

int32_t card_rdma_queue_clear(const card_s& card, const rdma_q_clear_req_s& req, rdma_q_clear_rsp_s* rsp) {
    int32_t rc = 0;
    for (const jvx_lif_info_s& lif : req.lifs) {
        if (!lif.rdma_enabled) continue;
        // Each LIF gets its own clear state but shares rsp->error with every other LIF.
        lif_clear_s c(card, lif, rsp->error);
        if (c.start()) {
            // A queue_type other than these four values clears nothing, yet the LIF's queue state
            // is still read and that read can fail.
            const bool all = req.queue_type == RDMA_QTYPE_ALL;
            if (all || req.queue_type == RDMA_QTYPE_SEND) c.send(req.queue_id);
            if (all || req.queue_type == RDMA_QTYPE_RECV) c.receive(req.queue_id);
            if (all || req.queue_type == RDMA_QTYPE_COMPLETION) c.completion(req.queue_id);
        }
        // status and rc are only ever set to -1, so one failing LIF makes the whole call fail
        // while later LIFs are still cleared.
        if (c.failed) {
            rsp->status = -1;
            rc = -1;
        }
    }
    return rc;
}

int32_t card_rdma_queue_pair_clear(const card_s& card, const rdma_qp_clear_req_s& req, rdma_qp_clear_rsp_s* rsp) {
    int32_t rc = 0;
    for (const jvx_lif_info_s& lif : req.lifs) {
        if (!lif.rdma_enabled) continue;
        lif_clear_s c(card, lif, rsp->error);
        // pairs runs only after the queue locations have been read successfully.
        if (c.start()) c.pairs(req.qp_id);
        if (c.failed) {
            rsp->status = -1;
            rc = -1;
        }
    }
    return rc;
}
