/*
 * Decides whether a queue record passes a state selection, and parses the text form of that
 * selection. Each match function reads the whole record at the id's address and takes its state
 * and error-disabled bits through fixed field references. It passes these to state_test together
 * with a busy lambda, so ring indices are compared only when the in-progress test needs them.
 * rdma_q_states_select fills the selection flags from a list of state names.
 */
#include "commands/rdma/rdma_qstate_filter.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

namespace {

// Groups of queue states as masks over 1 << state.
constexpr uint32_t k_state_error_mask = 0xe4;   // 2, 5, 6, 7
constexpr uint32_t k_state_active_mask = 0x18;  // 3, 4

template <class Busy>
bool state_test(const rdma_q_state_sel_s& sel, bool err_disabled, uint32_t state, Busy busy) {
    // Error-disabled selection overrides everything else, then "all". A state in no group fails:
    // state 1 gives bit 2, which is in neither mask and is not 0.
    if (sel.error_disabled) return err_disabled;
    if (sel.state_all) return true;
    const uint32_t bit = 1u << state;
    if (bit & k_state_error_mask) return sel.state_error;
    if (state == 0) return sel.state_reset;
    // busy() is evaluated only when active is not selected and in-progress is.
    if (bit & k_state_active_mask) return sel.state_active || (sel.state_in_progress && busy());
    return false;
}

constexpr rdma_field_ref_s k_rq_state = rdma_field(k_rdma_rq_record, "rqcb0.state");
constexpr rdma_field_ref_s k_rq_dst_qp = rdma_field(k_rdma_rq_record, "rqcb0.dst_qp");
constexpr rdma_field_ref_s k_rq_tx_err_disabled = rdma_field(k_rdma_rq_record, "rqcb4.tx_qp_err_disabled");
constexpr rdma_field_ref_s k_rq_service = rdma_field(k_rdma_rq_record, "rqcb1.service");
constexpr rdma_field_ref_s k_rq_proxy_pindex = rdma_field(k_rdma_rq_record, "rqcb1.proxy_pindex");
constexpr rdma_field_ref_s k_rq_conf_cindex = rdma_field(k_rdma_rq_record, "rqcb1.s0.rc.spec_cindex");
// These are the six receive rings, each given as a producer and consumer index pair.
constexpr rdma_field_ref_s k_rq_ring[6][2] = {
    {rdma_field(k_rdma_rq_record, "rqcb0.ring0.pi"), rdma_field(k_rdma_rq_record, "rqcb0.ring0.ci")},
    {rdma_field(k_rdma_rq_record, "rqcb0.ring1.pi"), rdma_field(k_rdma_rq_record, "rqcb0.ring1.ci")},
    {rdma_field(k_rdma_rq_record, "rqcb0.ring2.pi"), rdma_field(k_rdma_rq_record, "rqcb0.ring2.ci")},
    {rdma_field(k_rdma_rq_record, "rqcb0.ring3.pi"), rdma_field(k_rdma_rq_record, "rqcb0.ring3.ci")},
    {rdma_field(k_rdma_rq_record, "rqcb0.ring4.pi"), rdma_field(k_rdma_rq_record, "rqcb0.ring4.ci")},
    {rdma_field(k_rdma_rq_record, "rqcb0.ring5.pi"), rdma_field(k_rdma_rq_record, "rqcb0.ring5.ci")},
};

constexpr rdma_field_ref_s k_sq_state = rdma_field(k_rdma_sq_record, "sqcb0.state");
constexpr rdma_field_ref_s k_sq_dst_qp = rdma_field(k_rdma_sq_record, "sqcb2.dst_qp");
constexpr rdma_field_ref_s k_sq_tx_err_disabled = rdma_field(k_rdma_sq_record, "sqcb4.tx_qp_err_disabled");
constexpr rdma_field_ref_s k_sq_rx_err_disabled = rdma_field(k_rdma_sq_record, "sqcb5.rx_qp_err_disabled");
constexpr rdma_field_ref_s k_sq_ring[4][2] = {
    {rdma_field(k_rdma_sq_record, "sqcb0.ring0.pi"), rdma_field(k_rdma_sq_record, "sqcb0.ring0.ci")},
    {rdma_field(k_rdma_sq_record, "sqcb0.ring1.pi"), rdma_field(k_rdma_sq_record, "sqcb0.ring1.ci")},
    {rdma_field(k_rdma_sq_record, "sqcb0.ring2.pi"), rdma_field(k_rdma_sq_record, "sqcb0.ring2.ci")},
    {rdma_field(k_rdma_sq_record, "sqcb0.ring3.pi"), rdma_field(k_rdma_sq_record, "sqcb0.ring3.ci")},
};

constexpr rdma_field_ref_s k_aq_log_num_wqes = rdma_field(k_rdma_aq_record, "aqcb0.log_num_wqes");

template <size_t N>
bool rings_busy(const uint8_t* rec, const rdma_field_ref_s (&rings)[N][2]) {
    for (const auto& ring : rings) {
        // A ring counts as busy as soon as its producer index differs from its consumer index.
        if (rdma_get(rec, ring[0]) != rdma_get(rec, ring[1])) return true;
    }
    return false;
}

}  // namespace

bool rdma_rq_filter_match(uint32_t id, const queue_info_s& rq, const rdma_q_state_sel_s& sel) {
    uint8_t rec[RDMA_RQ_RECORD_SIZE];
    rdma_record_read(rdma_record_addr(rq, id), rec, sizeof(rec));
    const uint32_t state = static_cast<uint32_t>(rdma_get(rec, k_rq_state));
    // Rings all caught up: an RC queue is still busy while its proxy producer
    // index is ahead of its speculative consumer index.
    const auto busy = [&rec] {
        return rings_busy(rec, k_rq_ring) || (rdma_get(rec, k_rq_service) == 0 &&
                                              rdma_get(rec, k_rq_proxy_pindex) != rdma_get(rec, k_rq_conf_cindex));
    };
    if (!state_test(sel, rdma_get(rec, k_rq_tx_err_disabled) != 0, state, busy)) return false;
    // Even after a state match, a record whose dst_qp and state are both 0 is treated as unused
    // and dropped.
    return rdma_get(rec, k_rq_dst_qp) != 0 || state != 0;
}

bool rdma_sq_filter_match(uint32_t id, const queue_info_s& sq, const rdma_q_state_sel_s& sel) {
    uint8_t rec[RDMA_SQ_RECORD_SIZE];
    rdma_record_read(rdma_record_addr(sq, id), rec, sizeof(rec));
    const uint32_t state = static_cast<uint32_t>(rdma_get(rec, k_sq_state));
    // A send queue counts as error-disabled when either its transmit bit or its receive bit is
    // set.
    const bool err_disabled = rdma_get(rec, k_sq_tx_err_disabled) || rdma_get(rec, k_sq_rx_err_disabled);
    if (!state_test(sel, err_disabled, state, [&rec] { return rings_busy(rec, k_sq_ring); })) return false;
    return rdma_get(rec, k_sq_dst_qp) != 0 || state != 0;
}

bool rdma_aq_filter_match(uint32_t id, const queue_info_s& aq) {
    uint8_t rec[RDMA_AQ_RECORD_SIZE];
    rdma_record_read(rdma_record_addr(aq, id), rec, sizeof(rec));
    // Admin queues take no state selection. A record whose log_num_wqes is 0 is treated as unused.
    return rdma_get(rec, k_aq_log_num_wqes) != 0;
}

void rdma_q_states_select(const std::string& text, Cobalt::ListBlanks blanks, rdma_q_state_sel_s* sel) {
    // Empty text selects every state.
    if (text.empty()) {
        sel->state_all = true;
        return;
    }
    bool* const selects[] = {&sel->state_all, &sel->state_reset, &sel->state_error, &sel->state_active,
                             &sel->state_in_progress};
    // The flags are matched to names by index, so both arrays must keep the same length and order.
    static_assert(std::size(selects) == std::size(k_rdma_q_state_names));
    for (const std::string& item : Cobalt::detail::SplitList(text, blanks, Cobalt::ListSplit::kStrict)) {
        for (size_t i = 0; i < std::size(k_rdma_q_state_names); i++) {
            // Unknown names are ignored, and a repeated name only sets its flag again.
            if (item == k_rdma_q_state_names[i]) *selects[i] = true;
        }
    }
    // When "all" is chosen, the group flags are cleared. state_test checks state_all before them
    // anyway, so the stored selection then shows "all" alone.
    if (sel->state_all) sel->state_reset = sel->state_error = sel->state_active = sel->state_in_progress = false;
}
