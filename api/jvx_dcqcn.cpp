/*
 * Reads and updates DCQCN profile settings of a LIF on a card. Each operation validates the
 * handle, turns the LIF UUID into a lif_id with jvx_lif_id_check, and only then exchanges
 * messages. The summary and profile reads send one message each through jvx_card_msg_send. The
 * update is a read-modify-write on one channel: it reads the current profile, overlays only the
 * fields the request sets, and writes the whole profile back. Request fields left at
 * JVX_DCQCN_UNCHANGED, or empty for the two clamp texts, keep the values the card returned.
 */
#include "api/jvx_dcqcn.h"

#include "api/jvx_common.h"
#include "api/jvx_lif_internal.h"
#include "cardmsg/jvx_dcqcn_msg.h"

namespace {

// A requested 5 replaces the current value; JVX_DCQCN_UNCHANGED leaves the value as read from the
// card.
void merge(uint32_t requested, uint32_t* current) {
    if (requested != JVX_DCQCN_UNCHANGED) *current = requested;
}

// "enable" or "disable" (exactly), or empty for no change.
bool merge_clamp(const std::string& requested, uint8_t* current) {
    // An empty text is a success with no change; any other text but the two exact lowercase words,
    // "Enable" for one, fails and leaves *current as it was.
    if (requested.empty()) return true;
    if (requested == "enable") {
        *current = 1;
    } else if (requested == "disable") {
        *current = 0;
    } else {
        return false;
    }
    return true;
}

}  // namespace

jvx_status_e jvx_dcqcn_summary_get(jvx_dcqcn_summary_get_req_s* req, jvx_dcqcn_summary_get_rsp_s* rsp) {
    jvx_status_e status = jvx_card_msg_validate(&req->handle, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    // The record's lif_id is written by the check below before the record is sent.
    lif_id_req_s q;
    status = jvx_lif_id_check(req->handle, req->lif_uuid, &q.lif_id, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    dcqcn_summary_rsp_s r;
    // On failure rsp->error holds the per-card text and rsp's counts are left as they were.
    status = jvx_card_msg_send(req->handle, k_dcqcn_summary_get_msg, q, &r, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    rsp->num_profiles = r.num_profiles;
    rsp->active_profile_id = r.active_profile_id;
    return JVX_STATUS_OK;
}

jvx_status_e jvx_dcqcn_profile_get(jvx_dcqcn_profile_get_req_s* req, jvx_dcqcn_profile_get_rsp_s* rsp) {
    jvx_status_e status = jvx_card_msg_validate(&req->handle, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    // The braces zero the first two members and set profile_id third; lif_id is then written by
    // the check.
    dcqcn_profile_get_req_s q{0, 0, req->profile_id};
    status = jvx_lif_id_check(req->handle, req->lif_uuid, &q.lif_id, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    dcqcn_profile_get_rsp_s r;
    status = jvx_card_msg_send(req->handle, k_dcqcn_profile_get_msg, q, &r, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    // Every profile field is copied across one by one; a new field in the wire profile needs a
    // line here too.
    const dcqcn_profile_s& p = r.profile;
    rsp->rate_increase_in_ai_phase = p.rate_increase_in_ai_phase;
    rsp->rate_increase_byte_count = p.rate_increase_byte_count;
    rsp->clamp_target_rate = p.clamp_target_rate;
    rsp->clamp_target_rate_after_time_increment = p.clamp_target_rate_after_time_increment;
    rsp->alpha_update_g_value = p.alpha_update_g_value;
    rsp->alpha_update_interval = p.alpha_update_interval;
    rsp->rate_reduction_coefficient = p.rate_reduction_coefficient;
    rsp->rate_increase_in_hai_phase = p.rate_increase_in_hai_phase;
    rsp->initial_alpha_value = p.initial_alpha_value;
    rsp->minimum_decrease_factor = p.minimum_decrease_factor;
    rsp->minimum_rate = p.minimum_rate;
    rsp->queue_pair_rate = p.queue_pair_rate;
    rsp->rate_reduce_monitor_period = p.rate_reduce_monitor_period;
    rsp->rate_set_on_first_cnp = p.rate_set_on_first_cnp;
    rsp->rate_increase_threshold = p.rate_increase_threshold;
    rsp->rate_increase_interval = p.rate_increase_interval;
    rsp->token_bucket_size = p.token_bucket_size;
    rsp->dscp_value_used_for_cnp = p.dscp_value_used_for_cnp;
    rsp->pcp_priority_value_used_for_cnp = p.pcp_priority_value_used_for_cnp;
    rsp->disabled = p.disabled;
    return JVX_STATUS_OK;
}

// Fails with 11 for a malformed clamp text, before anything is written to the card.
jvx_status_e jvx_dcqcn_profile_update(jvx_dcqcn_profile_upd_req_s* req, jvx_dcqcn_profile_upd_rsp_s* rsp) {
    jvx_status_e status = jvx_card_msg_validate(&req->handle, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    const jvx_card_handle_s& handle = req->handle;
    dcqcn_profile_get_req_s get{0, 0, req->profile_id};
    status = jvx_lif_id_check(handle, req->lif_uuid, &get.lif_id, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    // One channel carries both the read and the write to the same card and closes when it goes out
    // of scope, on every return path.
    jvx_card_channel_s ch;
    status = jvx_card_msg_open(handle, &ch, &rsp->error);
    if (status != JVX_STATUS_OK) return status;
    dcqcn_profile_get_rsp_s cur;
    // A failed read returns before any write, so the card's profile stays as it was.
    status = jvx_card_msg_exchange(handle, &ch, k_dcqcn_profile_get_msg, get, &cur, &rsp->error);
    if (status != JVX_STATUS_OK) return status;

    // The value-initialised record keeps every member that is not set below at zero.
    dcqcn_profile_update_req_s upd{};
    upd.lif_id = get.lif_id;
    upd.profile_id = req->profile_id;
    // Starting from the card's profile makes each unset field go back unchanged.
    upd.profile = cur.profile;
    dcqcn_profile_s& p = upd.profile;
    // A disabled profile stays disabled through an update of its parameters
    // unless the caller says otherwise.
    if (req->disable.has_value()) p.disabled = *req->disable ? 1 : 0;
    merge(req->rate_increase_in_ai_phase, &p.rate_increase_in_ai_phase);
    merge(req->rate_increase_byte_count, &p.rate_increase_byte_count);
    // The clamp checks run between merges into the local copy only, so returning here sends
    // nothing to the card.
    if (!merge_clamp(req->clamp_target_rate, &p.clamp_target_rate)) {
        rsp->error =
            jvx_card_error_msg(&handle, "ERROR - Invalid clamping of target rate value " + req->clamp_target_rate);
        return JVX_STATUS_INVALID_INPUT;
    }
    if (!merge_clamp(req->clamp_target_rate_after_time_increment, &p.clamp_target_rate_after_time_increment)) {
        rsp->error = jvx_card_error_msg(&handle, "ERROR - Invalid clamping of target rate after time increment value " +
                                                     req->clamp_target_rate_after_time_increment);
        return JVX_STATUS_INVALID_INPUT;
    }
    merge(req->alpha_update_g_value, &p.alpha_update_g_value);
    merge(req->alpha_update_interval, &p.alpha_update_interval);
    merge(req->rate_reduction_coefficient, &p.rate_reduction_coefficient);
    merge(req->rate_increase_in_hai_phase, &p.rate_increase_in_hai_phase);
    merge(req->initial_alpha_value, &p.initial_alpha_value);
    merge(req->minimum_decrease_factor, &p.minimum_decrease_factor);
    merge(req->minimum_rate, &p.minimum_rate);
    merge(req->queue_pair_rate, &p.queue_pair_rate);
    merge(req->rate_reduce_monitor_period, &p.rate_reduce_monitor_period);
    merge(req->rate_set_on_first_cnp, &p.rate_set_on_first_cnp);
    merge(req->rate_increase_threshold, &p.rate_increase_threshold);
    merge(req->rate_increase_interval, &p.rate_increase_interval);
    merge(req->token_bucket_size, &p.token_bucket_size);
    merge(req->dscp_value_used_for_cnp, &p.dscp_value_used_for_cnp);
    merge(req->pcp_priority_value_used_for_cnp, &p.pcp_priority_value_used_for_cnp);

    svc_status_rsp_s r;
    // The reply's status is checked inside the exchange; r is not read after it.
    return jvx_card_msg_exchange(handle, &ch, k_dcqcn_profile_update_msg, upd, &r, &rsp->error);
}
