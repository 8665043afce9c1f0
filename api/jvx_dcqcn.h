// DCQCN congestion-control profiles that a card keeps per LIF.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "api/jvx_card_handle.h"
#include "api/jvx_status.h"

// A parameter of an update that keeps the profile's current value. The value
// itself therefore cannot be set through an update.
constexpr uint32_t JVX_DCQCN_UNCHANGED = 0xffffffff;
// jvx_dcqcn_summary_get_rsp_s::active_profile_id when no profile is active.
constexpr uint32_t JVX_DCQCN_NO_ACTIVE_PROFILE = 0xffffffff;

struct jvx_dcqcn_summary_get_req_s {
    jvx_card_handle_s handle;
    std::string lif_uuid;
};
struct jvx_dcqcn_summary_get_rsp_s {
    std::string error;
    uint16_t num_profiles = 0;  // profiles are numbered 1 to num_profiles
    uint32_t active_profile_id = JVX_DCQCN_NO_ACTIVE_PROFILE;
};

struct jvx_dcqcn_profile_get_req_s {
    jvx_card_handle_s handle;
    std::string lif_uuid;
    uint32_t profile_id = 0;
};
struct jvx_dcqcn_profile_get_rsp_s {
    std::string error;
    uint32_t rate_increase_in_ai_phase = 0;  // Mbps
    uint32_t rate_increase_byte_count = 0;
    uint8_t clamp_target_rate = 0;
    uint8_t clamp_target_rate_after_time_increment = 0;
    uint32_t alpha_update_g_value = 0;
    uint32_t alpha_update_interval = 0;  // microseconds
    uint32_t rate_reduction_coefficient = 0;
    uint32_t rate_increase_in_hai_phase = 0;  // Mbps
    uint32_t initial_alpha_value = 0;
    uint32_t minimum_decrease_factor = 0;
    uint32_t minimum_rate = 0;  // Mbps
    uint32_t queue_pair_rate = 0;
    uint32_t rate_reduce_monitor_period = 0;  // microseconds
    uint32_t rate_set_on_first_cnp = 0;
    uint32_t rate_increase_threshold = 0;
    uint32_t rate_increase_interval = 0;
    uint32_t token_bucket_size = 0;
    uint32_t dscp_value_used_for_cnp = 0;
    uint32_t pcp_priority_value_used_for_cnp = 0;
    uint8_t disabled = 0;
};

// A fresh request changes nothing: every parameter holds JVX_DCQCN_UNCHANGED,
// the clamp texts are empty and disable is unset.
struct jvx_dcqcn_profile_upd_req_s {
    jvx_card_handle_s handle;
    std::string lif_uuid;
    uint32_t profile_id = 0;
    // true disables the profile, false enables it; unset keeps its state.
    std::optional<bool> disable;
    uint32_t rate_increase_in_ai_phase = JVX_DCQCN_UNCHANGED;
    uint32_t rate_increase_byte_count = JVX_DCQCN_UNCHANGED;
    std::string clamp_target_rate;                       // "enable", "disable" or "" (no change)
    std::string clamp_target_rate_after_time_increment;  // the same
    uint32_t alpha_update_g_value = JVX_DCQCN_UNCHANGED;
    uint32_t alpha_update_interval = JVX_DCQCN_UNCHANGED;
    uint32_t rate_reduction_coefficient = JVX_DCQCN_UNCHANGED;
    uint32_t rate_increase_in_hai_phase = JVX_DCQCN_UNCHANGED;
    uint32_t initial_alpha_value = JVX_DCQCN_UNCHANGED;
    uint32_t minimum_decrease_factor = JVX_DCQCN_UNCHANGED;
    uint32_t minimum_rate = JVX_DCQCN_UNCHANGED;
    uint32_t queue_pair_rate = JVX_DCQCN_UNCHANGED;
    uint32_t rate_reduce_monitor_period = JVX_DCQCN_UNCHANGED;
    uint32_t rate_set_on_first_cnp = JVX_DCQCN_UNCHANGED;
    uint32_t rate_increase_threshold = JVX_DCQCN_UNCHANGED;
    uint32_t rate_increase_interval = JVX_DCQCN_UNCHANGED;
    uint32_t token_bucket_size = JVX_DCQCN_UNCHANGED;
    uint32_t dscp_value_used_for_cnp = JVX_DCQCN_UNCHANGED;
    uint32_t pcp_priority_value_used_for_cnp = JVX_DCQCN_UNCHANGED;
};
struct jvx_dcqcn_profile_upd_rsp_s {
    std::string error;
};

jvx_status_e jvx_dcqcn_summary_get(jvx_dcqcn_summary_get_req_s* req, jvx_dcqcn_summary_get_rsp_s* rsp);
jvx_status_e jvx_dcqcn_profile_get(jvx_dcqcn_profile_get_req_s* req, jvx_dcqcn_profile_get_rsp_s* rsp);
// Reads the profile, merges the requested changes and writes the whole
// profile back, on one channel. Not atomic on the card: a change made by
// someone else between the read and the write is overwritten.
jvx_status_e jvx_dcqcn_profile_update(jvx_dcqcn_profile_upd_req_s* req, jvx_dcqcn_profile_upd_rsp_s* rsp);
